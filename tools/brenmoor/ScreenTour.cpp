/*
 * Walks the application's screens part by part, draws each to a numbered PNG and writes an index
 * with a line for each step. A walk goes back to the root, calls beginLoad(), opens a screen by a
 * tap or from the registry, and hands it to shoot() or, if there is no way in, to skip(). shoot()
 * and fail() meet in record(), which waits for the load, judges what shows, stores the entry and
 * ends the step. The captured log, the load clock and the page watch are shared by the steps, so
 * endStep() starts them afresh. A false from a walk stops the tour, while a skipped step lets it
 * go on.
 */
#include "ScreenTour.h"

#include "LoggedInTour.h"
#include "PageMakingWatch.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/InFlight.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/TypeName.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PresentationOrientation.h"
#include "platform/uikit/TabBar.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "shell/ScreenRegistry.h"
#include "ui/PullToRefreshView.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <typeinfo>

namespace {

namespace uitest = ui::testing;

constexpr std::string_view kRegisteredPart = "registered";

// "registered:K/N": the Kth of N shares of the registered screens.
struct RegisteredShare {
    std::size_t share;  // K - 1
    std::size_t shares;  // N
};

// Reads "registered:2/4" as share 1 of 4. The bare "registered", a missing slash, trailing
// characters and a K outside 1 to N all give nullopt.
std::optional<RegisteredShare> registeredShare(std::string_view part)
{
    if (!part.starts_with(kRegisteredPart) || part.substr(kRegisteredPart.size(), 1) != ":")
        return std::nullopt;
    const char* end = part.data() + part.size();
    std::size_t share = 0, shares = 0;
    auto [slash, badShare] = std::from_chars(part.data() + kRegisteredPart.size() + 1, end, share);
    // The test for the end comes before *slash is read: in "registered:2" the number runs up to
    // the end and there is no character left to look at.
    if (badShare != std::errc() || slash == end || *slash != '/')
        return std::nullopt;
    auto [last, badShares] = std::from_chars(slash + 1, end, shares);
    // K from 1 to N also means that N is at least 1, which walksRegistered() relies on when it
    // takes an index modulo N.
    if (badShares != std::errc() || last != end || share < 1 || share > shares)
        return std::nullopt;
    return RegisteredShare { share - 1, shares };
}

// typeid on a reference gives the class of the object itself, not ui::View, so a view can be
// looked for by the name of its own class.
std::string className(const ui::View& view) { return ns::typeName(typeid(view)); }
std::string className(const ui::ViewController& screen) { return ns::typeName(typeid(screen)); }

// Matches a part of the class name, and returns the first match that isShown() accepts, or null if
// there is none.
std::shared_ptr<ui::View> shownViewOfClass(const std::shared_ptr<ui::View>& root, const std::string& part)
{
    auto found = uitest::findAll(root,
        [&](const ui::View& v) { return className(v).find(part) != std::string::npos && ScreenTour::isShown(v); });
    return found.empty() ? nullptr : found.front();
}

// The screen a guest is shown in place of one that needs a user.
constexpr const char* kLoginScreen = "M0001MainView";

// Steps whose lists are rightly empty against the simulator with a new
// home: nothing there to show yet.
const std::set<std::string>& emptyByDesign()
{
    static const std::set<std::string> steps {
        "MarketSelfView",  // the quotes the user picked: none in a new home
        "M1004Message",  // the fired price warnings: none before the logged-in walk sets one
        "CVSocialFriendViewController",  // the friends come with a Blipper sign-in, which --screen does not make
    };
    return steps;
}

}  // namespace

// Four fields between tabs: screen, file, load result, way in. A shown screen with a failure reads
// "FAILED after 1.50 s: why", one with only missing content "EMPTY after 1.50 s: why"; with both,
// the failure labels the line and the two reasons follow, joined by "; ". A skipped step has "-"
// for its file.
std::string ScreenTour::Entry::line() const
{
    std::string loaded;
    switch (outcome) {
    case Outcome::Shown:
        loaded = ns::format(!failure.empty() ? "FAILED after %.2f s"
                : empty.empty()              ? "%.2f s"
                                             : "EMPTY after %.2f s",
            loadSeconds);
        break;
    case Outcome::TimedOut:
        loaded = ns::format(empty.empty() ? "timed out after %.1f s" : "EMPTY, timed out after %.1f s", loadSeconds);
        break;
    case Outcome::Skipped: return screen + "\t-\tskipped: " + note + "\t" + wayIn;
    }
    std::string why = failure;
    if (!empty.empty())
        why += (why.empty() ? "" : "; ") + empty;
    if (!why.empty())
        loaded += ": " + why;
    return screen + "\t" + file + "\t" + loaded + "\t" + wayIn;
}

ScreenTour::ScreenTour(std::filesystem::path directory, double timeout, Options options)
    : m_directory(std::move(directory))
    , m_timeout(timeout)
    , m_options(options)
{
}

ScreenTour::~ScreenTour() = default;

// Only a failure or missing content counts against the tour. A skipped step, or a time-out with
// neither of them, still passes.
bool ScreenTour::passed() const
{
    return std::all_of(
        m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.empty.empty() && e.failure.empty(); });
}

// Counts the rows with a height above 0; a row the table gives no height does not count, so a
// table made up of such rows is taken as empty.
int ScreenTour::shownRows(ui::TableView& table)
{
    // Sections and rows are counted when the table is laid out.
    table.layoutIfNeeded();
    int rows = 0;
    for (int section = 0; section < table.numberOfSections(); ++section)
        for (int row = 0; row < table.numberOfRows(section); ++row)
            rows += table.rectForRow({ section, row }).size.height > 0;
    return rows;
}

bool ScreenTour::isFailureLine(std::string_view line)
{
    // "Request failed: forbidden (403)" is a refused status's description;
    // the services log "<what> failed: <why>" for any request that failed.
    return line.find("Request failed") != std::string_view::npos || line.find(" failed: ") != std::string_view::npos;
}

// Looks at the view and each of its superviews, as a hidden parent hides its children. Each alpha
// is tested on its own, not multiplied. The position is not looked at: a view scrolled out of the
// window still counts as shown, which is why listsWithoutRows() compares frames as well.
bool ScreenTour::isShown(const ui::View& view)
{
    for (const ui::View* v = &view; v; v = v->superview())
        if (v->isHidden() || v->alpha() <= 0.01)
            return false;
    return view.window() != nullptr;
}

// Busy is any one of three signs: the network indicator, a shown spinner that animates, or a shown
// view with "WaitingView" in its class name. A spinner that turns inside a hidden view does not
// hold up the tour. Without a window nothing is busy.
bool ScreenTour::isBusy()
{
    auto& application = ui::Application::shared();
    if (application.isNetworkActivityIndicatorVisible())
        return true;
    auto window = application.keyWindow();
    if (!window)
        return false;
    for (auto& spinner : uitest::findAllOfClass<ui::ActivityIndicatorView>(window))
        if (spinner->isAnimating() && isShown(*spinner))
            return true;
    return shownViewOfClass(window, "WaitingView") != nullptr;
}

// Makes the visible screen leave and come back by putting an empty controller over it for a
// moment, then triggers pull-to-refresh on its shown scroll views that offer it. The short runs of
// the main loop let each change take effect before the next one.
void ScreenTour::refresh()
{
    auto window = ui::Application::shared().keyWindow();
    auto top = window ? uitest::visibleViewController(*window) : nullptr;
    if (!top)
        return;
    auto cover = std::make_shared<ui::ViewController>();
    if (auto* navigation = top->navigationController()) {
        navigation->pushViewController(cover, false);
        ns::RunLoop::main().runFor(0.05);
        navigation->popViewController(false);
    } else {
        top->presentViewController(cover, false);
        ns::RunLoop::main().runFor(0.05);
        top->dismissViewController(false);
    }
    // A display draws a frame as the screen comes back; what the screen
    // drew once then (a chart cleared on leaving) is not drawn again.
    uitest::render(*window);
    ns::RunLoop::main().runFor(0.05);
    for (auto& scroll : uitest::findAllOfClass<ui::ScrollView>(top->view()))
        if (auto strip = ui::PullToRefreshView::pullToRefreshView(*scroll);
            strip && strip->showsPullToRefresh() && isShown(*scroll))
            ui::PullToRefreshView::triggerPullToRefresh(*scroll);
}

std::optional<double> ScreenTour::waitForLoad(const std::function<bool()>& ready, double timeout)
{
    // Idle first: a screen still on its way in (its transition is in flight)
    // has not started its loads yet.
    double start = ns::Clock::current().monotonic();
    // The order matters: ready is asked only once the main loop is idle and nothing is busy.
    // record() relies on this, as its ready function notes that the screen has loaded.
    auto loaded = [&] { return ns::InFlight::mainLoopIdle() && !isBusy() && (!ready || ready()); };
    if (!ns::RunLoop::main().runUntil(loaded, timeout))
        return std::nullopt;
    // Counted from this call, not from beginLoad(); record() works out an entry's load time from
    // m_loadStart instead.
    return ns::Clock::current().monotonic() - start;
}

std::optional<double> ScreenTour::waitForLoad(double timeout)
{
    return waitForLoad({}, timeout);
}

// ---- The tour ---------------------------------------------------------------

bool ScreenTour::run(ns::ErrorOut error)
{
    std::error_code ec;
    if (!m_directory.empty())
        std::filesystem::create_directories(m_directory, ec);
    m_entries.clear();
    m_shots = 0;
    m_ended = false;
    m_forUsers.clear();
    m_log = std::make_unique<ns::LogCapture>(ns::LogCapture::Mode::PassOn);
    m_loadStart = ns::Clock::current().monotonic();
    if (!window()) {
        ns::setError(error, ns::Error("ScreenTour", 1, { { ns::Error::kDescriptionKey, "the application shows no window" } }));
        return false;
    }
    if (!m_directory.empty())
        m_pages = std::make_unique<PageMakingWatch>();
    // No named parts means all of them. A share such as "registered:2/4" also turns on the
    // registered walk, which then picks its screens through walksRegistered().
    auto walks = [this](const std::string& part) {
        return m_options.only.empty() || std::any_of(m_options.only.begin(), m_options.only.end(), [&](auto& named) {
            return named == part || (part == kRegisteredPart && registeredShare(named));
        });
    };
    // Each part is either not asked for or walked, and the first false ends the chain. The
    // registered walk goes before the logged-in one because it fills m_forUsers, the list
    // tourRegisteredForUsers() goes through.
    bool written = shoot("first-screen", "the start", {}, error) && (!walks("tabs") || tourTabs(error))
        && (!walks("quotes") || tourQuotes(error)) && (!walks("news") || tourNews(error))
        && (!walks("live-flash")
            || tourFrom("MainView", "live-flash", { "直播", "快讯", "快讯直播", "24小时直播" }, error))
        && (!walks("calendar") || tourFrom("", "calendar", { "财经日历", "日历" }, error))
        && (!walks("me-tab") || tourTab("me-tab", "我", error))
        && (!m_options.registered || !walks("registered") || tourRegistered(error))
        && (!m_options.loggedIn || !walks("logged-in") || LoggedInTour(*this).run(error));
    // A walk stopped at its end has walked.
    written = written || m_ended;
    m_pages.reset();
    m_log.reset();
    if (m_directory.empty())
        return written;
    std::string index = "# screen\tfile\tload time\tway in\n";
    for (auto& entry : m_entries)
        index += entry.line() + "\n";
    // A walk that failed writes no index, and its error stays as it was set; one stopped at its
    // end time still gets the index of the screens taken so far.
    return written && ns::Files::writeAtomically(m_directory / kIndexFile, index, error);
}

// These are the names run() asks walks() about, so a new part has to be added in both places.
// isPart() accepts the shares of the registered screens on top of them.
const std::vector<std::string>& ScreenTour::parts()
{
    static const std::vector<std::string> names { "tabs", "quotes", "news", "live-flash", "calendar", "me-tab",
        std::string(kRegisteredPart), "logged-in" };
    return names;
}

bool ScreenTour::isPart(std::string_view name)
{
    return std::find(parts().begin(), parts().end(), name) != parts().end() || registeredShare(name);
}

// With "registered:2/4" the indexes 1, 5, 9 and so on are walked. Each index falls into exactly
// one of the N shares, so N runs with K from 1 to N cover the registry without overlap. Several
// named shares add up.
bool ScreenTour::walksRegistered(std::size_t index) const
{
    return m_options.only.empty() || std::any_of(m_options.only.begin(), m_options.only.end(), [&](auto& named) {
        auto share = registeredShare(named);
        return named == kRegisteredPart || (share && index % share->shares == share->share);
    });
}

// Called just before the tap or opening that starts a load, so that the way back to the root and
// the load of a start screen are not counted in the screen's time.
void ScreenTour::beginLoad()
{
    m_loadStart = ns::Clock::current().monotonic();
    if (m_pages)
        m_pages->reset();
}

// The log is cleared here and not in beginLoad(), so a failure logged between two steps, on the
// way back to the root for instance, counts for the screen that comes next.
void ScreenTour::endStep()
{
    if (m_log)
        m_log->clear();
    beginLoad();
}

bool ScreenTour::shoot(const std::string& screen, const std::string& wayIn, const Ready& ready, ns::ErrorOut error)
{
    return record(screen, wayIn, ready, {}, error);
}

// Draws the screen as it stands and keeps the reason in its entry. True means that the failure was
// recorded and the walk may go on; passed() is what turns false.
bool ScreenTour::fail(const std::string& screen, const std::string& wayIn, std::string why, ns::ErrorOut error)
{
    // The index keeps a line a screen, its fields between tabs.
    std::replace(why.begin(), why.end(), '\t', ' ');
    std::replace(why.begin(), why.end(), '\n', ' ');
    return record(screen, wayIn, {}, std::move(why), error);
}

bool ScreenTour::record(
    const std::string& screen, const std::string& wayIn, const Ready& ready, std::string failure, ns::ErrorOut error)
{
    // Past its end the walk takes no more screens: false ends it, as a
    // failed step would, with no error.
    if (m_options.endsAt > 0 && ns::Clock::current().monotonic() >= m_options.endsAt)
        m_ended = true;
    if (m_ended)
        return false;
    Entry entry;
    entry.screen = screen;
    entry.wayIn = wayIn;
    // Loaded, then its lists fill: until both, or the time-out. A screen
    // that loaded but shows no rows by then is drawn and judged as it is.
    bool loaded = false;
    // Reaching the line that sets loaded means the screen is idle and its own ready function
    // agrees; lists still without rows then keep only the wait going, unless the screen is named
    // in emptyByDesign().
    auto withContent = [&] {
        if (ready && !ready())
            return false;
        loaded = true;
        return emptyByDesign().contains(screen) || listsWithoutRows().empty();
    };
    // The wait runs first, so loaded is up to date when it is read. With a time-out of 10 s, a
    // screen that loads at 2 s but whose list stays empty waits the full 10 s and is Shown with
    // about 10 s; one that never gets ready is TimedOut.
    bool shown = waitForLoad(withContent, m_timeout) || loaded;
    entry.outcome = shown ? Entry::Outcome::Shown : Entry::Outcome::TimedOut;
    entry.loadSeconds = shown ? ns::Clock::current().monotonic() - m_loadStart : m_timeout;
    // Has to come before endStep(), which clears the log lines this reads and the page counts
    // summary() reads.
    entry.empty = whatShowsNoContent(screen);
    entry.failure = std::move(failure);
    if (m_pages)
        entry.pages = m_pages->summary();
    if (!m_directory.empty()) {
        // The number rises only with a drawing, so skipped steps leave no gap: the third shot, of
        // "news-list", becomes "03-news-list.png".
        entry.file = ns::format("%02d-%@.png", ++m_shots, screen);
        if (!uitest::writePNG(*window(), (m_directory / entry.file).string(), 0, error))
            return false;
        std::printf("%s\n", entry.line().c_str());
        if (!entry.pages.empty())
            std::printf("%s: %s\n", screen.c_str(), entry.pages.c_str());
    }
    m_entries.push_back(std::move(entry));
    // The hook runs after the entry is stored and before endStep(), so it still finds the log of
    // this step. Its false ends the walk, but the step is closed all the same.
    bool walked = !m_afterShot || m_afterShot(m_entries.back(), ready, error);
    endStep();
    return walked;
}

std::vector<std::string> ScreenTour::listsWithoutRows() const
{
    std::vector<std::string> lists;
    auto w = window();
    auto root = visibleView();
    if (!w || !root)
        return lists;
    for (auto& table : uitest::findAllOfClass<ui::TableView>(root)) {
        ui::Point origin = table->convertPointToWindow(table->bounds().origin);
        // A list on a page that is scrolled out of sight is not judged: in a window 320 wide, a
        // table at x = 640 has no part inside.
        bool inWindow = !ui::Rect { origin, table->bounds().size }.intersection(w->bounds()).isEmpty();
        if (isShown(*table) && inWindow && shownRows(*table) == 0)
            lists.push_back(table->identifier().empty() ? className(*table) : table->identifier());
    }
    return lists;
}

// Gathers the reasons why a screen counts as empty, joined by "; ", or gives an empty string.
// Being empty by design excuses only lists without rows: failures in the log still count for those
// screens.
std::string ScreenTour::whatShowsNoContent(const std::string& screen) const
{
    std::vector<std::string> what;
    if (!emptyByDesign().contains(screen))
        for (const auto& list : listsWithoutRows())
            what.push_back("the list " + list + " shows no rows");
    // Only screens that tourRegistered() put off for the logged-in walk are in m_forUsers, so a
    // login that shows in place of one of them now means that being logged in did not help.
    if (std::find(m_forUsers.begin(), m_forUsers.end(), screen) != m_forUsers.end() && visible()
        && className(*visible()) == kLoginScreen)
        what.push_back("the login shows in its place, logged in");
    if (m_log)
        for (const auto& line : m_log->lines())
            if (isFailureLine(line))
                what.push_back("the log: " + line);
    std::string text = ns::join(what, "; ");
    // The index keeps a line a screen, its fields between tabs.
    std::replace(text.begin(), text.end(), '\t', ' ');
    return text;
}

// Notes a step that could not be taken. It draws nothing and sets neither failure nor empty, so
// passed() is not affected, and the callers go on with the next step.
void ScreenTour::skip(const std::string& screen, const std::string& wayIn, std::string why)
{
    Entry entry;
    entry.screen = screen;
    entry.wayIn = wayIn;
    entry.outcome = Entry::Outcome::Skipped;
    entry.note = std::move(why);
    if (!m_directory.empty())
        std::printf("%s\n", entry.line().c_str());
    m_entries.push_back(std::move(entry));
    endStep();
}

// Tabs are numbered from 1 in the index, so item 0 becomes "tab-1". An item that cannot be tapped
// is skipped and the others are still taken.
bool ScreenTour::tourTabs(ns::ErrorOut error)
{
    backToRoot();
    auto bar = uitest::findByClass<ui::TabBar>(window());
    if (!bar) {
        skip("tabs", "the tab bar", "the first screen has no tab bar yet");
        return true;
    }
    for (std::size_t i = 0; i < bar->items().size(); ++i) {
        std::string wayIn = "tab " + bar->items()[i].title;
        beginLoad();
        if (!selectTab(i)) {
            skip(ns::format("tab-%d", static_cast<int>(i + 1)), wayIn, "its tab bar item cannot be tapped");
            continue;
        }
        if (!shoot(ns::format("tab-%d", static_cast<int>(i + 1)), wayIn, {}, error))
            return false;
    }
    return true;
}

// Goes from the list to a quote and on to its K-line. Where one stage cannot be reached, the later
// ones are skipped with the same reason, so that they still have their lines in the index.
bool ScreenTour::tourQuotes(ns::ErrorOut error)
{
    static const std::string kList = "tab 行情";
    static const std::string kDetail = kList + " → a quote";
    static const std::string kKLine = kDetail + " → 日K";
    backToRoot();
    // Without a tab bar, the first screen may be the list itself.
    std::optional<std::size_t> tab = tabTitled("行情");
    beginLoad();
    if (tab)
        selectTab(*tab);
    std::optional<std::string> missing;
    if (!tab && uitest::findByClass<ui::TabBar>(window()))
        missing = "no tab titled \"行情\" yet";
    if (missing) {
        skip("quote-list", kList, *missing);
        skip("quote-time-share", kDetail, *missing);
        skip("quote-k-line", kKLine, *missing);
        return true;
    }
    // The list is drawn once its rows are there, or as it is at the time-out.
    if (!shoot(
            "quote-list", kList, [this] { return shownTableWithRows() != nullptr; }, error))
        return false;
    auto table = shownTableWithRows();
    if (!table) {
        skip("quote-time-share", kDetail, "no quote in the list to open");
        skip("quote-k-line", kKLine, "no quote in the list to open");
        return true;
    }
    beginLoad();
    bool opened = opensScreen([&] {
        auto cells = table->visibleCells();
        return !cells.empty() && tapShownPart(*cells.front());
    });
    if (!opened) {
        skip("quote-time-share", kDetail, "tapping a quote opens no detail screen yet");
        skip("quote-k-line", kKLine, "tapping a quote opens no detail screen yet");
        return true;
    }
    // The detail screen opens on its time-share page; until it has the
    // chart, the screen is drawn as it is.
    auto timeShare = [this] { return shownViewOfClass(visibleView(), "TimeQuartzView") != nullptr; };
    // Lets the detail screen build its views before looking for the chart. m_loadStart is left
    // alone, so this wait is part of the load time recorded below.
    waitForLoad(m_timeout);
    // Asks only whether the chart exists, shown or not; if it does, shoot() gets timeShare and
    // waits until it is shown as well.
    if (!uitest::findAll(visibleView(), [](const ui::View& v) { return className(v).find("TimeQuartzView") != std::string::npos; })
             .empty()) {
        if (!shoot("quote-time-share", kDetail, timeShare, error))
            return false;
    } else {
        if (!shoot("quote-detail", kDetail, {}, error))
            return false;
        skip("quote-time-share", kDetail, "the detail screen has no time-share chart yet");
    }
    beginLoad();
    if (!tapText({ "日K", "日线", "K线" })) {
        skip("quote-k-line", kKLine, "the detail screen has no K-line button yet");
        return true;
    }
    return shoot(
        "quote-k-line", kKLine, [this] { return shownViewOfClass(visibleView(), "KLineQuartzView") != nullptr; },
        error);
}

// True means that the tab was selected. The wait for rows may run out without changing the result,
// so a caller has to check for a table itself.
bool ScreenTour::showQuoteList()
{
    backToRoot();
    std::optional<std::size_t> tab = tabTitled("行情");
    if (!tab || !selectTab(*tab))
        return false;
    waitForLoad([this] { return shownTableWithRows() != nullptr; }, m_timeout);
    return true;
}

bool ScreenTour::tourNews(ns::ErrorOut error)
{
    const std::string wayIn = "首页 → 新闻 → an article";
    if (!tourFrom("", "news-list", { "新闻", "资讯", "财经资讯", "要闻" }, error))
        return false;
    // tourFrom() returns true only after an entry was added, by skip() or by record(), so back()
    // has something to return.
    if (m_entries.back().outcome == Entry::Outcome::Skipped) {
        skip("news-article", wayIn, "no news list to open an article from");
        return true;
    }
    // Null if the list was drawn at its time-out without rows; the article is then skipped instead
    // of opened.
    auto table = shownTableWithRows();
    beginLoad();
    bool opened = table && opensScreen([&] {
        auto cells = table->visibleCells();
        return !cells.empty() && tapShownPart(*cells.front());
    });
    if (!opened) {
        skip("news-article", wayIn, "tapping a news item opens no article yet");
        return true;
    }
    return shoot("news-article", wayIn, {}, error);
}

// Starts from the first tab, or from a registered screen if start is named, and taps the first of
// the texts that works; the index names only the first text. The target is ready when it shows a
// table with rows, so one that never does is recorded as timed out.
bool ScreenTour::tourFrom(
    const std::string& start, const std::string& screen, const std::vector<std::string>& texts, ns::ErrorOut error)
{
    backToRoot();
    std::string wayIn = (start.empty() ? std::string("首页") : "--screen " + start) + " → " + texts.front();
    if (start.empty())
        selectTab(0);
    else if (!openRegisteredScreen(start)) {
        skip(screen, wayIn, "no screen " + start + " to start from");
        return true;
    }
    // The start screen has to be loaded before its texts can be found, and beginLoad() comes after
    // that so its load is not charged to the target.
    waitForLoad(m_timeout);
    beginLoad();
    if (!opensScreen([&] { return tapText(texts); })) {
        skip(screen, wayIn, "no way to it from " + (start.empty() ? std::string("the first tab") : start) + " yet");
        return true;
    }
    return shoot(
        screen, wayIn, [this] { return shownTableWithRows() != nullptr; }, error);
}

bool ScreenTour::tourTab(const std::string& screen, const std::string& title, ns::ErrorOut error)
{
    backToRoot();
    auto tab = tabTitled(title);
    beginLoad();
    if (!tab || !selectTab(*tab)) {
        skip(screen, "tab " + title, "no tab titled \"" + title + "\" yet");
        return true;
    }
    return shoot(screen, "tab " + title, {}, error);
}

// Every registered screen, opened as --screen opens it; the index names the
// taps that lead there too. Those that show a guest the login are left for
// the logged-in walk.
bool ScreenTour::tourRegistered(ns::ErrorOut error)
{
    const auto& entries = ScreenRegistry::shared().entries();
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const ScreenRegistry::Entry& entry = entries[index];
        // The index counts the whole registry, including screens another share takes, so the
        // shares stay apart.
        if (!walksRegistered(index))
            continue;
        backToRoot();
        std::string wayIn = "--screen " + entry.name + "; " + entry.wayIn;
        beginLoad();
        if (!openRegisteredScreen(entry.name)) {
            skip(entry.name, wayIn, "it cannot be made here");
            continue;
        }
        // No entry is added now; tourRegisteredForUsers() adds it later. The login screen itself
        // is left out of the test, or it would be put off as well. Without the logged-in walk, the
        // login is drawn in the screen's place.
        if (m_options.loggedIn && entry.name != kLoginScreen && visible() && className(*visible()) == kLoginScreen) {
            m_forUsers.push_back(entry.name);
            continue;
        }
        if (!shoot(entry.name, wayIn, {}, error))
            return false;
    }
    backToRoot();
    return true;
}

// Takes the screens tourRegistered() put off. It does not log in itself: if the login still shows,
// whatShowsNoContent() marks the entry as empty.
bool ScreenTour::tourRegisteredForUsers(ns::ErrorOut error)
{
    for (const std::string& name : m_forUsers) {
        backToRoot();
        const ScreenRegistry::Entry* entry = ScreenRegistry::shared().find(name);
        std::string wayIn = "--screen " + name + ", logged in; " + (entry ? entry->wayIn : std::string());
        beginLoad();
        if (!openRegisteredScreen(name)) {
            skip(name, wayIn, "it cannot be made here");
            continue;
        }
        if (!shoot(name, wayIn, {}, error))
            return false;
    }
    backToRoot();
    return true;
}

// Needs a navigation controller at the window's root; without one, or with a name the registry
// does not know or cannot make, it returns false and opens nothing. Neither way in is animated,
// and tourRegistered() asks for visible() right afterwards.
bool ScreenTour::openRegisteredScreen(const std::string& name)
{
    auto window = ui::Application::shared().keyWindow();
    auto navigation =
        window ? std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController()) : nullptr;
    if (!navigation || !ScreenRegistry::shared().find(name))
        return false;
    auto screen = ScreenRegistry::shared().make(name);
    if (!screen)
        return false;
    // A screen with an orientation of its own (the K-line game) is
    // presented, which turns the window; the others are pushed.
    if (dynamic_cast<ui::PresentationOrientation*>(screen.get()))
        navigation->presentViewController(screen, false);
    else
        navigation->pushViewController(screen, false);
    return true;
}

// ---- Navigation -------------------------------------------------------------

std::shared_ptr<ui::Window> ScreenTour::window() const
{
    return ui::Application::shared().keyWindow();
}

std::shared_ptr<ui::ViewController> ScreenTour::visible() const
{
    auto w = window();
    return w ? uitest::visibleViewController(*w) : nullptr;
}

std::shared_ptr<ui::View> ScreenTour::visibleView() const
{
    auto controller = visible();
    return controller ? controller->view() : nullptr;
}

// Presented screens go first, then each navigation stack in the window is popped, and last the
// root's own. The selected tab is not changed, so callers that need a certain tab select it
// afterwards.
void ScreenTour::backToRoot()
{
    auto w = window();
    if (!w)
        return;
    // The bound ends the loop even if a dismissed screen stays visible.
    for (int guard = 0; guard < 8; ++guard) {
        auto top = visible();
        if (!top || !top->presentingViewController())
            break;
        top->presentingViewController()->dismissViewController(false);
    }
    for (auto& navigation : uitest::findAll(w, [](const ui::View& v) {
             return dynamic_cast<ui::NavigationController*>(v.viewController()) != nullptr;
         }))
        static_cast<ui::NavigationController*>(navigation->viewController())->popToRootViewController(false);
    if (auto root = std::dynamic_pointer_cast<ui::NavigationController>(w->rootViewController()))
        root->popToRootViewController(false);
    ns::RunLoop::main().runUntil(ns::InFlight::mainLoopIdle, m_timeout);
}

// Taps the middle of the item as a finger would, and returns whether the bar now has it selected;
// a tab that was selected already counts too. A missing or hidden bar, or an index past its end,
// gives false without a tap.
bool ScreenTour::selectTab(std::size_t index)
{
    auto bar = uitest::findByClass<ui::TabBar>(window());
    if (!bar || index >= bar->items().size() || !isShown(*bar))
        return false;
    bar->layoutIfNeeded();
    uitest::tap(*window(), bar->convertPointToWindow(bar->itemFrame(index).mid()));
    return bar->selectedIndex() == index;
}

std::optional<std::size_t> ScreenTour::tabTitled(const std::string& title) const
{
    auto bar = uitest::findByClass<ui::TabBar>(window());
    if (!bar)
        return std::nullopt;
    for (std::size_t i = 0; i < bar->items().size(); ++i)
        if (bar->items()[i].title == title)
            return i;
    return std::nullopt;
}

// The texts are alternatives in order of preference. If the view found for one is hidden or takes
// no tap, the next text is tried.
bool ScreenTour::tapText(const std::vector<std::string>& texts)
{
    auto root = visibleView();
    for (const auto& text : texts)
        if (auto view = uitest::findByText(root, text); view && isShown(*view) && uitest::tap(*view))
            return true;
    return false;
}

bool ScreenTour::tapShownPart(const ui::View& view)
{
    // A row may be wider than the window (a list on a sideways pager): tap
    // the middle of the part on screen.
    auto w = window();
    ui::Point origin = view.convertPointToWindow(view.bounds().origin);
    // A row at x = 0 and 960 wide has its middle at 480, outside a window 320 wide; the part on
    // screen has its middle at 160.
    ui::Rect shown = ui::Rect { origin, view.bounds().size }.intersection(w->bounds());
    if (shown.isEmpty())
        return false;
    ui::Point p = shown.mid();
    // Climbs from the view that would get the touch up to the row. If something else covers the
    // point, the row is never met and no tap is sent.
    for (auto* v = w->hitTest(p).get(); v; v = v->superview())
        if (v == &view) {
            uitest::tap(*w, p);
            return true;
        }
    return false;
}

// A screen counts as opened only if another controller becomes visible within 1 s; a change inside
// the same screen does not. Holding the old controller in before keeps its address from being used
// again by the new one.
bool ScreenTour::opensScreen(const std::function<bool()>& tap)
{
    auto before = visible();
    if (!tap())
        return false;
    ns::RunLoop::main().runUntil([&] { return visible() != before; }, 1.0);
    return visible() != before;
}

std::shared_ptr<ui::TableView> ScreenTour::shownTableWithRows() const
{
    for (auto& table : uitest::findAllOfClass<ui::TableView>(visibleView()))
        if (isShown(*table) && shownRows(*table) > 0)
            return table;
    return nullptr;
}
