// The simulator keeps Beijing time, as the platform's servers do, whatever
// zone the machine and the client are in. It runs here in the test's own
// process, on a machine in UTC, at 20:00 on 14 December (UTC), when Beijing
// is at 04:00 on the 15th.
#include "AFLib/AFNetManager.h"
#include "AFLib/AFNewsData.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"
#include "quotes/M1005MainView.h"
#include "quotes/MainView.h"
#include "tests/fakes/BeijingTime.h"
#include "tests/fakes/FakePeer.h"
#include "tests/support/ScopedTimeZone.h"
#include "tools/simulator/Simulator.h"
#include "trading/QVTradeQueryEncoding.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <latch>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr long long kInstant = 1797278400;  // 2026-12-14 20:00 UTC, 2026-12-15 04:00 in Beijing

struct Reply {
    int status { 0 };
    std::string body;
};

Reply get(const std::string& address, const httplib::Headers& headers = {})
{
    auto url = net::URL::fromString(address);
    if (!url)
        return {};
    httplib::Client client(url->host(), url->effectivePort());
    auto reply = client.Get(url->path() + (url->query() ? "?" + *url->query() : ""), headers);
    return reply ? Reply { reply->status, reply->body } : Reply {};
}

struct NewsScreen final : AFNewsDataDelegate {
    void newsDataLoadEnd(const std::optional<ns::Error>&) override { ++loads; }
    int loads { 0 };
};

class SimulatorClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Simulator::Options options;
        options.pushPort = 0;
        options.liveFlashPort = 0;
        simulator = std::make_unique<Simulator>(options);
        const std::filesystem::path settings = ns::AppHome::temporaryDirectory() / "clock.json";
        ASSERT_TRUE(ns::Files::writeAtomically(settings, simulator->clientSettings().dump()));
        setenv("BRENMOOR_CONFIG", settings.c_str(), 1);
        ns::Configuration::shared().reload();
    }

    void TearDown() override
    {
        AFNewsData::resetManager();
        simulator.reset();
        unsetenv("BRENMOOR_CONFIG");
        ns::Configuration::shared().reload();
    }

    testsupport::ScopedTimeZone machineZone { "UTC" };
    ns::ScopedVirtualClock clock { double(kInstant) };
    std::unique_ptr<Simulator> simulator;
};

}  // namespace

// The client signs its live-flash history request with the ten-minute stamp
// of its own zone, which the request does not name: the server takes it
// from a client in any zone, from the westmost to the eastmost, and refuses
// a key made for another time.
TEST_F(SimulatorClockTest, TakesTheLiveFlashHistorySignedInAnyZoneAndDatesItInBeijingTime)
{
    for (const char* device :
        { "Asia/Shanghai", "UTC", "America/St_Johns", "Asia/Kathmandu", "Etc/GMT+12", "Pacific/Kiritimati" }) {
        SCOPED_TRACE(device);
        machineZone.set(device);
        std::string url = M1005MainView::historyUrl("0", kInstant);
        machineZone.set("UTC");
        Reply reply = get(url);
        ASSERT_EQ(reply.status, 200) << url;
        auto items = ns::JsonSerialization::JSONObjectWithData(reply.body);
        ASSERT_TRUE(items && items->is_array() && !items->empty()) << reply.body;
        EXPECT_EQ(ns::stringForKey((*items)[0], "publishtime"), "2026-12-15 03:56:00");
    }
    std::string later = M1005MainView::historyUrl("0", kInstant + 2 * 86400);
    std::string forged = ns::replaceAll(later, std::to_string(kInstant + 2 * 86400), std::to_string(kInstant));
    ASSERT_NE(forged, later);
    EXPECT_EQ(get(forged).status, 403);
}

// The calendar of a Beijing date as the client gets it: its rows' times
// ("MM-dd HH:mm") with their Actual, and their names.
struct CalendarDay {
    std::vector<std::pair<std::string, std::string>> actuals;
    std::vector<std::string> items;
    std::vector<std::string> countries;
    // The releases published (with a value) and pending.
    int published() const
    {
        return int(std::count_if(actuals.begin(), actuals.end(), [](const auto& row) { return row.second != "待公布"; }));
    }
    int pending() const { return int(actuals.size()) - published(); }
};

CalendarDay calendarOf(const std::string& date)
{
    Reply calendar = get(ns::Configuration::shared().string("mobileSite.baseUrl") + "/Calendar.aspx?date=" + date);
    EXPECT_EQ(calendar.status, 200);
    auto rows = ns::JsonSerialization::JSONObjectWithData(calendar.body);
    EXPECT_TRUE(rows && rows->is_array()) << calendar.body;
    CalendarDay day;
    if (!rows || !rows->is_array())
        return day;
    for (const ns::Value& row : *rows) {
        day.actuals.emplace_back(ns::stringForKey(row, "Time"), ns::stringForKey(row, "Actual"));
        day.items.push_back(ns::stringForKey(row, "Item"));
        day.countries.push_back(ns::stringForKey(row, "Country"));
    }
    return day;
}

// The client asks for its today as Beijing's (scripts/run starts it in that
// zone): at 04:00 on the 15th only the 15th's midnight release is out (the
// others are at 08:30 to 21:30), all of the 14th's are; the news is of the
// small hours of the 15th.
TEST_F(SimulatorClockTest, TheCalendarAndTheNewsAreOfBeijingsDay)
{
    CalendarDay today = calendarOf("2026-12-15");
    ASSERT_EQ(today.actuals.size(), 6u);
    EXPECT_EQ(today.actuals[0], (std::pair<std::string, std::string> { "12-15 00:00", "1.4%" }));
    EXPECT_EQ(today.actuals[1], (std::pair<std::string, std::string> { "12-15 08:30", "待公布" }));
    EXPECT_EQ(today.published(), 1);
    EXPECT_EQ(calendarOf("2026-12-14").published(), 6);
    EXPECT_EQ(calendarOf("2026-12-16").pending(), 6);

    auto screen = std::make_shared<NewsScreen>();
    AFNewsData::manager()->setNewsDelegate(screen);
    AFNewsData::manager()->newsDataLoadWithNewsColumn("NEWS_YAO_WEN", 1, "0");
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return screen->loads == 1; }, 30));
    ns::Value news = AFNewsData::manager()->newsDataWithNewsColumn("NEWS_YAO_WEN");
    ASSERT_FALSE(news.empty());
    EXPECT_EQ(ns::stringForKey(news[0], "NewsTime"), "2026-12-15 03:49");
}

// A release is published once its Beijing time has passed and pending
// before, as the clock moves on (not as it was when the simulator started).
TEST_F(SimulatorClockTest, AReleaseIsPublishedOnceItsBeijingTimeHasPassed)
{
    // 07:30 in Beijing on the 15th: an hour before the 08:30 release.
    clock.clock().setNow(double(kInstant) + 3.5 * 3600);
    CalendarDay before = calendarOf("2026-12-15");
    ASSERT_EQ(before.actuals.size(), 6u);
    EXPECT_EQ(before.actuals[1], (std::pair<std::string, std::string> { "12-15 08:30", "待公布" }));
    EXPECT_EQ(before.published(), 1);
    // 09:30: an hour after it; the 10:30 one is still to come.
    clock.clock().advance(2 * 3600);
    CalendarDay after = calendarOf("2026-12-15");
    ASSERT_EQ(after.actuals.size(), 6u);
    EXPECT_EQ(after.actuals[1], (std::pair<std::string, std::string> { "12-15 08:30", "1.4%" }));
    EXPECT_EQ(after.actuals[2], (std::pair<std::string, std::string> { "12-15 10:30", "待公布" }));
    EXPECT_EQ(after.published(), 2);
    EXPECT_EQ(after.items, before.items);
    // 21:29, then 21:31: the day's last release comes out.
    clock.clock().setNow(double(kInstant) + 17 * 3600 + 29 * 60);
    EXPECT_EQ(calendarOf("2026-12-15").published(), 5);
    clock.clock().advance(2 * 60);
    EXPECT_EQ(calendarOf("2026-12-15").published(), 6);
}

// Across Beijing's midnight (16:00 UTC) the calendar's today moves on: the
// 16th's midnight release comes out, its days reach a day further, and a
// date keeps its releases' names.
TEST_F(SimulatorClockTest, TheCalendarMovesOnAtBeijingsMidnight)
{
    // 23:30 on the 15th in Beijing, 15:30 UTC: the dates are the same.
    clock.clock().setNow(double(kInstant) + 19.5 * 3600);
    CalendarDay fifteenth = calendarOf("2026-12-15");
    EXPECT_EQ(fifteenth.published(), 6);
    EXPECT_EQ(calendarOf("2026-12-16").published(), 0);
    EXPECT_TRUE(calendarOf("2027-01-16").actuals.empty()) << "32 days ahead";
    // 00:30 on the 16th in Beijing, still the 15th in UTC.
    clock.clock().advance(3600);
    CalendarDay sixteenth = calendarOf("2026-12-16");
    ASSERT_EQ(sixteenth.actuals.size(), 6u);
    EXPECT_EQ(sixteenth.actuals[0], (std::pair<std::string, std::string> { "12-16 00:00", "1.4%" }));
    EXPECT_EQ(sixteenth.actuals[1], (std::pair<std::string, std::string> { "12-16 08:30", "待公布" }));
    EXPECT_EQ(sixteenth.published(), 1);
    EXPECT_EQ(calendarOf("2026-12-15").items, fifteenth.items);
    EXPECT_EQ(calendarOf("2027-01-16").actuals.size(), 6u) << "31 days ahead now";
    // 08:31 on the 16th: its morning release is out too.
    clock.clock().advance(8 * 3600 + 60);
    EXPECT_EQ(calendarOf("2026-12-16").published(), 2);
}

// The home menu's 今日提醒 as the client gets it at the clock's instant.
std::vector<ns::Value> homeReminders()
{
    Reply news = get(MainView::newsUrl(std::to_string(static_cast<long long>(ns::Clock::current().now()))));
    EXPECT_EQ(news.status, 200);
    auto reply = ns::JsonSerialization::JSONObjectWithData(news.body);
    EXPECT_TRUE(reply && reply->value("remind", ns::Value()).is_array()) << news.body;
    if (!reply || !reply->value("remind", ns::Value()).is_array())
        return {};
    return std::vector<ns::Value>((*reply)["remind"].begin(), (*reply)["remind"].end());
}

// Each of 今日提醒 is a release of Beijing's today as its calendar has it (time,
// country and name), and across Beijing's midnight (16:00 UTC) they are the
// new day's.
TEST_F(SimulatorClockTest, TheHomeMenusRemindersAreReleasesOfBeijingsDayCalendar)
{
    // 23:30 on the 15th in Beijing, then 00:30 on the 16th (still the 15th
    // in UTC), a day after 04:00 on the 15th, when the simulator started.
    const std::pair<double, std::string> moments[] = { { 19.5 * 3600, "2026-12-15" }, { 20.5 * 3600, "2026-12-16" },
        { 24 * 3600, "2026-12-16" } };
    for (const auto& [after, date] : moments) {
        clock.clock().setNow(double(kInstant) + after);
        SCOPED_TRACE(fakes::BeijingTime::format(ns::Clock::current().now(), "yyyy-MM-dd HH:mm"));
        const CalendarDay calendar = calendarOf(date);
        const std::vector<ns::Value> reminders = homeReminders();
        EXPECT_EQ(reminders.size(), 3u);
        for (const ns::Value& reminder : reminders) {
            const std::string time = date.substr(5) + " " + ns::stringForKey(reminder, "remind_time");
            bool listed = false;
            for (std::size_t i = 0; i < calendar.actuals.size(); ++i)
                listed = listed
                    || (calendar.actuals[i].first == time && calendar.countries[i] == ns::stringForKey(reminder, "country")
                        && calendar.items[i] == ns::stringForKey(reminder, "content"));
            EXPECT_TRUE(listed) << reminder.dump() << " is no release of the calendar of " << date;
        }
    }
}

// A position opened now is opened on the 15th, and the dollar vote asks
// about the day after Beijing's today.
TEST_F(SimulatorClockTest, ANewPositionAndTheDollarVoteGoByBeijingsDate)
{
    auto& settings = ns::Configuration::shared();
    // "127.0.0.1:8078:127.0.0.1:PORT": the first exchange, both of its ports on one.
    int port = 0;
    for (const ns::Value& entry : settings.value("net.connectTo").value_or(ns::Value::array())) {
        std::vector<std::string> parts = ns::split(entry.get<std::string>(), ":");
        if (parts.size() == 4 && parts[0] == "127.0.0.1" && parts[1] == "8078")
            port = ns::intValue(parts[3]);
    }
    ASSERT_NE(port, 0);
    const std::string user = settings.string("simulator.tradeAccount.user");
    const std::string base = ns::format("http://127.0.0.1:%d", port);
    const httplib::Headers orders { { "Host", "127.0.0.1:8078" } }, data { { "Host", "127.0.0.1:8086" } };
    Reply login = get(base + "/index.aspx?login="
            + QVTradeQueryEncoding::queryValue({ user, settings.string("simulator.tradeAccount.password") }),
        orders);
    ASSERT_EQ(login.body.substr(0, 3), "OK|") << login.body;
    Reply order = get(base + "/index.aspx?placeorder="
            + QVTradeQueryEncoding::queryValue({ "MarketOpen", "TJPMEAG", "1", "1", "0", user, login.body.substr(3) }),
        orders);
    ASSERT_EQ(order.body, "-1018");  // accepted
    Reply positions = get(base + "/getorderdata.aspx?userid=" + user + "&type=1&from=1", data);
    std::vector<std::string> lines = ns::split(positions.body, "\r\n");
    ASSERT_GE(lines.size(), 2u) << positions.body;
    std::vector<std::string> opened = ns::split(lines.back(), "|");
    ASSERT_GT(opened.size(), 5u) << lines.back();
    EXPECT_EQ(opened[4], "2026-12-15 04:00:00") << lines.back();

    auto account = AFNetManager().httpPostLoginWithName(
        settings.string("simulator.account.mobile"), settings.string("simulator.account.password"));
    ASSERT_TRUE(account);
    auto member = ns::JsonSerialization::JSONObjectWithData(*account);
    ASSERT_TRUE(member) << *account;
    const std::string token = ns::stringForKey(*member, "token"), time = std::to_string(kInstant);
    auto community = net::URL::fromString(settings.string("community.baseUrl"));
    ASSERT_TRUE(community);
    httplib::Client client(community->host(), community->effectivePort());
    // The member's signed post, with the page's own fields after user_id.
    auto post = [&](const char* path, httplib::MultipartFormDataItems fields) {
        fields.insert(fields.begin(), { "user_id", ns::stringForKey(*member, "user_id"), "", "" });
        fields.push_back({ "token", token, "", "" });
        fields.push_back({ "time", time, "", "" });
        fields.push_back({ "key",
            fakes::FakePeer::signature(
                { token, time.substr(time.size() - 6), settings.string("community.signingKey") }),
            "", "" });
        return client.Post(path, fields);
    };
    auto state = post("/society/game_usd/statistic_show.php", {});
    ASSERT_TRUE(state && state->status == 200);
    auto vote = ns::JsonSerialization::JSONObjectWithData(state->body);
    ASSERT_TRUE(vote) << state->body;
    EXPECT_EQ(ns::stringForKey(vote->value("usd", ns::Value::object()), "usd_date"), "2026-12-16") << state->body;

    // The comments under it were written in the days before it, by now.
    auto shown = post("/society/game_usd/comment_show.php", { { "last_id", "0", "", "" } });
    ASSERT_TRUE(shown && shown->status == 200);
    auto comments = ns::JsonSerialization::JSONObjectWithData(shown->body);
    ASSERT_TRUE(comments && comments->value("comments", ns::Value()).is_array()) << shown->body;
    ASSERT_FALSE((*comments)["comments"].empty()) << shown->body;
    const double voteDay = *fakes::BeijingTime::parse("2026-12-16", "yyyy-MM-dd");
    for (const ns::Value& comment : (*comments)["comments"]) {
        const std::string written = ns::stringForKey(comment, "created_time");
        std::optional<double> at = fakes::BeijingTime::parse(written, "yyyy-MM-dd HH:mm:ss");
        ASSERT_TRUE(at) << written;
        EXPECT_LE(*at, double(kInstant)) << written << ": after now";
        EXPECT_GE(*at, voteDay - 3 * 86400.0) << written << ": long before the vote of 2026-12-16";
    }
}

// The simulator's servers write times from threads of their own, all at
// once (the market, news and trading servers each answer on theirs): every
// thread formats and reads with its own formatters, each thread's first
// use of a pattern beside the others' (a shared table of them breaks, and
// so would a formatter shared by two threads: each thread's is its own,
// which is checked while they all live, not left to a lucky interleaving).
TEST(BeijingTime, FormatsAndReadsFromManyThreadsAtOnce)
{
    constexpr int kThreads = 8;
    constexpr int kPatterns = 300;
    std::latch start(kThreads);
    std::latch allAsked(kThreads);
    std::vector<std::string> wrong(kThreads);
    std::vector<const ns::DateFormatter*> formatters(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            formatters[t] = &fakes::BeijingTime::formatter("yyyy-MM-dd");
            if (&fakes::BeijingTime::formatter("yyyy-MM-dd") != formatters[t])
                wrong[t] = "a thread's formatter was not kept";
            // (A thread's formatters go with it: compared while all live.)
            allAsked.arrive_and_wait();
            for (int n = 0; n < kPatterns && wrong[t].empty(); ++n) {
                const std::string pattern = ns::format("'%d.%d' yyyy-MM-dd HH:mm:ss", t, n);
                const double instant = double(kInstant + n);
                const std::string text = fakes::BeijingTime::format(instant, pattern);
                if (text != ns::format("%d.%d 2026-12-15 04:%02d:%02d", t, n, n / 60, n % 60)
                    || fakes::BeijingTime::parse(text, pattern) != instant)
                    wrong[t] = pattern + " gave " + text;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& what : wrong)
        EXPECT_EQ(what, "");
    EXPECT_EQ(std::set(formatters.begin(), formatters.end()).size(), std::size_t(kThreads))
        << "threads share a formatter";
}
