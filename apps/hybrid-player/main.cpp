// hybrid-player: runs the launcher scene "InitialSceneHybrid" headless for an application folder and a
// persistent data folder, and exits 0 once the game's scene "InitialScene" is active.
//
//   hybrid-player --app <folder> --data <folder> [--press first] [--timeout <s>] [--restart <n>]
//                 [--offline <s>] [--clock-rate <x>]
//
// --press first   presses the first button of each dialog after it has been shown for a second
// --timeout <s>   exits 3 when "InitialScene" is not active after <s> seconds
// --restart <n>   restarts the game n times through GlobalManager.RestartGame once it runs
// --offline <s>   reports the network unreachable for the first <s> seconds, reachable afterwards
// --clock-rate <x> runs the engine's clock x times as fast as real time (waits, time limits, the probe
//                 window); --timeout and --offline stay in real seconds
#include "LauncherScene.h"
#include "TerminalView.h"

#include "base/BaseDefine.h"
#include "engine/core/Debug.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Clock.h"
#include "engine/io/Application.h"
#include "engine/net/Reachability.h"
#include "launcher/GlobalManager.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

namespace {

struct Options {
    std::string app;
    std::string data;
    TerminalView::PressPolicy press = TerminalView::PressPolicy::None;
    std::optional<double> timeout;
    int restarts = 0;
    double offline = 0;
    double clockRate = 1;
};

[[noreturn]] void Usage(const std::string& why) {
    std::cerr << "hybrid-player: " << why << "\n"
              << "usage: hybrid-player --app <folder> --data <folder> [--press first] [--timeout <s>]"
                 " [--restart <n>] [--offline <s>] [--clock-rate <x>]\n";
    std::exit(2);
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Usage("missing value after " + a);
            return argv[++i];
        };
        try {
            if (a == "--app") o.app = value();
            else if (a == "--data") o.data = value();
            else if (a == "--press") {
                if (value() != "first") Usage("--press takes \"first\"");
                o.press = TerminalView::PressPolicy::First;
            } else if (a == "--timeout") o.timeout = std::stod(value());
            else if (a == "--restart") o.restarts = std::stoi(value());
            else if (a == "--offline") o.offline = std::stod(value());
            else if (a == "--clock-rate") o.clockRate = std::stod(value());
            else Usage("unknown option " + a);
        } catch (const std::logic_error&) {
            Usage("bad number after " + a);
        }
    }
    if (o.app.empty() || o.data.empty()) Usage("--app and --data are required");
    if (!(o.clockRate > 0)) Usage("--clock-rate must be above 0");
    if (!std::filesystem::is_regular_file(o.app + "/Resources/RuntimeData.json"))
        Usage("not an application folder (no Resources/RuntimeData.json): " + o.app);
    return o;
}

} // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);

    engine::ApplicationConfig config;
    config.appFolder = std::filesystem::absolute(o.app).string();
    config.dataFolder = std::filesystem::absolute(o.data).string();
    engine::Application::Configure(config);

    const bool terminal = ::isatty(STDOUT_FILENO);
    // On a terminal the view owns the screen; elsewhere the engine log goes to stderr beside the lines.
    engine::Debug::SetConsoleOutput(!terminal);

    // A faster clock is a manual one, advanced by the rate times the real time of each frame.
    std::shared_ptr<engine::Clock> clock;
    if (o.clockRate == 1) clock = std::make_shared<engine::RealClock>();
    else clock = std::make_shared<engine::ManualClock>();
    engine::Player player(clock);
    LauncherScene::Register();
    TerminalView view(terminal, o.press);
    player.AddFrameHook([&view] { view.Frame(); });

    const auto started = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
    if (o.offline > 0) engine::Reachability::SetOverride(engine::NetworkReachability::NotReachable);
    bool offline = o.offline > 0;

    engine::SceneManager::LoadScene(LauncherScene::Name);

    int restartsLeft = o.restarts;
    bool inGame = false;
    bool timedOut = false;
    auto done = [&] {
        if (offline && elapsed() >= o.offline) {
            offline = false;
            engine::Reachability::SetOverride(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
        }
        auto* scene = engine::SceneManager::GetActiveScene();
        const bool nowInGame = scene && scene->name() == "InitialScene";
        const bool arrived = nowInGame && !inGame;
        inGame = nowInGame;
        if (arrived) {
            view.Say("initial scene active");
            if (restartsLeft == 0) return true;
            --restartsLeft;
            view.Say("restart");
            ZorvaHybrid::GlobalManager::Instance()->RestartGame(BaseDefine::GetAuthKey(), BaseDefine::UserId());
        }
        if (o.timeout && elapsed() >= *o.timeout) {
            timedOut = true;
            return true;
        }
        return false;
    };
    if (o.clockRate == 1) {
        player.Run(done);
    } else {
        constexpr double kFrame = 1.0 / 60;
        while (!player.QuitRequested() && !done()) {
            const auto start = std::chrono::steady_clock::now();
            player.Step(o.clockRate * kFrame);
            std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                      std::chrono::duration<double>(kFrame)));
        }
    }

    if (player.QuitRequested()) {
        view.Say("the application quit");
        return 0;
    }
    if (timedOut) {
        std::cerr << "hybrid-player: \"InitialScene\" was not reached within " << *o.timeout
                  << " s (last progress: " << (view.LastProgress().empty() ? "none" : view.LastProgress()) << ")\n";
        return 3;
    }
    return 0;
}
