#pragma once
// Walks the application's main screens the way a person would, with taps
// on the key window (each tab, a quote list, a quote's detail with its
// time-share and K-line pages, the news list and an article, the live
// flash, the calendar, the "我" tab), then every screen of the
// ScreenRegistry as --screen opens it, then what a logged-in user reaches
// (LoggedInTour); waits for each screen to finish
// loading, and writes one PNG per screen and an index (screen, file, load
// time, the way in). A screen that cannot be reached is skipped with a line
// saying why; one that does not finish
// loading in time is drawn as it is and marked as timed out. A screen that
// shows no content fails the tour: a list on it without rows, or a line of
// the application's log during the step saying a request failed. The screens
// a guest is shown the login in place of are taken once logged in. A tour
// that writes its shots also prints, for each screen on which a web page was
// made, how the main loop kept time meanwhile (PageMakingWatch). Runs on
// the main run loop with the real clock.

#include "platform/foundation/Error.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {
class LogCapture;
}

class PageMakingWatch;

namespace ui {
class TableView;
class View;
class ViewController;
class Window;
}

class ScreenTour {
public:
    struct Entry {
        enum class Outcome { Shown, TimedOut, Skipped };
        std::string screen;
        Outcome outcome { Outcome::Shown };
        std::string file;  // in the directory; empty when skipped
        double loadSeconds { 0 };
        std::string note;  // why it was skipped
        std::string wayIn;  // the taps or the option that lead there
        // What shows no content (lists without rows, failure lines of the
        // log); empty when the screen shows its content.
        std::string empty;
        // What a person would see go wrong in the step (a form the server
        // did not take); the tour then fails, as for an empty screen.
        std::string failure;
        // How the main loop fared while a web page was made for the screen
        // (PageMakingWatch); empty when none was, or the tour writes nothing.
        std::string pages;

        // One line of the index: screen, file, load time or what happened,
        // the way in.
        std::string line() const;
    };

    using Ready = std::function<bool()>;
    // Runs after each screen is drawn, with its entry and what says the
    // screen has its data; false (with the error) ends the tour.
    using AfterShot = std::function<bool(const Entry& entry, const Ready& ready, ns::ErrorOut error)>;

    struct Options {
        bool registered { true };  // also visit the screens of the ScreenRegistry
        // Then log in with the simulator's account and visit what a
        // logged-in user reaches (LoggedInTour).
        bool loggedIn { true };
        // Play the K-line game's round to its end (two minutes).
        bool gameRound { true };
        // After the first screen, walk only these parts (parts()); all when
        // empty. "registered:K/N" walks a share of the registered screens:
        // every Nth, from the Kth (1 <= K <= N).
        std::vector<std::string> only {};
        // When the walk ends (the clock's monotonic seconds; none when 0):
        // the screen under way is still taken, no other after it. A soak's
        // walk ends with the soak, not minutes later.
        double endsAt { 0 };
    };
    // The parts of the tour, in the order it walks them.
    static const std::vector<std::string>& parts();
    // A part of parts(), or a share of the registered screens.
    static bool isPart(std::string_view name);

    // With an empty directory the tour only walks: no PNGs, no index, quiet.
    ScreenTour(std::filesystem::path directory, double timeout, Options options);
    ScreenTour(std::filesystem::path directory, double timeout)
        : ScreenTour(std::move(directory), timeout, Options {})
    {
    }
    ~ScreenTour();

    // Walks every screen (up to its end, Options::endsAt); false (with the
    // error) only when a PNG or the index cannot be written.
    bool run(ns::ErrorOut error = nullptr);
    // No screen of the last walk showed an empty list or a failure line,
    // and no step failed.
    bool passed() const;
    void setAfterShot(AfterShot afterShot) { m_afterShot = std::move(afterShot); }
    const std::vector<Entry>& entries() const { return m_entries; }
    // Goes back to the quote list tab and waits for it to load; false when
    // there is none.
    bool showQuoteList();

    // Runs the main loop until the key window's screen is done loading
    // (no busy indicator, no transition, `ready` holds) or `timeout` real
    // seconds pass; the seconds it took, or none on time-out.
    static std::optional<double> waitForLoad(const std::function<bool()>& ready, double timeout);
    static std::optional<double> waitForLoad(double timeout);

    static constexpr const char* kIndexFile = "index.txt";

    // Pushes a new screen of the registry's name on the key window's root
    // navigation stack, as --screen does; false when there is no such
    // screen or no stack.
    static bool openRegisteredScreen(const std::string& name);

    // Something on screen says it is still loading (the network activity
    // indicator, a spinner, a waiting view).
    static bool isBusy();
    // The rows of the table that show (a row of no height shows nothing).
    static int shownRows(ui::TableView& table);
    // A line of the log that says a request failed (a refused status, a
    // connection that failed).
    static bool isFailureLine(std::string_view line);
    // What a person does to see a screen's data anew, without opening it
    // again: the screen on top appears again (a screen pushed over it and
    // closed, so it goes through its will- and did-appear once more) and its
    // lists that have a pull-to-refresh strip are pulled.
    static void refresh();

    // ---- Steps, for the walks built on the tour (LoggedInTour) ----
    // The tap or the opening that brings the next screen: its load time
    // counts from here (else from the end of the step before).
    void beginLoad();
    // Waits for the screen on top to load and show its content, draws it
    // into the next PNG and judges its content; false only when the PNG
    // cannot be written. A step ends with its shot or its skip: the log's
    // lines until then are the next step's.
    bool shoot(const std::string& screen, const std::string& wayIn, const Ready& ready, ns::ErrorOut error);
    // A step that went wrong where a person would see it: the screen drawn
    // as it is, the step marked FAILED with why, and the tour fails.
    bool fail(const std::string& screen, const std::string& wayIn, std::string why, ns::ErrorOut error);
    // A step that cannot be taken here (not a failure of the app).
    void skip(const std::string& screen, const std::string& wayIn, std::string why);
    // The registered screens that showed the login to the guest, each
    // opened again as --screen opens it; for a logged-in user.
    bool tourRegisteredForUsers(ns::ErrorOut error);
    const std::vector<std::string>& registeredForUsers() const { return m_forUsers; }
    double timeout() const { return m_timeout; }
    const Options& options() const { return m_options; }
    std::shared_ptr<ui::Window> window() const;
    std::shared_ptr<ui::ViewController> visible() const;
    std::shared_ptr<ui::View> visibleView() const;
    void backToRoot();
    bool selectTab(std::size_t index);
    std::optional<std::size_t> tabTitled(const std::string& title) const;
    // Taps the first shown view with one of the texts; false when none.
    bool tapText(const std::vector<std::string>& texts);
    // Taps the middle of the part of the view inside the window, when the
    // finger lands on it there.
    bool tapShownPart(const ui::View& view);
    // Taps and waits for another screen; false when none came.
    bool opensScreen(const std::function<bool()>& tap);
    std::shared_ptr<ui::TableView> shownTableWithRows() const;
    static bool isShown(const ui::View& view);

private:
    bool tourTabs(ns::ErrorOut error);
    bool tourQuotes(ns::ErrorOut error);
    bool tourNews(ns::ErrorOut error);
    // From the first tab, or from a registered screen when `start` names one.
    bool tourFrom(
        const std::string& start, const std::string& screen, const std::vector<std::string>& texts, ns::ErrorOut error);
    bool tourTab(const std::string& screen, const std::string& title, ns::ErrorOut error);
    bool tourRegistered(ns::ErrorOut error);
    // The registered screen at `index` of the registry is in a part walked.
    bool walksRegistered(std::size_t index) const;
    void endStep();
    bool record(const std::string& screen, const std::string& wayIn, const Ready& ready, std::string failure,
        ns::ErrorOut error);
    // The lists of the screen on top that show no rows, by their outlet.
    std::vector<std::string> listsWithoutRows() const;
    // What shows no content on the screen of the step: "" when it shows it.
    std::string whatShowsNoContent(const std::string& screen) const;

    std::filesystem::path m_directory;
    double m_timeout;
    Options m_options;
    std::vector<Entry> m_entries;
    int m_shots { 0 };  // PNGs written
    bool m_ended { false };  // the walk reached its end (Options::endsAt)
    AfterShot m_afterShot;
    double m_loadStart { 0 };
    // The log while the tour walks; cleared as each step ends.
    std::unique_ptr<ns::LogCapture> m_log;
    // While a tour that writes its shots walks.
    std::unique_ptr<PageMakingWatch> m_pages;
    std::vector<std::string> m_forUsers;
};
