// Runs the launcher's update step once on the real clock against a CDN URL and reports its wall time, the
// longest main-thread frame, the peak resident memory of the step and when each progress point was reached
// (to the frame: points set within one frame share its end).
//
//   bench_update --app <folder> --data <folder> --cdn <url>
//
// The data folder holds the local pair; the local check runs first (not measured) to read it. With
// ZORVA_BENCH_DETAIL set, the long frames and the memory peak of each progress point go to stderr (the
// peak then covers only the last point).
#include "support/HybridPackageFixture.h"
#include "support/LauncherTestScreen.h"

#include "base/BaseDefine.h"
#include "base/RuntimeData.h"
#include "engine/core/Player.h"
#include "engine/io/Application.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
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
void ResetResidentPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

engine::Routine Flagged(engine::Routine inner, std::shared_ptr<bool> done) {
    co_await std::move(inner);
    *done = true;
}

// Steps frames until the routine ends. With `detail`, prints every frame over 16 ms and the peak resident
// memory of each progress point, with the progress text.
// With `points`, records for every progress point set (the entries of `log` past its size at the start) the
// seconds from the start to the end of the frame that set it.
bool RunToEnd(engine::Player& player, engine::Routine routine, const std::function<std::string()>& progress,
              bool detail, const std::vector<std::string>* log = nullptr,
              std::vector<std::pair<std::string, double>>* points = nullptr) {
    auto done = std::make_shared<bool>(false);
    const auto begin = std::chrono::steady_clock::now();
    const size_t seen = log ? log->size() : 0;
    player.StartRoutine(Flagged(std::move(routine), done));
    std::string phase = progress();
    while (!*done) {
        const auto start = std::chrono::steady_clock::now();
        player.Step();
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
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--app") app = argv[i + 1];
        else if (a == "--data") data = argv[i + 1];
        else if (a == "--cdn") cdn = argv[i + 1];
    }
    if (app.empty() || data.empty() || cdn.empty()) {
        std::cerr << "usage: bench_update --app <folder> --data <folder> --cdn <url>\n";
        return 2;
    }
    engine::ApplicationConfig config;
    config.appFolder = app;
    config.dataFolder = data;
    engine::Application::Configure(config);
    BaseDefine::IsInitSDK = true;

    engine::Player player;
    LauncherTestScreen screen;
    auto& launcher = screen.Launcher();
    const std::string base = data + "/" + RuntimeData::HybridID();
    ZorvaHybrid::HybridStart::_LOCAL_MANIFEST_PATH = base + "_cli";
    ZorvaHybrid::HybridStart::_LOCAL_DATA_PATH = base + "_cld";
    ZorvaHybrid::HybridStartTestAccess::SetRemoteDataRoots(launcher, {cdn});
    auto log = screen.Record(player);
    auto progress = [log] { return log->progress.empty() ? std::string() : log->progress.back(); };
    const bool detail = std::getenv("ZORVA_BENCH_DETAIL") != nullptr;
    if (!RunToEnd(player, ZorvaHybrid::HybridStartTestAccess::PrepareLocalData(launcher), progress, false)) return 1;

    ResetResidentPeak();
    player.ResetFrameStats();
    const auto start = std::chrono::steady_clock::now();
    long peak = 0;
    std::vector<std::pair<std::string, double>> points;
    if (!RunToEnd(player, ZorvaHybrid::HybridStartTestAccess::UpdateHybridData(launcher), progress, detail,
                  &log->progress, &points))
        return 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    for (const auto& d : log->dialogs) std::cerr << "dialog: " << d << "\n";
    peak = ResidentPeakKiB();
    std::printf("update_seconds %.3f\nlongest_frame_ms %.2f\npeak_rss_mib %.1f\n", seconds,
                player.LongestFrameSeconds() * 1000, peak / 1024.0);
    // "point <seconds> <value> <text>": the step's points in order.
    for (const auto& [point, at] : points) std::printf("point %.3f %s\n", at, point.c_str());
    return log->dialogs.empty() ? 0 : 1;
}
