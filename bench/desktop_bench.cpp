// The desktop front-end: one frame of the quotes tab at scale 2 (the view
// tree drawn by cairo, then put into the window's texture and shown),
// against drawing alone; and the CPU the running program uses while
// nothing changes, against a front-end that redraws every 1/60 s.

#include "platform/desktop/DesktopWindow.h"
#include "platform/desktop/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "shell/app/AppDelegate.h"
#include "shell/app/BrenmoorApp.h"
#include "tests/support/ChildProcess.h"

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// A scratch folder for the programs' settings and homes.
const std::filesystem::path& scratch()
{
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("brenmoor-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// The simulator, once its settings file is written (its path).
std::unique_ptr<testsupport::ChildProcess> startSimulator(const std::filesystem::path& config)
{
    auto simulator = testsupport::ChildProcess::start({ BRENMOOR_SIMULATOR, "--config", config.string() });
    for (int i = 0; simulator && i < 500 && !std::filesystem::exists(config); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return simulator;
}

// The application's quotes tab in this process, at the standard phone,
// with the simulator's quotes in it.
std::shared_ptr<ui::Window> quotesTab()
{
    static std::shared_ptr<AppDelegate> delegate;
    static std::unique_ptr<testsupport::ChildProcess> simulator;
    if (!delegate) {
        auto config = scratch() / "quotes-tab.json";
        simulator = startSimulator(config);
        setenv("BRENMOOR_CONFIG", config.c_str(), 1);
        desktop::DeviceProfile::standard().apply();
        delegate = startBrenmoorApp();
        delegate->tabBarController()->setSelectedIndex(AppDelegate::kTabMarket);
        ns::RunLoop::main().runFor(1);
    }
    return ui::Application::shared().keyWindow();
}

std::unique_ptr<desktop::DesktopWindow> offscreenWindow()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    return desktop::DesktopWindow::open("bench");
}

void BM_FrameDrawOnly(benchmark::State& state)
{
    auto window = quotesTab();
    for (auto _ : state) {
        auto context = ui::testing::render(*window, 2);
        benchmark::DoNotOptimize(context->pixels().data);
    }
}
BENCHMARK(BM_FrameDrawOnly)->Unit(benchmark::kMillisecond);

void BM_FrameDrawAndUpload(benchmark::State& state)
{
    auto window = quotesTab();
    auto desktop = offscreenWindow();
    if (!desktop) {
        state.SkipWithError("no SDL window");
        return;
    }
    desktop->show(window);
    for (auto _ : state)
        desktop->drawFrame();
    state.counters["frames"] = double(desktop->framesDrawn());
}
BENCHMARK(BM_FrameDrawAndUpload)->Unit(benchmark::kMillisecond);

double cpuSecondsOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    for (int i = 1; i <= 13 && in >> field; ++i) {
    }
    long long user = 0, system = 0;
    in >> user >> system;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

constexpr double kIdleSeconds = 10;

// brenmoor in a window on Xvfb against the simulator, left alone.
void BM_IdleCpuOfTheProgram(benchmark::State& state)
{
    using testsupport::ChildProcess;
    auto home = scratch() / "idle";
    std::filesystem::create_directories(home);
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        ChildProcess::Options xOptions;
        xOptions.passFd = fds[1];
        auto xvfb = ChildProcess::start({ "Xvfb", "-displayfd", "3", "-screen", "0", "800x1300x24", "-nolisten", "tcp" }, xOptions);
        close(fds[1]);
        std::string number;
        pollfd ready { fds[0], POLLIN, 0 };
        char c;
        while (xvfb && poll(&ready, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) {
            state.SkipWithError("Xvfb cannot start");
            break;
        }
        auto config = home / "sim.json";
        auto simulator = startSimulator(config);
        ChildProcess::Options appOptions;
        appOptions.environment = { { "DISPLAY", ":" + number }, { "BRENMOOR_CONFIG", config.string() },
            { "BRENMOOR_HOME", (home / "home").string() } };
        appOptions.unsetEnvironment = { "SDL_VIDEODRIVER" };
        auto app = ChildProcess::start({ BRENMOOR_PROGRAM }, appOptions);
        std::this_thread::sleep_for(std::chrono::seconds(2));  // started and drawn
        double before = cpuSecondsOf(app->pid());
        std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
        double used = cpuSecondsOf(app->pid()) - before;
        state.counters["cpu_percent"] = used / kIdleSeconds * 100;
        state.SetIterationTime(kIdleSeconds);
    }
}
BENCHMARK(BM_IdleCpuOfTheProgram)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The baseline: the same screen drawn and shown every 1/60 s regardless.
void BM_IdleCpuRedrawingEveryFrame(benchmark::State& state)
{
    auto window = quotesTab();
    auto desktop = offscreenWindow();
    if (!desktop) {
        state.SkipWithError("no SDL window");
        return;
    }
    desktop->show(window);
    for (auto _ : state) {
        auto& loop = ns::RunLoop::main();
        double before = processCpuSeconds();
        auto timer = loop.addTimer(0, 1.0 / 60, [&] { desktop->drawFrame(); });
        loop.runFor(kIdleSeconds);
        loop.cancelTimer(timer);
        state.counters["cpu_percent"] = (processCpuSeconds() - before) / kIdleSeconds * 100;
        state.SetIterationTime(kIdleSeconds);
    }
}
BENCHMARK(BM_IdleCpuRedrawingEveryFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(scratch(), ignored);
    return 0;
}
