// brenmoor: the application. In a desktop window by default; headless, it
// walks the main screens into PNG files or writes the first screen.
//
//   brenmoor [--device NAME] [--screen NAME] [--headless --tour DIR [--logged-out] [--no-game-round]
//            [--only PART,...] [--timeout SECONDS]] [--snapshot FILE.png]
//   brenmoor --headless --soak MINUTES [--profile screens|trading-day] [--report FILE] [--timeout SECONDS]
//   brenmoor --headless --fault-tour DIR --simulator PROGRAM [--only PART,...] [--timeout SECONDS]
//   brenmoor --screens
//
// The tour walks the screens logged out, then logs in with the simulator's
// account and walks what a logged-in user reaches (trading with the demo
// account, the games, the vote, the share panel); --logged-out stops before
// the login, --no-game-round leaves the K-line game's two-minute round out,
// --only walks just the parts named after the first screen (tabs, quotes,
// news, live-flash, calendar, me-tab, registered, logged-in; registered:K/N
// is every Nth registered screen from the Kth). For each screen
// on which a web page was made it also prints how the main loop kept time
// meanwhile.
//
// --screen opens a screen by name over the tab bar (back or Escape returns
// to the tabs), also the ones no tap leads to; --screens lists the names
// and the way to each in the app. With --snapshot it draws that screen.
//
// --soak walks the screens again and again for that long (scripts/soak runs
// it against the simulator with faults; the trading-day profile walks them
// logged in, with trading, a game round, the vote and a share) and writes its report to stdout and
// FILE; it fails when memory or descriptors grow, a screen stays busy past
// the time-out, or the quote feed does not come back.
//
// The tour fails (exit status 1) when a screen shows no content: a list
// without rows, or a failure line in the log while it was taken.
//
// --fault-tour starts the simulator PROGRAM itself (run folder DIR/simulator)
// and walks the tour with it stopped or hung under each screen, then back
// on the same ports (FaultTour); it fails when a screen stays busy past its
// load time-out or does not show its data again. --only walks just those
// parts of the tour, as for --tour.
//
// Exit status: 0 when the application ended normally, 1 on a failure, 2
// for bad options, 3 when no window could be opened (no display, or the
// display refused it).
//
// The settings come from BRENMOOR_CONFIG, the data folder from
// BRENMOOR_HOME, as for every part of the system.

#include "ApplicationEnd.h"
#include "FaultTour.h"
#include "ScreenTour.h"
#include "SimulatorProcess.h"
#include "SoakRun.h"
#include "StopSignals.h"

#include "platform/desktop/DesktopWindow.h"
#include "platform/desktop/DeviceProfile.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Font.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/ViewRendering.h"
#include "platform/uikit/Window.h"
#include "shell/ScreenRegistry.h"
#include "shell/app/AppDelegate.h"
#include "shell/app/AppScreens.h"
#include "shell/app/BrenmoorApp.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The exit status when the display will not take the window.
constexpr int kNoWindow = 3;
constexpr double kTrimSeconds = 60;

struct Arguments {
    const desktop::DeviceProfile* device { &desktop::DeviceProfile::standard() };
    bool headless { false };
    std::string tourDirectory;
    std::string snapshot;
    double timeout { 10 };
    double soakMinutes { 0 };
    SoakRun::Profile soakProfile { SoakRun::Profile::Screens };
    ScreenTour::Options tour;
    std::string soakReport;
    std::string faultDirectory;
    std::string simulator;
    std::string screen;
    bool listScreens { false };
};

void usage()
{
    std::fputs(
        "usage: brenmoor [--device NAME] [--screen NAME] [--headless --tour DIR [--logged-out] [--no-game-round]\n"
        "                [--only PART,...] [--timeout SECONDS]] [--snapshot FILE.png]\n"
        "       brenmoor --headless --soak MINUTES [--profile screens|trading-day] [--report FILE]\n"
        "                [--timeout SECONDS]\n"
        "       brenmoor --headless --fault-tour DIR --simulator PROGRAM [--only PART,...]\n"
        "                [--timeout SECONDS]\n"
        "       brenmoor --screens\n"
        "devices:\n",
        stderr);
    for (const auto& profile : desktop::DeviceProfile::all())
        std::fprintf(stderr, "  %-14s %s\n", profile.name.c_str(), profile.description.c_str());
}

std::optional<Arguments> parse(int argc, char** argv)
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        std::string_view flag = argv[i];
        bool hasValue = i + 1 < argc;
        if (flag == "--headless") {
            arguments.headless = true;
        } else if (flag == "--device" && hasValue) {
            arguments.device = desktop::DeviceProfile::named(argv[++i]);
            if (!arguments.device) {
                std::fprintf(stderr, "brenmoor: no device named \"%s\"\n", argv[i]);
                return std::nullopt;
            }
        } else if (flag == "--tour" && hasValue) {
            arguments.tourDirectory = argv[++i];
        } else if (flag == "--soak" && hasValue) {
            arguments.soakMinutes = ns::doubleValue(argv[++i]);
            if (!(arguments.soakMinutes > 0 && arguments.soakMinutes <= 24 * 60)) {
                std::fputs("brenmoor: --soak takes minutes between 0 and a day\n", stderr);
                return std::nullopt;
            }
        } else if (flag == "--profile" && hasValue) {
            auto profile = SoakRun::profileNamed(argv[++i]);
            if (!profile) {
                std::fprintf(stderr, "brenmoor: no soak profile named \"%s\"\n", argv[i]);
                return std::nullopt;
            }
            arguments.soakProfile = *profile;
        } else if (flag == "--logged-out") {
            arguments.tour.loggedIn = false;
        } else if (flag == "--no-game-round") {
            arguments.tour.gameRound = false;
        } else if (flag == "--only" && hasValue) {
            for (const std::string& part : ns::split(argv[++i], ",")) {
                if (!ScreenTour::isPart(part)) {
                    std::fprintf(stderr, "brenmoor: the tour has no part \"%s\" (%s, registered:K/N)\n",
                        part.c_str(), ns::join(ScreenTour::parts(), ", ").c_str());
                    return std::nullopt;
                }
                arguments.tour.only.push_back(part);
            }
        } else if (flag == "--fault-tour" && hasValue) {
            arguments.faultDirectory = argv[++i];
        } else if (flag == "--simulator" && hasValue) {
            arguments.simulator = argv[++i];
        } else if (flag == "--report" && hasValue) {
            arguments.soakReport = argv[++i];
        } else if (flag == "--screen" && hasValue) {
            arguments.screen = argv[++i];
        } else if (flag == "--screens") {
            arguments.listScreens = true;
        } else if (flag == "--snapshot" && hasValue) {
            arguments.snapshot = argv[++i];
        } else if (flag == "--timeout" && hasValue) {
            arguments.timeout = ns::doubleValue(argv[++i]);
            if (!(arguments.timeout > 0 && arguments.timeout <= 3600)) {
                std::fputs("brenmoor: --timeout takes seconds between 0 and 3600\n", stderr);
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    if (arguments.faultDirectory.empty() != arguments.simulator.empty()) {
        std::fputs("brenmoor: --fault-tour DIR and --simulator PROGRAM go together\n", stderr);
        return std::nullopt;
    }
    if (!arguments.tourDirectory.empty() || !arguments.snapshot.empty() || arguments.soakMinutes > 0
        || !arguments.faultDirectory.empty())
        arguments.headless = true;
    if (arguments.headless && arguments.tourDirectory.empty() && arguments.snapshot.empty()
        && arguments.soakMinutes <= 0 && arguments.faultDirectory.empty()) {
        std::fputs(
            "brenmoor: --headless needs --tour DIR, --snapshot FILE.png, --soak MINUTES or --fault-tour DIR\n", stderr);
        return std::nullopt;
    }
    return arguments;
}

// Text without its fonts would be boxes: say so rather than draw them.
bool fontsInstalled()
{
    for (const char* family : { cg::Font::kSystemFamily, cg::Font::kFallbackFamily })
        if (!cg::Font::isInstalled(family)) {
            std::fprintf(stderr, "brenmoor: the font \"%s\" is not installed (scripts/install-deps installs it)\n",
                family);
            return false;
        }
    return true;
}

// For start-up measurements (bench/desktop_bench.cpp): a byte on the
// descriptor BRENMOOR_FIRST_FRAME_FD names once the first frame is on the
// display or, headless, once the snapshot's PNG is written.
void signalFirstFrame()
{
    const char* named = std::getenv("BRENMOOR_FIRST_FRAME_FD");
    const int descriptor = named ? std::atoi(named) : -1;
    if (descriptor <= 2)
        return;
    char done = '1';
    if (::write(descriptor, &done, 1) < 0)
        std::perror("brenmoor: BRENMOOR_FIRST_FRAME_FD");
    ::close(descriptor);
}

// The registered screens and the way to each, one a line.
int listScreens()
{
    AppScreens::registerScreens(ScreenRegistry::shared());
    for (const auto& entry : ScreenRegistry::shared().entries())
        std::printf("%-24s %s\n", entry.name.c_str(), entry.wayIn.c_str());
    return 0;
}

// Checked before a window opens: a name that is no screen is a bad option.
bool isScreenName(const std::string& name)
{
    AppScreens::registerScreens(ScreenRegistry::shared());
    if (ScreenRegistry::shared().find(name))
        return true;
    std::fprintf(stderr, "brenmoor: no screen named \"%s\"; brenmoor --screens lists them\n", name.c_str());
    return false;
}

int runHeadless(const Arguments& arguments, SimulatorProcess* simulator)
{
    ns::Error error;
    if (simulator) {
        FaultTour tour(arguments.faultDirectory, arguments.timeout, *simulator, arguments.tour.only);
        if (!tour.run(&error)) {
            std::fprintf(stderr, "brenmoor: the fault tour stopped: %s\n", error.localizedDescription().c_str());
            return 1;
        }
        std::printf("index in %s/%s\n", arguments.faultDirectory.c_str(), FaultTour::kIndexFile);
        return tour.passed() ? 0 : 1;
    }
    if (!arguments.snapshot.empty()) {
        auto window = ui::Application::shared().keyWindow();
        if (!ScreenTour::waitForLoad(arguments.timeout))
            std::fprintf(stderr, "brenmoor: the first screen did not finish loading in %.0f s\n", arguments.timeout);
        if (!window || !ui::writeViewPNG(*window, arguments.snapshot, 0, &error)) {
            std::fprintf(stderr, "brenmoor: cannot write %s: %s\n", arguments.snapshot.c_str(),
                window ? error.localizedDescription().c_str() : "the application shows no window");
            return 1;
        }
        signalFirstFrame();
        std::printf("%s\n", arguments.snapshot.c_str());
    }
    if (!arguments.tourDirectory.empty()) {
        ScreenTour tour(arguments.tourDirectory, arguments.timeout, arguments.tour);
        if (!tour.run(&error)) {
            std::fprintf(stderr, "brenmoor: the tour stopped: %s\n", error.localizedDescription().c_str());
            return 1;
        }
        std::printf("index in %s/%s\n", arguments.tourDirectory.c_str(), ScreenTour::kIndexFile);
        if (!tour.passed()) {
            std::vector<std::string> empty, failed;
            for (const auto& entry : tour.entries()) {
                if (!entry.empty.empty())
                    empty.push_back(entry.screen);
                if (!entry.failure.empty())
                    failed.push_back(entry.screen);
            }
            if (!empty.empty())
                std::fprintf(stderr, "brenmoor: the tour failed: no content on %s (the index says why)\n",
                    ns::join(empty, ", ").c_str());
            if (!failed.empty())
                std::fprintf(stderr, "brenmoor: the tour failed: %s went wrong (the index says why)\n",
                    ns::join(failed, ", ").c_str());
            return 1;
        }
    }
    if (arguments.soakMinutes > 0) {
        SoakRun soak(arguments.soakMinutes, arguments.timeout, arguments.soakProfile);
        bool passed = soak.run();
        std::string report = soak.report();
        std::fputs(report.c_str(), stdout);
        if (!arguments.soakReport.empty() && !ns::Files::writeAtomically(arguments.soakReport, report, &error)) {
            std::fprintf(stderr, "brenmoor: cannot write %s: %s\n", arguments.soakReport.c_str(),
                error.localizedDescription().c_str());
            return 1;
        }
        return passed ? 0 : 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // First, before any thread starts.
    StopSignals stopSignals;
    // Whole lines on stdout also into a pipe: the log on stderr goes to the
    // same place and must not land in the middle of a line.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Pictures are decoded on the worker threads, a megabyte or more each.
    // Left to itself the allocator gives each thread an arena of its own and,
    // once such a picture is freed, carves the next ones out of the arenas,
    // where the freed space stays with the process: resident memory grew by
    // about 100 MB an hour in the soak over a live heap that stayed flat.
    // Two arenas, and big blocks always mapped on their own (returned when
    // freed), keep it flat.
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    std::optional<Arguments> arguments = parse(argc, argv);
    if (!arguments) {
        usage();
        return 2;
    }
    if (arguments->listScreens)
        return listScreens();
    if (!arguments->screen.empty() && !isScreenName(arguments->screen))
        return 2;
    // The fault tour's simulator first: the application starts with its settings.
    std::unique_ptr<SimulatorProcess> simulator;
    if (!arguments->faultDirectory.empty()) {
        simulator = std::make_unique<SimulatorProcess>(arguments->simulator,
            std::filesystem::path(arguments->faultDirectory) / "simulator",
            std::vector<std::string> {
                "--push-port", "0", "--request-timeout", std::to_string(FaultTour::kRequestTimeout) });
        std::string why;
        if (!simulator->start(&why)) {
            std::fprintf(stderr, "brenmoor: the simulator did not start: %s\n", why.c_str());
            return 1;
        }
        ::setenv("BRENMOOR_CONFIG", simulator->settingsFile().c_str(), 1);
        ns::Configuration::shared().reload();
    }
    arguments->device->apply();
    if (!fontsInstalled())
        return 1;
    stopSignals.handOverToMainLoop(endApplication);

    // The window first: without one there is nothing to start.
    std::unique_ptr<desktop::DesktopWindow> desktopWindow;
    if (!arguments->headless) {
        ns::Error error;
        desktopWindow = desktop::DesktopWindow::open("Brenmoor", &error);
        if (!desktopWindow) {
            std::fprintf(stderr, "brenmoor: cannot open a window: %s; try brenmoor --headless --tour DIR\n",
                error.localizedDescription().c_str());
            return kNoWindow;
        }
    }

    // The application holds its delegate weakly: keep it while it runs.
    std::shared_ptr<AppDelegate> delegate = startBrenmoorApp();
    auto& application = ui::Application::shared();
    if (!arguments->screen.empty() && !ScreenTour::openRegisteredScreen(arguments->screen)) {
        std::fprintf(stderr, "brenmoor: the screen \"%s\" could not be opened\n", arguments->screen.c_str());
        return 1;
    }
    // Freed blocks amid the arenas stay with the process (only the top of an
    // arena goes back by itself): the soak's private memory grew 6 MB in ten
    // minutes over a live heap flat at 23.5 MB. Their pages go back once a
    // minute.
    // It waits for another wake-up of the app rather than waking an idle
    // one itself.
    auto trim = ns::Timer::scheduled(kTrimSeconds, true, [](ns::Timer&) { ::malloc_trim(0); });
    trim->setTolerance(kTrimSeconds / 4);
    int status = 0;
    if (desktopWindow) {
        auto window = application.keyWindow();
        if (!window) {
            std::fputs("brenmoor: the application shows no window\n", stderr);
            return 1;
        }
        desktopWindow->setCloseHandler(endApplication);
        desktopWindow->setVisibilityHandler([&application](bool visible) {
            if (visible)
                application.enterForeground();
            else
                application.enterBackground();
        });
        desktopWindow->setFirstFrameHandler(signalFirstFrame);
        desktopWindow->show(window);
        ns::RunLoop::main().run();
    } else {
        status = runHeadless(*arguments, simulator.get());
        endApplication();
    }
    trim->invalidate();
    desktopWindow.reset();
    // The program ends as a phone application does: what it keeps was saved
    // when it terminated, and the process stops without destroying the
    // shared services under the dispatch, socket and network threads that
    // are still running (that raced and could corrupt the heap at exit).
    // The analytics uploads queued at the end get a bounded wait first.
    finishBrenmoorApp();
    simulator.reset();
    ns::UserDefaults::standard().synchronize();
    std::fflush(nullptr);
    std::_Exit(status);
}
