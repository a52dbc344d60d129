#include "FaultTour.h"

#include "SimulatorProcess.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/InFlight.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLRequest.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Dialog.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

// A reply that came in time still has to reach the main queue and the screen.
constexpr double kDeliverySeconds = 1.5;
// Idle this long with the simulator stopped: the screen made its loads.
constexpr double kQuietSeconds = 1;

double now() { return ns::Clock::current().monotonic(); }

std::shared_ptr<ui::ViewController> visibleScreen()
{
    auto window = ui::Application::shared().keyWindow();
    return window ? ui::testing::visibleViewController(*window) : nullptr;
}

// Taps the button that closes each alert shown (its cancel button, else
// the first), as a person would.
void closeAlerts()
{
    for (int guard = 0; guard < 8; ++guard) {
        auto dialogs = ui::Dialog::visibleDialogs();
        if (dialogs.empty())
            break;
        auto& dialog = dialogs.back();
        int button = dialog->cancelButtonIndex() >= 0 ? dialog->cancelButtonIndex() : 0;
        dialog->dismissWithClickedButtonIndex(dialog->numberOfButtons() > 0 ? button : ui::Dialog::kNoButton, false);
        ns::RunLoop::main().runFor(0.05);
    }
}

// Screens that ask a server the settings give no load time-out: the sharing
// client waits a fixed minute for its reply, and a hung server keeps their
// busy overlay that long, as designed. They are drilled with the simulator
// stopped, which refuses them at once.
const std::set<std::string>& drilledStoppedOnly()
{
    static const std::set<std::string> screens {
        "CVSocialFriendViewController",  // the friends, asked of the sharing server
    };
    return screens;
}

std::string firstMessage()
{
    for (const auto& dialog : ui::Dialog::shownDialogs()) {
        std::string text = dialog->message().empty() ? dialog->title() : dialog->message();
        if (!text.empty())
            return text;
    }
    return {};
}

}  // namespace

std::string FaultTour::Drill::line() const
{
    std::string failure = message.empty() ? std::string("no message") : "\"" + message + "\"";
    failure += overlayInTime ? ns::format(", not busy after %.1f s", overlaySeconds)
                             : ns::format(", STILL BUSY after %.1f s", overlaySeconds);
    std::string recovery = back ? ns::format("back after %.1f s", backSeconds) : std::string("NOT BACK");
    if (!note.empty())
        recovery += " (" + note + ")";
    return ns::format("%@\t%@\t%@\t%@\t%@\t%@", screen, hung ? "hung" : "stopped", failure, downFile, recovery,
        backFile.empty() ? std::string("-") : backFile);
}

FaultTour::FaultTour(
    std::filesystem::path directory, double loadTimeout, SimulatorProcess& simulator, std::vector<std::string> only)
    : m_directory(std::move(directory))
    , m_loadTimeout(loadTimeout)
    , m_simulator(simulator)
    // Logged out: the logged-in walk's steps (a login, an order) are not
    // screens to reload.
    , m_tour(m_directory, loadTimeout,
          ScreenTour::Options { .registered = true, .loggedIn = false, .only = std::move(only) })
{
    m_tour.setAfterShot([this](const ScreenTour::Entry& entry, const ScreenTour::Ready& ready, ns::ErrorOut error) {
        return drill(entry, ready, error);
    });
}

double FaultTour::overlayLimit()
{
    const auto& settings = ns::Configuration::shared();
    double longest = net::URLRequest::defaultTimeoutInterval();
    for (const char* key : { "market.listTimeout", "dataServer.advertTimeout", "dataServer.homeNewsTimeout" })
        longest = std::max(longest, settings.real(key, 0));
    return longest + kDeliverySeconds;
}

bool FaultTour::run(ns::ErrorOut error)
{
    m_drills.clear();
    bool walked = m_tour.run(error);
    m_simulator.resume();
    if (!walked)
        return false;
    std::string index = "# screen\tsimulator\tthe failure shown\tfile\tthe way back\tfile\n";
    for (const auto& drill : m_drills)
        index += drill.line() + "\n";
    return ns::Files::writeAtomically(m_directory / kIndexFile, index, error);
}

bool FaultTour::passed() const
{
    return std::all_of(m_drills.begin(), m_drills.end(), [](const Drill& d) { return d.overlayInTime && d.back; });
}

bool FaultTour::writePNG(const std::string& file, ns::ErrorOut error) const
{
    auto window = ui::Application::shared().keyWindow();
    return window && ui::testing::writePNG(*window, (m_directory / file).string(), 0, error);
}

bool FaultTour::drill(const ScreenTour::Entry& entry, const ScreenTour::Ready& ready, ns::ErrorOut error)
{
    auto& loop = ns::RunLoop::main();
    Drill drill;
    drill.screen = entry.screen;
    drill.hung = m_drills.size() % 2 == 1 && !drilledStoppedOnly().contains(entry.screen);
    std::string stem = entry.file.substr(0, entry.file.rfind(".png"));
    drill.downFile = stem + "-down.png";
    auto screen = visibleScreen();

    // Down: the screen loads again and has to give up within the time-out.
    closeAlerts();
    ui::Dialog::clearShownDialogs();
    if (drill.hung)
        m_simulator.hang();
    else
        m_simulator.stop();
    double limit = overlayLimit();
    double start = now();
    double lastBusy = start;
    ScreenTour::refresh();
    // Until the screen has said so, or is idle: a screen idle for a moment
    // with no request in flight has made all the loads it will make. A
    // stopped simulator refuses at once; a hung one holds each request until
    // its time-out, and the request counts as in flight until then (on a
    // loaded machine a refusal can take longer than the moment, and its
    // alert must not land in the way back). A screen that asks nothing is
    // not given the whole time-out for nothing.
    loop.runUntil(
        [&] {
            if (ScreenTour::isBusy())
                lastBusy = now();
            else if (!ui::Dialog::shownDialogs().empty()
                || (now() - lastBusy > kQuietSeconds && ns::InFlight::mainLoopIdle()))
                return true;
            return false;
        },
        limit);
    if (ScreenTour::isBusy())
        lastBusy = now();
    drill.overlaySeconds = lastBusy - start;
    drill.overlayInTime = drill.overlaySeconds <= limit;
    // Every refused request lands before the way back is judged.
    if (!drill.hung)
        loop.runUntil(ns::InFlight::mainLoopIdle, limit);
    drill.message = firstMessage();
    if (!writePNG(drill.downFile, error))
        return false;
    closeAlerts();

    // Back: the same ports again; the screen shows its data on its next
    // appearance, without being opened again.
    ui::Dialog::clearShownDialogs();
    std::string why;
    if (drill.hung)
        m_simulator.resume();
    else if (!m_simulator.start(&why)) {
        ns::setError(error,
            ns::Error("FaultTour", 1, { { ns::Error::kDescriptionKey, "the simulator did not start again: " + why } }));
        return false;
    }
    if (visibleScreen() != screen) {
        drill.note = "closing the alert left the screen";
    } else {
        start = now();
        ScreenTour::refresh();
        std::optional<double> loaded = ScreenTour::waitForLoad(ready, m_loadTimeout);
        drill.backSeconds = now() - start;
        std::string still = firstMessage();
        drill.back = loaded && still.empty();
        if (!still.empty())
            drill.note = "\"" + still + "\" again";
        drill.backFile = stem + "-back.png";
        if (!writePNG(drill.backFile, error))
            return false;
        closeAlerts();
    }
    std::printf("%s\n", drill.line().c_str());
    m_drills.push_back(std::move(drill));
    return true;
}
