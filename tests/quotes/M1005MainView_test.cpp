// The live news-flash screen against the fake live-flash web server (the
// signed history) and the fake live-flash UDP server, on a virtual clock;
// its rows as a table of cases, and a PNG of the screen.
#include "quotes/M1005MainView.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/SystemSound.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Testing.h"
#include "quotes/M1005Cell.h"
#include "quotes/M1005Constant.h"
#include "quotes/M1005Udp.h"
#include "shell/NewsArticlePage.h"
#include "shell/SharedActions.h"
#include "tests/fakes/FakeLiveFlashServer.h"
#include "tests/fakes/FakeLiveFlashWebServer.h"
#include "tests/quotes/ScreenTesting.h"
#include "tests/support/LoopbackUdpFeeds.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

using fakes::FakeLiveFlashServer;
using fakes::FakeLiveFlashWebServer;
using screentest::waitFor;
using Strings = std::vector<std::string>;

// Stands in for the article page. It shows nothing and only notes which column and news id it was
// opened with, so a test can compare the openings and their order.
class RecordingArticle : public ui::ViewController, public NewsArticlePage {
public:
    void isRemoteNotification() override { }
    void initDataWithNewsColumn(const std::string& column, const ns::Value& record) override
    {
        opened.push_back(column + " " + ns::stringForKey(record, "NewsID"));
    }
    // Static because the factory given to SharedActions makes a new page for each opening, while
    // the test needs one list across them. SetUp clears it, or openings of an earlier test would
    // still be in it.
    static inline Strings opened;
};

// Eight fixed digits and n padded with zeros to ten give 18 characters, the length an id needs to
// open its article: 100 becomes 202612120000000100.
std::string id18(int n) { return ns::format("20261212%010d", n); }

// The feed's notification of a live item.
ns::Notification live(ns::Value item)
{
    // Goes straight to the screen's handleEvent, past the socket, so a test using it has nothing
    // to wait for.
    ns::Notification n;
    n.name = M1005Udp::kNotification;
    n.userInfo = std::move(item);
    return n;
}

// Runs the screen between two fake servers: the web server supplies the history, the UDP server
// the live items. SetUp points the settings at them before a test shows the screen, and showScreen
// returns once both sources are connected. Settings and the feed manager outlive a test, so SetUp
// and TearDown both put them back.
class M1005MainViewTest : public screentest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        auto& settings = ns::Configuration::shared();
        testsupport::sendUdpFeedsTo({ "liveFlash.host" }, udp);
        settings.set("liveFlash.webHost", web.hostAndPort());
        forgetSettings();
        auto& defaults = ns::UserDefaults::standard();
        // "1" in Flage means sound on, which songButClick turns to "0". The number under MUSIC_KEY
        // is the sound the tests then expect to find played.
        defaults.setObject("1", "Flage");
        defaults.setObject("1005", "MUSIC_KEY");
        svc::SystemSound::clearPlayed();
        // Sixty items with 100 as the newest id, so the first page of 20 holds 100 to 81 and the
        // second 80 to 61.
        web.setItems(FakeLiveFlashWebServer::makeItems(100, 60));
        RecordingArticle::opened.clear();
    }

    void TearDown() override
    {
        // The manager is shared by the whole process and was built on this test's navigation, so
        // it must not be left for the next test.
        SharedActions::setManager(nullptr);
        screen.reset();
        M1005Udp::resetUdpManager();
        // A level switched off would keep the next test's live items away.
        forgetSettings();
        ScreenTest::TearDown();
    }

    // The levels the user hears and the clocks the history is signed with.
    static void forgetSettings()
    {
        // The keys are removed, not set to a value, so each test starts as if the user had never
        // chosen a level and no server time had been stored.
        auto& defaults = ns::UserDefaults::standard();
        for (const char* key : { "LIVE_REFRESH_LOW", "LIVE_REFRESH_MIDDLE", "LIVE_REFRESH_HIGH", "QV_SERVER_UNIXTIME",
                 "QV_LOCAL_UNIXTIME" })
            defaults.removeObjectForKey(key);
    }

    // Shows the screen and waits for its first page of history.
    void showScreen()
    {
        show(screen);
        ASSERT_TRUE(waitFor([&] { return screen->newsArray().size() == FakeLiveFlashWebServer::kPageSize; }));
        // The history arriving does not prove that the feed is running. Without this second wait a
        // test could push an item before the screen has subscribed, and the datagram would be
        // lost.
        ASSERT_TRUE(waitFor([&] { return !udp.subscribers().empty(); }));
    }

    Strings ids() const
    {
        Strings out;
        for (const auto& item : screen->newsArray())
            out.push_back(ns::stringForKey(item, "newsid"));
        return out;
    }

    // Pushes a live item and then a marker that always shows, and waits for
    // the marker, so the item has been handled (or dropped) by then.
    void pushAndSettle(const std::function<void()>& push)
    {
        push();
        // Each marker gets its own id, 901, 902 and so on, since a repeated one would be dropped
        // as a duplicate and the wait would never end. The marker stays in the list, so callers
        // must count one extra row and, with the sound on, one extra sound.
        std::string marker = id18(900 + ++markers);
        udp.push(FakeLiveFlashServer::item(marker, "marker"));
        ASSERT_TRUE(waitFor([&] { return !ids().empty() && ids().front() == marker; }));
    }

    // Declared first, so it is in place before the servers and the screen are built and goes after
    // them.
    ns::ScopedVirtualClock clock { 1765500000 };
    FakeLiveFlashWebServer web;
    FakeLiveFlashServer udp { 0 };
    std::shared_ptr<M1005MainView> screen = std::make_shared<M1005MainView>();
    int markers { 0 };
};

}  // namespace

TEST_F(M1005MainViewTest, HistoryIsSignedWithTheServerClockAndTheTenMinuteStampOfTheDeviceZone)
{
    // The server clock is 1000 s ahead of the device.
    auto& defaults = ns::UserDefaults::standard();
    // The stored server time is 1000 s ahead of the stored local time, and the local one equals
    // the virtual clock's start. The request must therefore carry 1765500000 + 1000 = 1765501000.
    defaults.setObject(ns::format("%lld", 1765500000LL + 1000), "QV_SERVER_UNIXTIME");
    defaults.setObject("1765500000", "QV_LOCAL_UNIXTIME");
    showScreen();
    auto requests = web.requests("/index.php");
    ASSERT_EQ(requests.size(), 1u);
    auto fields = fakes::FakePeer::decodeFields(requests[0].query).value();
    EXPECT_EQ(fields[0], (std::pair<std::string, std::string>("page", "qvnews")));
    EXPECT_EQ(fields[1].second, "1765501000");
    EXPECT_EQ(fields[2].second, "0");
    EXPECT_EQ(ids().front(), id18(100));

    // A server that reads the time in another zone gets another stamp and
    // refuses the key: the pull stops and the list stays as it was.
    web.setTimeZone("Asia/Tokyo");
    ASSERT_TRUE(screentest::pullAndWaitForTheLoad(*screen->newsTableview()));
    // The second request shows that the pull did reach the server, so the unchanged list comes
    // from the refusal and not from a pull that did nothing.
    EXPECT_EQ(web.requests("/index.php").size(), 2u);
    EXPECT_EQ(screen->newsArray().size(), FakeLiveFlashWebServer::kPageSize);
}

// A device outside China, in a zone neither Beijing's nor UTC's (half an
// hour off the full hours too), signs with its own zone's stamp: the server
// is set to take that zone's stamp only.
TEST_F(M1005MainViewTest, HistoryIsSignedInTheZoneTheDeviceIsIn)
{
    // The virtual clock starts at 00:40 UTC, which is 06:10 in Kolkata and 21:10 of the evening
    // before in St. John's, so a stamp made in another zone would not match.
    testsupport::ScopedTimeZone zone("Asia/Kolkata");
    web.setTimeZone("Asia/Kolkata");
    showScreen();
    EXPECT_EQ(ids().front(), id18(100));

    zone.set("America/St_Johns");
    web.setTimeZone("America/St_Johns");
    // New items tell the two loads apart: with the old ones id 100 would be on top even if the
    // second request had been refused.
    web.setItems(FakeLiveFlashWebServer::makeItems(300, 60));
    ASSERT_TRUE(screentest::pullAndWaitForTheLoad(*screen->newsTableview()));
    EXPECT_EQ(ids().front(), id18(300));
}

TEST_F(M1005MainViewTest, LoadMoreAppendsOlderPagesAndPullDownReplacesTheList)
{
    showScreen();
    auto table = screen->newsTableview();
    table->layoutIfNeeded();
    // The items fill rows 0 to 19, so row 20, one past the last item, is the load-more row.
    screen->didSelectRow(*table, { 0, int(FakeLiveFlashWebServer::kPageSize) });  // "加载更多..."
    ASSERT_TRUE(waitFor([&] { return screen->newsArray().size() == 40; }));
    EXPECT_EQ(ids()[20], id18(80));
    EXPECT_EQ(ids().back(), id18(61));
    // The last id held, 81, is sent and the server goes on with 80, so the pages join without a
    // gap or a repeat.
    auto more = web.requests("/index.php").back();
    EXPECT_NE(more.query.find("last_id=" + id18(81)), std::string::npos);

    // The pull-down asks for the newest page and replaces everything.
    web.setItems(FakeLiveFlashWebServer::makeItems(110, 60));
    screen->newsDataLoadWithRefresh();
    // Waits for the new top id, not for a size. The new page, 110 to 91, overlaps the old list,
    // and the size of 20 afterwards shows that it was replaced and not merged.
    ASSERT_TRUE(waitFor([&] { return !ids().empty() && ids().front() == id18(110); }));
    EXPECT_EQ(screen->newsArray().size(), FakeLiveFlashWebServer::kPageSize);

    // An empty newest page empties the list: only the load-more row, 0 high.
    web.setItems(ns::Value::array());
    screen->newsDataLoadWithRefresh();
    ASSERT_TRUE(waitFor([&] { return screen->newsArray().empty(); }));
    // The row count is the items plus the load-more row, which stays even when there are no items
    // and is hidden by its height.
    EXPECT_EQ(screen->numberOfRows(*table, 0), 1);
    EXPECT_EQ(screen->heightForRow(*table, { 0, 0 }), 0.0);
}

TEST_F(M1005MainViewTest, LiveItemsGoOnTopWithTheSoundObeyTheLevelsAndDuplicatesOrStrangersChangeNothing)
{
    showScreen();
    udp.push(FakeLiveFlashServer::item(id18(200), "实时快讯", "2"));
    ASSERT_TRUE(waitFor([&] { return ids().front() == id18(200); }));
    EXPECT_EQ(svc::SystemSound::played(), std::vector<unsigned> { 1005 });

    // A level the user switched off, an item the history already holds, a
    // datagram from another port and junk: none of them shows or sounds.
    ns::UserDefaults::standard().setObject("0", "LIVE_REFRESH_MIDDLE");
    std::size_t before = screen->newsArray().size();
    svc::SystemSound::clearPlayed();
    pushAndSettle([&] {
        udp.push(FakeLiveFlashServer::item(id18(201), "中级", "2"));
        // Id 95 is within the first page, 100 to 81, and its level is still switched on, so only
        // the duplicate check can keep it out.
        udp.push(FakeLiveFlashServer::item(id18(95), "已在历史中", "3"));
        udp.pushForeign(FakeLiveFlashServer::item(id18(202), "外来"), FakeLiveFlashServer::Foreign::Port);
        udp.pushJunk(FakeLiveFlashServer::Junk::Array);
    });
    EXPECT_EQ(screen->newsArray().size(), before + 1);  // the marker only
    EXPECT_EQ(ids()[1], id18(200));
    EXPECT_EQ(svc::SystemSound::played(), std::vector<unsigned> { 1005 });  // the marker's

    // With the sound off an item goes in silently.
    screen->songButClick();
    EXPECT_EQ(ns::UserDefaults::standard().stringForKey("Flage"), "0");
    EXPECT_EQ(screen->songBut()->imageForState(ui::Control::Normal).name(), "close_song.png");
    svc::SystemSound::clearPlayed();
    // Nothing is pushed but the marker, which is itself the item that has to arrive without a
    // sound.
    pushAndSettle([] {});
    EXPECT_TRUE(svc::SystemSound::played().empty());
    screen->songButClick();
    EXPECT_EQ(screen->songBut()->imageForState(ui::Control::Normal).name(), "song.png");
}

TEST_F(M1005MainViewTest, TheListKeepsThe500NewestItems)
{
    showScreen();
    // 20 items of history and 490 live ones make 510. The ten oldest, 90 to 81, fall off, which
    // leaves 1490 on top and 91 at the end.
    for (int n = 1; n <= 490; ++n)
        screen->handleEvent(live(FakeLiveFlashServer::item(id18(1000 + n), "x")));
    ASSERT_EQ(screen->newsArray().size(), M1005MainView::kMaxItems);
    EXPECT_EQ(ids().front(), id18(1490));
    EXPECT_EQ(ids().back(), id18(91));
    // An item that fell off the end may come back.
    screen->handleEvent(live(FakeLiveFlashServer::item(id18(81), "x")));
    // Duplicates are looked for only among the items still held. A returning item goes on top by
    // arrival, not by its id.
    EXPECT_EQ(ids().front(), id18(81));
}

TEST_F(M1005MainViewTest, BackLeavesTheFeedToTheQuotesTabAndEndsItWhenAlone)
{
    // Only the address of this variable matters: it identifies the quotes tab as a user of the
    // feed, so udpStart and udpEnd must be given the same one.
    int quotesTab = 0;
    M1005Udp::udpManager()->udpStart(&quotesTab);
    showScreen();
    // Covering the screen and coming back must leave it counted once: the quotes tab and the
    // screen make two users.
    navigation->pushViewController(std::make_shared<ui::ViewController>(), false);
    navigation->popViewController(false);
    EXPECT_EQ(M1005Udp::udpManager()->userCount(), 2u);
    screen->backClick();
    EXPECT_FALSE(screen->isActive());
    EXPECT_TRUE(M1005Udp::udpManager()->isUdp());
    EXPECT_EQ(M1005Udp::udpManager()->userCount(), 1u);

    // Items after the back button do not reach the screen.
    std::size_t before = screen->newsArray().size();
    udp.push(FakeLiveFlashServer::item(id18(300), "之后"));
    // Waits until the feed manager holds the item. Without this the size check could pass just
    // because the datagram had not arrived yet.
    ASSERT_TRUE(waitFor([] { return !M1005Udp::udpManager()->items().empty(); }));
    EXPECT_EQ(screen->newsArray().size(), before);

    // The feed runs as long as it has a user, so it ends only when this last one leaves.
    M1005Udp::udpManager()->udpEnd(&quotesTab);
    EXPECT_FALSE(M1005Udp::udpManager()->isUdp());
}

TEST_F(M1005MainViewTest, OnlyNewsWithEighteenCharacterIdsOpenTheirArticle)
{
    showScreen();
    SharedActions::setManager(
        std::make_shared<SharedActions>(navigation, nullptr, [] { return std::make_shared<RecordingArticle>(); }));
    auto item = [](std::string id, std::string type) {
        ns::Value v = FakeLiveFlashServer::item(id, "t", "1", type);
        return v;
    };
    // Each item goes on top, so the rows are in reverse: row 0 is the last item and row 4 the
    // first. Rows 1 to 3 must not open: type 118 despite 18 characters, then ids of 19 and 17
    // characters.
    for (const auto& v : { item("123456789012345678", "0"), item("12345678901234567", "0"),
             item("1234567890123456789", "119"), item("223456789012345678", "118"), item("323456789012345678", "119") })
        screen->handleEvent(live(v));
    auto table = screen->newsTableview();
    for (int row = 0; row < 5; ++row) {
        screen->didSelectRow(*table, { 0, row });
        // An opened article is dismissed before the next row is tapped, so each tap starts from
        // the bare screen. Rows that open nothing leave nothing to dismiss.
        if (auto presented = navigation->presentedViewController())
            presented->dismissViewController(false);
    }
    EXPECT_EQ(
        RecordingArticle::opened, (Strings { "NEWS_KUAI_XUN 323456789012345678", "NEWS_KUAI_XUN 123456789012345678" }));
    EXPECT_EQ(screen->selectedItemArray(), (Strings { "323456789012345678", "123456789012345678" }));
    table->layoutIfNeeded();
    auto read = std::dynamic_pointer_cast<M1005Cell>(table->cellForRow({ 0, 0 }));
    ASSERT_TRUE(read);
    // At level 1 an unread title is black, so grey shows that the row was marked as read.
    EXPECT_EQ(read->newsTitleLabel()->textColor(), ui::Color::gray());
}

// One cell is filled with every case in turn, so the order of the table matters. The third case
// shows every part, and the fourth, with one impact label and an unknown country, must hide the
// second label and the flag again. Titles turn red from level 2 up, and levels 1, 2 and 3 give 1,
// 3 and 5 stars. Only an impact text with words on both sides of the bar gives two labels;
// otherwise one grey label says the impact is small.
TEST(M1005CellTest, RowsByTypeLevelAndImpactAndAReusedCellKeepsNothing)
{
    testsupport::ScopedTimeZone zone("Asia/Shanghai");
    auto cell = M1005Cell::loadFromLayout();
    ASSERT_TRUE(cell);
    const ui::Color red = ui::Color::fromRGB255(214, 48, 48), green = ui::Color::fromRGB255(86, 167, 61),
                    grey = ui::Color::fromRGB255(204, 204, 204);
    struct Case {
        const char* type;
        const char* level;
        const char* newsanal;
        const char* country;
        const char* icon;
        const char* stars;
        const char* up;  // nullptr: no data-release block
        const char* down;  // nullptr: hidden
        const char* flag;  // nullptr: hidden
    } cases[] = {
        { "0", "1", "", "", "m1005_news.png", nullptr, nullptr, nullptr, nullptr },
        { "119", "2", "", "", "m1005_talk_red.png", nullptr, nullptr, nullptr, nullptr },
        { "118", "3", "金银|美元", "美国", "m1005_date_red.png", "news_star_5.png", "利多:金银", "利空:美元",
            "usa.png" },
        { "118", "1", "", "无此国", "m1005_date.png", "news_star_1.png", "影响较小", nullptr, nullptr },
        { "118", "2", "||", "OECD", "m1005_date_red.png", "news_star_3.png", "影响较小", nullptr, "oecd.png" },
        { "118", "1", "只有一边", "欧元区", "m1005_date.png", "news_star_1.png", "影响较小", nullptr,
            "european_union.png" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " level " + c.level + " " + c.newsanal);
        ns::Value item = FakeLiveFlashServer::item(
            "1", "一条很长的标题，会在二百四十六点宽的标签里折成两行或更多行的文字", c.level, c.type);
        item["newsanal"] = c.newsanal;
        item["country"] = c.country;
        item["previousvalue"] = "1.2%";
        cell->setItem(item);
        bool release = c.up != nullptr;
        EXPECT_EQ(cell->leftTypeImage()->image().name(), c.icon);
        EXPECT_EQ(
            cell->newsTitleLabel()->textColor(), std::string(c.level) >= "2" ? ui::Color::red() : ui::Color::black());
        EXPECT_EQ(cell->timeLabel()->text(), "21:30:00");
        double title = M1005Cell::uiLabelHeight(ns::stringForKey(item, "newstitle"));
        // Makes sure the title really wraps, since a single line would not test that the height
        // follows the text.
        EXPECT_GT(title, 40);  // two lines or more
        EXPECT_EQ(cell->frame().height(), title + 24 + (release ? 44 : 0));
        // The height worked out from the item alone must equal that of the filled cell. A title 50
        // high gives 74, or 118 with the data block.
        EXPECT_EQ(M1005Cell::cellHeight(item), cell->frame().height());
        EXPECT_EQ(cell->calendarUIView()->isHidden(), !release);
        EXPECT_EQ(cell->calendarCountry()->isHidden(), c.flag == nullptr);
        if (!release)
            continue;
        EXPECT_EQ(cell->calendarPreviousLab()->text(), "前值:1.2%");
        EXPECT_EQ(cell->calendarPreviousLab()->textColor(),
            std::string(c.level) >= "2" ? red : ui::Color::fromRGB255(102, 102, 102));
        EXPECT_EQ(cell->calendarLevelImageView()->image().name(), c.stars);
        EXPECT_EQ(cell->calendarUpLab()->text(), c.up);
        EXPECT_EQ(cell->calendarUpLab()->backgroundColor(), c.down ? red : grey);
        EXPECT_EQ(cell->calendarUpLab()->frame().width(), M1005Cell::upDownWidth(c.up));
        EXPECT_EQ(cell->calendarDownLab()->isHidden(), c.down == nullptr);
        if (c.down) {
            EXPECT_EQ(cell->calendarDownLab()->text(), c.down);
            EXPECT_EQ(cell->calendarDownLab()->backgroundColor(), green);
            // The second label is placed from the right edge of the first, whose width follows its
            // text, so a longer first text moves the second along.
            EXPECT_EQ(cell->calendarDownLab()->frame().minX(), cell->calendarUpLab()->frame().maxX() + 6);
        }
        if (c.flag) {
            EXPECT_EQ(cell->calendarCountry()->image().name(), c.flag);
        }
    }
    // A publish time too short for its clock part shows none.
    cell->setItem({ { "newsid", "1" }, { "publishtime", "08:30" }, { "newstitle", "" } });
    EXPECT_EQ(cell->timeLabel()->text(), "");
    // An empty item still has a height: 2 for the empty title and 24 around it, 26 in all.
    EXPECT_EQ(M1005Cell::cellHeight({}), 2 + 24);
}

TEST(M1005ConstantTest, FlagsByCountryName)
{
    auto flags = M1005Constant::manager();
    // Names are matched exactly, including case: "OECD" has a flag, "oecd" has none. An unknown
    // name gives an empty string, and the file names are compared as spelled here.
    for (auto [country, flag] : std::initializer_list<std::pair<const char*, const char*>> { { "美国", "usa.png" },
             { "欧元区", "european_union.png" }, { "OECD", "oecd.png" }, { "印度", "indea.png" },
             { "土尔其", "turkey.png" }, { "土耳其", "" }, { "oecd", "" }, { "", "" } })
        EXPECT_EQ(flags->imageNameWihtCountry(country), flag) << country;
}

TEST_F(M1005MainViewTest, RendersEveryKindOfRow)
{
    ns::Value items = ns::Value::array();
    auto add = [&](int n, const char* type, const char* level, const char* title, const char* country,
                   const char* newsanal) {
        ns::Value v = FakeLiveFlashServer::item(id18(n), title, level, type);
        // Spreads the times while keeping them valid: 10 gives 16:10 and 5 gives 19:35.
        v["publishtime"] = ns::format("2026-12-12 %02d:%02d:00", 21 - n / 2, (n * 7) % 60);
        v["country"] = country;
        v["newsanal"] = newsanal;
        if (std::string(type) == "118") {
            v["previousvalue"] = "0.3%";
            v["forecasevalue"] = "0.2%";
            v["currentvalue"] = "0.5%";
        }
        items.push_back(v);
    };
    add(10, "118", "3", "美国11月非农就业人数（万人）", "美国", "金银|美元");
    add(9, "0", "1", "欧洲股市收盘普遍上涨，德国股指涨0.8%", "", "");
    add(8, "119", "2", "分析师：美联储本月加息的可能性仍然较高，金价短线承压", "", "");
    add(7, "118", "1", "日本10月工业产出月率", "日本", "||");
    add(6, "118", "2", "欧元区第三季度GDP年率终值", "欧元区", "");
    add(5, "0", "3", "突发：国际油价盘中急跌逾3%", "", "");
    web.setItems(items);
    // Not showScreen, which waits for a full page of 20 and would fail with these six items.
    show(screen);
    ASSERT_TRUE(waitFor([&] { return screen->newsArray().size() == 6; }));
    std::string path = screentest::pngPath("M1005MainView.png");
    // Only the writing of the picture is checked; how the rows look has to be judged by eye from
    // the file.
    ASSERT_TRUE(ui::testing::writePNG(*window, path));
    std::cout << "PNG: " << path << "\n";
}
