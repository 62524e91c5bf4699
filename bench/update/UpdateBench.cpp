// Runs the launcher's update step once against a CDN URL and reports its wall time, the longest main-thread
// frame, the peak resident memory of the step and when each progress point was reached (to the frame:
// points set within one frame share its end); with --load, the load into the hot-update runtime follows,
// and the peak of the whole run (local check, update, load) and of each step are reported too.
//
//   bench_update --app <folder> --data <folder> --cdn <url> [--load] [--clock-rate <x>]
//
// The data folder holds the local pair; the local check runs first (not timed) to read it. --clock-rate
// runs the engine's clock x times as fast as real time, as on a device x times slower: waits and time
// limits end x times sooner against the same work (a retry dialog is answered, and fails the run only on
// the real clock). With ZORVA_BENCH_DETAIL set, the long frames and the memory peak of each progress
// point go to stderr (the peaks then cover only the last point).
#include "support/HybridPackageFixture.h"
#include "support/LauncherTestScreen.h"

#include "base/BaseDefine.h"
#include "base/RuntimeData.h"
#include "engine/core/Clock.h"
#include "engine/core/Player.h"
#include "engine/io/Application.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

long ResidentPeakKiB() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Lets the peak resident memory start again from the current size.
void ResetResidentPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

engine::Routine Flagged(engine::Routine inner, std::shared_ptr<bool> done) {
    co_await std::move(inner);
    *done = true;
}

// Steps frames until the routine ends. With `detail`, prints every frame over 16 ms and the peak resident
// memory of each progress point, with the progress text.
// With `points`, records for every progress point set (the entries of `log` past its size at the start) the
// seconds from the start to the end of the frame that set it.
// On a manual clock each frame advances it by `clockRate` times the real time since the previous frame.
bool RunToEnd(engine::Player& player, engine::Routine routine, const std::function<std::string()>& progress,
              bool detail, double clockRate, const std::vector<std::string>* log = nullptr,
              std::vector<std::pair<std::string, double>>* points = nullptr) {
    auto done = std::make_shared<bool>(false);
    const auto begin = std::chrono::steady_clock::now();
    const size_t seen = log ? log->size() : 0;
    player.StartRoutine(Flagged(std::move(routine), done));
    std::string phase = progress();
    auto previous = begin;
    while (!*done) {
        const auto start = std::chrono::steady_clock::now();
        if (player.manualClock())
            player.Step(clockRate * std::chrono::duration<double>(start - previous).count());
        else
            player.Step();
        previous = start;
        const auto end = std::chrono::steady_clock::now();
        if (points)
            while (seen + points->size() < log->size())
                points->emplace_back((*log)[seen + points->size()],
                                     std::chrono::duration<double>(end - begin).count());
        const double ms = std::chrono::duration<double, std::milli>(end - start).count();
        if (detail && ms > 16) std::fprintf(stderr, "long frame %.1f ms at \"%s\"\n", ms, progress().c_str());
        if (detail && (progress() != phase || *done)) {
            std::fprintf(stderr, "peak %.1f MiB during \"%s\"\n", ResidentPeakKiB() / 1024.0, phase.c_str());
            phase = progress();
            ResetResidentPeak();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string app, data, cdn;
    bool load = false;
    double clockRate = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool valued = i + 1 < argc;
        if (a == "--load")
            load = true;
        else if (a == "--app" && valued)
            app = argv[++i];
        else if (a == "--data" && valued)
            data = argv[++i];
        else if (a == "--cdn" && valued)
            cdn = argv[++i];
        else if (a == "--clock-rate" && valued)
            clockRate = std::atof(argv[++i]);
    }
    if (app.empty() || data.empty() || cdn.empty() || !(clockRate > 0)) {
        std::cerr
            << "usage: bench_update --app <folder> --data <folder> --cdn <url> [--load] [--clock-rate <x>]\n";
        return 2;
    }
    engine::ApplicationConfig config;
    config.appFolder = app;
    config.dataFolder = data;
    engine::Application::Configure(config);
    BaseDefine::IsInitSDK = true;

    std::shared_ptr<engine::Clock> clock;
    if (clockRate == 1)
        clock = std::make_shared<engine::RealClock>();
    else
        clock = std::make_shared<engine::ManualClock>();
    engine::Player player(clock);
    LauncherTestScreen screen;
    auto& launcher = screen.Launcher();
    const std::string base = data + "/" + RuntimeData::HybridID();
    ZorvaHybrid::HybridStart::_LOCAL_MANIFEST_PATH = base + "_cli";
    ZorvaHybrid::HybridStart::_LOCAL_DATA_PATH = base + "_cld";
    ZorvaHybrid::HybridStartTestAccess::SetRemoteDataRoots(launcher, {cdn});
    auto log = screen.Record(player);
    auto progress = [log] { return log->progress.empty() ? std::string() : log->progress.back(); };
    const bool detail = std::getenv("ZORVA_BENCH_DETAIL") != nullptr;
    // The peak of each step: the peak is started again before it.
    ResetResidentPeak();
    if (!RunToEnd(player, ZorvaHybrid::HybridStartTestAccess::PrepareLocalData(launcher), progress, false,
                  clockRate))
        return 1;
    const long localPeak = ResidentPeakKiB();

    ResetResidentPeak();
    player.ResetFrameStats();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::pair<std::string, double>> points;
    if (!RunToEnd(player, ZorvaHybrid::HybridStartTestAccess::UpdateHybridData(launcher), progress, detail,
                  clockRate, &log->progress, &points))
        return 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long updatePeak = ResidentPeakKiB();
    const double longestFrame = player.LongestFrameSeconds();

    long loadPeak = 0;
    if (load) {
        ResetResidentPeak();
        if (!RunToEnd(player, ZorvaHybrid::HybridStartTestAccess::LoadData(launcher), progress, detail,
                      clockRate))
            return 1;
        loadPeak = ResidentPeakKiB();
    }

    for (const auto& d : log->dialogs)
        std::cerr << "dialog: " << d << "\n";
    std::printf("update_seconds %.3f\nlongest_frame_ms %.2f\npeak_rss_mib %.1f\n", seconds,
                longestFrame * 1000, updatePeak / 1024.0);
    if (load)
        std::printf("local_peak_mib %.1f\nload_peak_mib %.1f\nrun_peak_mib %.1f\n", localPeak / 1024.0,
                    loadPeak / 1024.0, std::max({localPeak, updatePeak, loadPeak}) / 1024.0);
    std::printf("dialogs %zu\n", log->dialogs.size());
    // "point <seconds> <value> <text>": the step's points in order.
    for (const auto& [point, at] : points)
        std::printf("point %.3f %s\n", at, point.c_str());
    // On a faster clock the steps' own time limits may end attempts too (their dialogs are answered).
    return log->dialogs.empty() || clockRate != 1 ? 0 : 1;
}
