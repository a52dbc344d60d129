// The brenmoor program against the simulator, headless: the tour writes a
// PNG per screen it reaches and an index, the snapshot writes the first
// screen without loading the window library, and a missing display or a bad
// flag is one clear line; a home it cannot use is refused, odd files in one
// it can are survived, and SIGTERM or SIGINT ends it while it starts. A hostile
// article the simulator serves is made while the main loop turns.
#include "platform/foundation/AddressSanitizer.h"
#include "tests/support/HostileArticle.h"
#include "tests/tools/brenmoor/ProgramHarness.h"

#include "AFLib/libs/sqldb/SqlDatabase.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Text.h"
#include "shell/AppViewController.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>

namespace {

// The line a tour that opened an article prints on how its page was made,
// or "" when it printed none.
constexpr const char* kArticleMade = "news-article: a web page was made while the main loop's 0.1 s timer fired ";
std::string articleMadeLine(const std::string& output)
{
    auto line = output.find(kArticleMade);
    return line == std::string::npos ? std::string() : output.substr(line, output.find('\n', line) - line);
}

bool isPNG(const std::filesystem::path& path)
{
    auto bytes = ns::Files::read(path);
    return bytes && bytes->size() > 8 && bytes->compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

// Its signature and, at the end, the closing chunk.
bool isWholePNG(const std::filesystem::path& path)
{
    static constexpr std::string_view kEnd { "IEND\xae\x42\x60\x82", 8 };
    auto bytes = ns::Files::read(path);
    return isPNG(path) && bytes->size() > 8 + kEnd.size()
        && bytes->compare(bytes->size() - kEnd.size(), kEnd.size(), kEnd) == 0;
}

std::vector<std::vector<std::string>> indexRows(const std::filesystem::path& file)
{
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            rows.push_back(ns::split(line, "\t"));
    return rows;
}

}  // namespace

TEST(Brenmoor, HeadlessTourWritesAPNGPerScreenAndAnIndex)
{
    ProgramHarness harness;
    ASSERT_TRUE(harness.startSimulator());
    auto tourDirectory = harness.directory() / "tour";
    // The K-line game's two-minute round is the full tour's only.
    auto brenmoor =
        harness.startBrenmoor({ "--headless", "--tour", tourDirectory.string(), "--timeout", "5", "--no-game-round" });
    ASSERT_TRUE(brenmoor);
    auto status = brenmoor->wait(240);
    ASSERT_TRUE(status) << "the tour did not end";
    ASSERT_EQ(*status, 0) << brenmoor->output();

    auto rows = indexRows(tourDirectory / "index.txt");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front()[0], "first-screen");
    int shown = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0]);
        ASSERT_EQ(row.size(), 4u);
        EXPECT_FALSE(row[3].empty()) << "the way in";
        // Every step is walked: a skipped one says what broke.
        EXPECT_NE(row[1], "-") << row[2];
        if (row[1] == "-")
            continue;
        ++shown;
        EXPECT_TRUE(isPNG(tourDirectory / row[1]));
        EXPECT_TRUE(row[2].ends_with(" s")) << row[2];
        // The program prints what it wrote.
        EXPECT_NE(brenmoor->output().find(row[1]), std::string::npos);
    }
    EXPECT_GE(shown, 1);
    // The tour also visits the screens no tap leads to.
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const auto& row) {
        return row[0] == "MainView" && row[1] != "-" && row[3].starts_with("--screen MainView");
    }));
    // Logged in with the simulator's account: the live-call page from both
    // roads, a booking typed and sent, a warning fired, a position opened
    // and closed with the demo trading account, a game round started, and
    // after the logout 账号 opens the login.
    for (const char* screen : { "me-tab-logged-in", "quote-list-live-calls", "home-live-calls", "kaihu-booking-sent",
             "price-warnings-fired", "trade-products", "trade-opened", "trade-closed", "kline-game-playing",
             "account-after-logout" })
        EXPECT_TRUE(
            std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row[0] == screen && row[1] != "-"; }))
            << screen << " was not drawn";
    // The games show a guest the login: the tour takes them logged in.
    for (const char* game : { "M2005MainView", "M2001MainView", "M2001RankingView", "M2001PersonalView",
             "M2001EditingCommentView", "M2002MainView" })
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
            [&](const auto& row) {
                return row[0] == game && row[1] != "-"
                    && row[3].starts_with(std::string("--screen ") + game + ", logged in;");
            }))
            << game << " was not taken logged in";
    // The simulator had a route for every request of the tour.
    std::string simulator = harness.stopSimulator();
    EXPECT_NE(simulator.find("quotes sent: "), std::string::npos) << simulator;
    EXPECT_EQ(simulator.find("unserved: "), std::string::npos) << simulator;
}

TEST(Brenmoor, ARefusedBookingFailsTheTourAndItsExit)
{
    // The server takes no more bookings: the one the tour sends from the
    // 开户 tab comes back refused, which a person would see.
    ProgramHarness harness;
    ASSERT_TRUE(harness.startSimulator({ "--refuse-bookings" }));
    auto tourDirectory = harness.directory() / "tour";
    auto brenmoor = harness.startBrenmoor(
        { "--headless", "--tour", tourDirectory.string(), "--only", "logged-in", "--timeout", "5", "--no-game-round" });
    ASSERT_TRUE(brenmoor);
    auto status = brenmoor->wait(240);
    ASSERT_TRUE(status) << "the tour did not end";
    EXPECT_EQ(*status, 1) << brenmoor->output();
    EXPECT_NE(brenmoor->output().find("kaihu-booking-sent"), std::string::npos) << brenmoor->output();

    auto rows = indexRows(tourDirectory / "index.txt");
    auto row = [&](const std::string& screen) {
        auto found = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r[0] == screen; });
        return found == rows.end() ? std::vector<std::string>() : *found;
    };
    // The form was typed into and shown; its answer is the failed step.
    auto typed = row("kaihu-booking-typed");
    ASSERT_EQ(typed.size(), 4u);
    EXPECT_TRUE(typed[2].ends_with(" s")) << typed[2];
    auto sent = row("kaihu-booking-sent");
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_TRUE(isPNG(tourDirectory / sent[1])) << sent[1];
    EXPECT_TRUE(sent[2].starts_with("FAILED after ")) << sent[2];
    EXPECT_NE(sent[2].find("the booking was not taken: "), std::string::npos) << sent[2];
    EXPECT_NE(sent[2].find("预约未提交"), std::string::npos) << sent[2];
}

TEST(Brenmoor, ScreensAreListedAndOneOpensByName)
{
    ProgramHarness harness;
    auto list = harness.startBrenmoor({ "--screens" });
    ASSERT_TRUE(list);
    auto status = list->wait(30);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    EXPECT_NE(list->output().find("MainView"), std::string::npos) << list->output();
    EXPECT_NE(list->output().find("QVEtf"), std::string::npos);

    ASSERT_TRUE(harness.startSimulator());
    auto png = harness.directory() / "menu.png";
    auto menu = harness.startBrenmoor({ "--screen", "MainView", "--snapshot", png.string() });
    ASSERT_TRUE(menu);
    status = menu->wait(60);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << menu->output();
    EXPECT_TRUE(isPNG(png));

    auto unknown = harness.startBrenmoor({ "--screen", "NoSuchView", "--snapshot", png.string() });
    ASSERT_TRUE(unknown);
    status = unknown->wait(30);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 2);
    EXPECT_NE(unknown->output().find("no screen named \"NoSuchView\""), std::string::npos) << unknown->output();
}

TEST(Brenmoor, SnapshotWritesTheFirstScreen)
{
    // The start-up benchmark reads the processor time at the byte on
    // BRENMOOR_FIRST_FRAME_FD: it comes once the PNG is whole.
    ProgramHarness harness;
    ASSERT_TRUE(harness.startSimulator());
    auto png = harness.directory() / "first.png";
    int signal[2];
    ASSERT_EQ(pipe2(signal, O_CLOEXEC), 0);
    ChildProcess::Options options;
    options.passFd = signal[1];
    options.environment["BRENMOOR_FIRST_FRAME_FD"] = "3";
    auto brenmoor = harness.startBrenmoor({ "--snapshot", png.string(), "--device", "phone-480" }, options);
    close(signal[1]);
    ASSERT_TRUE(brenmoor);
    pollfd written { signal[0], POLLIN, 0 };
    char byte = 0;
    const bool signalled = poll(&written, 1, 60000) == 1 && read(signal[0], &byte, 1) == 1;
    const bool wholeThen = isWholePNG(png);
    close(signal[0]);
    auto status = brenmoor->wait(60);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << brenmoor->output();
    EXPECT_TRUE(signalled);
    EXPECT_TRUE(wholeThen);
}

TEST(Brenmoor, AHeadlessRunLoadsNoWindowLibrary)
{
    // SDL2 brings some forty libraries: the program loads it when a window
    // opens, so neither its needs nor a headless run may load it. The
    // dynamic loader lists every library it loads, linked or loaded later.
    ProgramHarness harness;
    ASSERT_TRUE(harness.startSimulator());
    auto png = harness.directory() / "first.png";
    ChildProcess::Options options;
    options.environment["LD_DEBUG"] = "files";
    options.environment["LD_DEBUG_OUTPUT"] = (harness.directory() / "loader").string();
    auto brenmoor = harness.startBrenmoor({ "--headless", "--snapshot", png.string() }, options);
    ASSERT_TRUE(brenmoor);
    auto status = brenmoor->wait(60);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << brenmoor->output();
    EXPECT_TRUE(isPNG(png));
    auto loaded = ns::Files::read(harness.directory() / ("loader." + std::to_string(brenmoor->pid())));
    ASSERT_TRUE(loaded);
    // The list is the loader's: the drawing library is on it.
    EXPECT_NE(loaded->find("file=libcairo.so"), std::string::npos);
    EXPECT_EQ(loaded->find("file=libSDL2"), std::string::npos);
}

TEST(Brenmoor, AHostileArticleIsMadeWhileTheMainLoopTurnsThenShownOrFailed)
{
    ProgramHarness harness;
    auto article = harness.directory() / "hostile.html";
    ASSERT_TRUE(ns::Files::writeAtomically(article, testsupport::hostileArticle()));
    ASSERT_TRUE(harness.startSimulator({ "--article", article.string() }));
    auto tour = harness.directory() / "tour";
    // The first screen, the news list and an article from it.
    auto brenmoor =
        harness.startBrenmoor({ "--headless", "--tour", tour.string(), "--only", "news", "--timeout", "60" });
    ASSERT_TRUE(brenmoor);
    auto status = brenmoor->wait(180);
    ASSERT_TRUE(status) << "the tour did not end";
    std::string output = brenmoor->output();
    ASSERT_EQ(*status, 0) << output;

    // Made on the main loop, the page would hold the tour's 100 ms timer
    // back until it was made: it would fire once at most while the page was
    // being made. Turns are counted, not timed, so a loaded machine cannot
    // fail it.
    const std::string what = articleMadeLine(output);
    ASSERT_FALSE(what.empty()) << output;
    EXPECT_GE(ns::intValue(what.substr(std::string_view(kArticleMade).size())), 2) << what;
    // Then the page, or the failure message the web tabs show.
    EXPECT_TRUE(what.ends_with("it shows the page \"黄金走高本周国际黄金震荡…\"")
        || what.ends_with(std::string("it shows the failure message \"") + AppViewController::kNetworkFailure + "\""))
        << what;
    // The index has the article's shot.
    auto index = ns::Files::read(tour / "index.txt");
    ASSERT_TRUE(index);
    EXPECT_NE(index->find("news-article\t03-news-article.png\t"), std::string::npos) << *index;
}

TEST(Brenmoor, AnArticlePastThePageMakingBudgetIsGivenUpWithinItsMemory)
{
    // 46 KB the style and markup bounds do not price: a table 1,200
    // columns wide (its first row's spans) over 5,000 rows, a grid of 6
    // million cells (640 MB made, unbounded).
    ProgramHarness harness;
    auto article = harness.directory() / "grid.html";
    ASSERT_TRUE(ns::Files::writeAtomically(article,
        "<h2>黄金走高</h2><table><tr>" + testsupport::repeated("<td colspan=20>x", 60)
            + testsupport::repeated("<tr><td>x", 5000) + "</table>"));
    ASSERT_TRUE(harness.startSimulator({ "--article", article.string() }));
    auto tour = harness.directory() / "tour";
    auto brenmoor =
        harness.startBrenmoor({ "--headless", "--tour", tour.string(), "--only", "news", "--timeout", "30" });
    ASSERT_TRUE(brenmoor);
    // The app's peak resident memory, read until it ends.
    auto peakMB = [pid = brenmoor->pid()] {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with("VmHWM:"))
                return ns::intValue(line.substr(6)) / 1024;
        return 0;
    };
    int peak = 0;
    std::optional<int> status;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!(status = brenmoor->wait(0.02)) && std::chrono::steady_clock::now() < deadline)
        peak = std::max(peak, peakMB());
    ASSERT_TRUE(status) << "the tour did not end";
    std::string output = brenmoor->output();
    ASSERT_EQ(*status, 0) << output;
    const std::string what = articleMadeLine(output);
    ASSERT_FALSE(what.empty()) << output;
    EXPECT_TRUE(what.ends_with(std::string("it shows the failure message \"") + AppViewController::kNetworkFailure + "\""))
        << what;
    // The whole app, its start included, within the 300 MB a page may make
    // it grow by (the sanitizers' allocator keeps freed memory a while and
    // pads each block: their peak says nothing of the page's).
#if !BRENMOOR_ADDRESS_SANITIZER
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 300) << what;
#endif
}

TEST(Brenmoor, BadStartsSayWhyInOneLine)
{
    ProgramHarness harness;
    // A font set-up that knows no fonts.
    auto noFonts = harness.directory() / "fonts.conf";
    ASSERT_TRUE(ns::Files::writeAtomically(noFonts, "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n"));
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> unset;
        std::map<std::string, std::string> environment;
        int status;
        const char* says;
    } cases[] = {
        { "no display", {}, { "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER" }, {}, 3, "--headless" },
        { "a display that is not there", {}, { "WAYLAND_DISPLAY", "SDL_VIDEODRIVER" }, { { "DISPLAY", ":65000" } }, 3,
            "--headless" },
        { "missing font", { "--snapshot", "x.png" }, {}, { { "FONTCONFIG_FILE", noFonts.string() } }, 1,
            "is not installed" },
        { "unknown device", { "--device", "toaster", "--snapshot", "x.png" }, {}, {}, 2,
            "no device named \"toaster\"" },
        { "headless without a task", { "--headless" }, {}, {}, 2, "--headless needs" },
        { "a tour part that is not there", { "--tour", "t", "--only", "news,nose" }, {}, {}, 2,
            "the tour has no part \"nose\"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProcess::Options options;
        options.unsetEnvironment = c.unset;
        options.environment = c.environment;
        auto brenmoor = harness.startBrenmoor(c.arguments, options);
        ASSERT_TRUE(brenmoor);
        auto status = brenmoor->wait(30);
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, c.status);
        std::string output = brenmoor->output();
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        // One line, no crash (bad options add the usage).
        if (c.status != 2) {
            EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        }
    }
}

// Without the simulator: each start ends at once, its servers unreachable.
TEST(Brenmoor, AHomeItCannotUseIsRefusedAndOddFilesInOneAreSurvived)
{
    ProgramHarness harness;
    const std::filesystem::path base = harness.directory();
    // Twenty folders of 200 letters: past the system's path limit.
    std::filesystem::path tooLong = base / "long";
    for (int i = 0; i < 20; ++i)
        tooLong /= std::string(200, 'd');
    const std::filesystem::path fifoHome = base / "fifo", loopHome = base / "loop", journalHome = base / "journal";
    std::filesystem::create_directories(fifoHome / "Library" / "Preferences");
    ASSERT_EQ(mkfifo((fifoHome / "Library" / "Preferences" / "com.brenmoor.client.plist").c_str(), 0600), 0);
    std::filesystem::create_directories(loopHome / "Library");
    std::filesystem::create_directory_symlink("Caches", loopHome / "Library" / "Loop");
    std::filesystem::create_directory_symlink("Loop", loopHome / "Library" / "Caches");
    std::filesystem::create_directories(journalHome / "Documents");
    const std::filesystem::path database = journalHome / "Documents" / "QVAFV201.db";
    const auto watchList = [&database] {
        std::vector<std::string> rows;
        SqlDatabase kept(database.string());
        if (!kept.open())
            return rows;
        for (auto found = kept.executeQuery("SELECT excode, code FROM UserCustom"); found && found->next();)
            rows.push_back(
                found->stringForColumn("excode").value_or("") + " " + found->stringForColumn("code").value_or(""));
        return rows;
    };
    {
        // SQLite looks for a journal beside a database that is not empty.
        SqlDatabase made(database.string());
        ASSERT_TRUE(made.open());
        ASSERT_TRUE(made.executeUpdate("CREATE TABLE UserCustom (excode text, code text)"));
        ASSERT_TRUE(made.executeUpdate("INSERT INTO UserCustom VALUES ('SGE', 'Au99.99'), ('WH', 'AG')"));
    }
    ASSERT_EQ(mkfifo((journalHome / "Documents" / "QVAFV201.db-journal").c_str(), 0600), 0);
    for (const auto& home : { fifoHome, loopHome, journalHome })
        for (const auto& folder : { home, home / "Library", home / "Library" / "Preferences", home / "Documents" })
            chmod(folder.c_str(), 0700);
    struct Case {
        const char* name;
        std::filesystem::path home;
        const char* screen;  // the first screen's name when not the home's
        int status;
        const char* says;
    } cases[] = {
        { "a home past the path limit", tooLong, nullptr, 1, "leaves no room for the files kept in it" },
        { "a FIFO for the settings file", fifoHome, nullptr, 0, "Not a regular file" },
        { "a loop of links for the caches", loopHome, nullptr, 0, "Too many levels of symbolic links" },
        // The watch list reads the database as it opens.
        { "a FIFO for the database's journal", journalHome, "MarketSelfView", 0,
            "QVAFV201.db-journal is not a plain file" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProcess::Options options;
        options.environment["BRENMOOR_HOME"] = c.home.string();
        std::vector<std::string> arguments { "--snapshot", (base / "first.png").string(), "--timeout", "1" };
        if (c.screen)
            arguments.insert(arguments.end(), { "--screen", c.screen });
        auto brenmoor = harness.startBrenmoor(arguments, options);
        ASSERT_TRUE(brenmoor);
        auto status = brenmoor->wait(60);
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, c.status) << brenmoor->output();
        EXPECT_NE(brenmoor->output().find(c.says), std::string::npos) << brenmoor->output();
    }
    // Nothing was made for the home that was refused.
    EXPECT_FALSE(std::filesystem::exists(base / "long"));
    // Only the odd journal went aside: the watch list kept its rows.
    EXPECT_EQ(watchList(), (std::vector<std::string> { "SGE Au99.99", "WH AG" }));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(database).concat(".corrupt")));

    // A start that waits (here on its settings, a FIFO nobody writes into)
    // still ends on SIGTERM, and on SIGINT alike. It waits in the read once
    // this side opens the FIFO: the program is then well into its start.
    for (int signal : { SIGTERM, SIGINT }) {
        SCOPED_TRACE(strsignal(signal));
        const auto settings = base / ("settings-" + std::to_string(signal) + ".fifo");
        ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
        ChildProcess::Options options;
        options.environment["BRENMOOR_CONFIG"] = settings.string();
        options.interruptible = true;
        auto waiting = harness.startBrenmoor({ "--snapshot", (base / "first.png").string() }, options);
        ASSERT_TRUE(waiting);
        int writer = -1;
        for (int i = 0; i < 6000 && writer < 0 && waiting->isRunning(); ++i) {
            writer = open(settings.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GE(writer, 0) << "the program never opened its settings";
        ASSERT_EQ(kill(waiting->pid(), signal), 0);
        auto status = waiting->wait(10);
        close(writer);
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, 128 + signal) << waiting->output();
        EXPECT_NE(waiting->output().find("stopped by signal " + std::to_string(signal) + " while starting"),
            std::string::npos)
            << waiting->output();
    }
}
