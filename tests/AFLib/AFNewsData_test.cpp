/*
 * Checks the news and calendar loader against two fake sites: the signed addresses it builds, how
 * each load type changes the stored lists, and what is kept when a load fails. A test starts a
 * load, runs the main loop until the screen's counter goes up, and reads the stored rows back from
 * the manager. News is stored by column, while the calendar holds one day at a time. The manager
 * is shared by the whole process, so the fixture resets it before and after each of its tests.
 */
#include "AFLib/AFNewsData.h"

#include "AFLib/AFNetManager.h"
#include "AFLib/AFNewsXmlParser.h"
#include "AFLib/AFUtils.h"
#include "AFLib/AppSetting.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/RunLoop.h"
#include "tests/fakes/FakeMobileSite.h"
#include "tests/fakes/FakeNewsServer.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

using fakes::FakeMobileSite;
using fakes::FakeNewsServer;
using fakes::FakePeer;

namespace {

// Counts the end-of-load callbacks and keeps the last error.
struct Screen final : AFNewsDataDelegate, AFCalendarDataDelegate {
    void newsDataLoadEnd(const std::optional<ns::Error>& error) override
    {
        ++newsEnds;
        // Written on each call, so a load that succeeds also clears the error of an earlier one
        // that failed.
        lastError = error;
    }
    void calendarDataLoadEnd(const std::optional<ns::Error>& error) override
    {
        ++calendarEnds;
        lastError = error;
    }
    int newsEnds { 0 };
    int calendarEnds { 0 };
    // Shared by both kinds of load, so it has to be read before another load ends.
    std::optional<ns::Error> lastError;
};

class AFNewsDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ns::Configuration::shared().set("news.baseUrl", m_news.url(""));
        ns::Configuration::shared().set("mobileSite.baseUrl", m_site.url(""));
        // Done before the manager is fetched, so that lists stored through an earlier manager
        // cannot satisfy a load here.
        AFNewsData::resetManager();
        m_data = AFNewsData::manager();
        m_data->setNewsDelegate(m_screen);
        m_data->setCalendarDelegate(m_screen);
        // The items are numbered from 1 to 50, which gives two full pages of 20 and a rest of 10.
        m_news.setNews("NEWS_WAI_HUI", FakeNewsServer::makeItems("NEWS_WAI_HUI", 1, 50));
    }
    void TearDown() override
    {
        AFNewsData::resetManager();
        ns::Configuration::shared().reload();
    }

    // Starts a load and runs the main loop until its callback came.
    void load(const std::string& column, int type, const std::string& lastId)
    {
        // Read before the load starts, because a type 0 load with a stored list calls back inside
        // the call. Read afterwards, the counter would already include that call and the wait
        // would run out.
        int before = m_screen->newsEnds;
        m_data->newsDataLoadWithNewsColumn(column, type, lastId);
        ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return m_screen->newsEnds > before; }, 20));
    }
    void loadCalendar(const std::string& date)
    {
        int before = m_screen->calendarEnds;
        m_data->calendarDataLoadWithData(date);
        ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return m_screen->calendarEnds > before; }, 20));
    }
    // Keeps the stored order, so a comparison also shows at which end a page was added.
    std::vector<std::string> ids(const std::string& column)
    {
        std::vector<std::string> out;
        for (const ns::Value& item : m_data->newsDataWithNewsColumn(column))
            out.push_back(ns::stringForKey(item, "NewsID"));
        return out;
    }

    FakeNewsServer m_news;
    FakeMobileSite m_site;
    std::shared_ptr<AFNewsData> m_data;
    std::shared_ptr<Screen> m_screen = std::make_shared<Screen>();
};

}  // namespace

TEST(AFNewsData, ColumnTables)
{
    EXPECT_EQ(AFNewsData::newsInfoDict().size(), 16u);
    EXPECT_EQ(AFNewsData::newsKindArray().size(), 15u);
    EXPECT_EQ(AFNewsData::newsKindArray().front(), "NEWS_YAO_WEN");
    EXPECT_EQ(AFNewsData::newsKindArray().back(), "NEWS_SHOU_CANG");
    EXPECT_EQ(AFNewsData::nameWithNewsColumn("NEWS_XI_DU_SHI_YOU"), "石油");
    EXPECT_EQ(AFNewsData::nameWithNewsColumn("NEWS_NONE"), std::nullopt);
    EXPECT_EQ(AFNewsData::newsKind(), (ns::Value { "头条", "市场", "策略", "评论", "收藏" }));
}

TEST(AFNewsData, NewsUrlIsSignedOverColumnLastIdAndTimeKey)
{
    // The fixed time goes into the address in full, as 1700000123, but the signature takes its
    // last six digits as text. Their leading zeros, "000123", have to survive.
    ns::ScopedVirtualClock clock(1700000123.0);
    ns::Configuration::shared().set("news.baseUrl", "http://news.test:81");
    ns::Configuration::shared().set("news.signingKey", "nkey_test");
    // md5("NEWS_YAO_WEN" "12345" "000123" "nkey_test")
    EXPECT_EQ(AFNewsData::manager()->newsListUrl("NEWS_YAO_WEN", "12345"),
              "http://news.test:81/news/news.aspx?column=NEWS_YAO_WEN&last_id=12345&time=1700000123"
              "&key=fd035191e91288603975eab0956e2f6a");
    // This test has no fixture, so it has to undo its settings and drop the manager itself.
    ns::Configuration::shared().reload();
    AFNewsData::resetManager();
}

TEST_F(AFNewsDataTest, LoadTypesShowRefreshAndAppendPages)
{
    load("NEWS_WAI_HUI", 0, "0");
    EXPECT_FALSE(m_screen->lastError);
    ASSERT_EQ(ids("NEWS_WAI_HUI").size(), 20u);
    EXPECT_EQ(m_news.requests("/news/news.aspx").size(), 1u);

    // Type 0 with a stored list: told at once, nothing sent.
    int ends = m_screen->newsEnds;
    m_data->newsDataLoadWithNewsColumn("NEWS_WAI_HUI", 0, "0");
    // Checked without running the loop, so the callback must have come from inside the call.
    EXPECT_EQ(m_screen->newsEnds, ends + 1);
    EXPECT_EQ(m_news.requests("/news/news.aspx").size(), 1u);

    // Type 2 appends the next page in server order.
    load("NEWS_WAI_HUI", 2, "NEWS_WAI_HUI-20");
    std::vector<std::string> forty = ids("NEWS_WAI_HUI");
    // The last id sent is that of item 20, the last row held. The new page starts after it, so
    // index 20 holds item 21 and no row appears twice.
    ASSERT_EQ(forty.size(), 40u);
    EXPECT_EQ(forty[19], "NEWS_WAI_HUI-20");
    EXPECT_EQ(forty[20], "NEWS_WAI_HUI-21");
    EXPECT_EQ(forty[39], "NEWS_WAI_HUI-40");

    // Type 1 replaces the list with the newest page.
    m_news.setNews("NEWS_WAI_HUI", FakeNewsServer::makeItems("NEWS_WAI_HUI", 100, 3));
    load("NEWS_WAI_HUI", 1, "0");
    // The list shrinks from 40 rows to 3, which a merge with the old rows would not do.
    EXPECT_EQ(ids("NEWS_WAI_HUI"), (std::vector<std::string> { "NEWS_WAI_HUI-100", "NEWS_WAI_HUI-101", "NEWS_WAI_HUI-102" }));

    // A next page with nothing stored leaves the column without a list.
    load("NEWS_GU_SHI", 2, "0");
    // Null and not an empty array: a next page is only added to a list that is already there, and
    // does not start one.
    EXPECT_TRUE(m_data->newsDataWithNewsColumn("NEWS_GU_SHI").is_null());
}

TEST_F(AFNewsDataTest, FailedLoadsKeepTheListAndReportWhy)
{
    load("NEWS_WAI_HUI", 1, "0");
    const std::vector<std::string> stored = ids("NEWS_WAI_HUI");
    ASSERT_EQ(stored.size(), 20u);

    for (auto fault : { FakePeer::Fault::Fail, FakePeer::Fault::Cut, FakePeer::Fault::Garbage }) {
        m_news.setFault(fault);
        // Type 0 is left out because with a stored list it sends nothing and would not meet the
        // fault.
        for (int type : { 1, 2 }) {
            load("NEWS_WAI_HUI", type, "0");
            EXPECT_TRUE(m_screen->lastError) << int(fault) << " type " << type;
            EXPECT_EQ(ids("NEWS_WAI_HUI"), stored);
        }
    }
    m_news.setFault(FakePeer::Fault::None);

    // A server signing with another key refuses the request: code 1, "key error".
    m_news.setSigningKey("not the client's key");
    load("NEWS_WAI_HUI", 1, "0");
    ASSERT_TRUE(m_screen->lastError);
    // This time the server answers in full, so the description has to carry the reply's own
    // message.
    EXPECT_EQ(m_screen->lastError->localizedDescription(), "key error");
    EXPECT_EQ(ids("NEWS_WAI_HUI"), stored);
}

TEST_F(AFNewsDataTest, ServerChecksTheKeyOfEverySignedRequest)
{
    const std::string url = m_data->newsListUrl("NEWS_WAI_HUI", "0");
    AFNetManager net;
    EXPECT_NE(net.httpRequest(url)->find("\"code\":0"), std::string::npos);
    // Changes the last digit of the key, to 1 if it was 0 and to 0 otherwise, so the result always
    // differs from the right key.
    std::string tampered = url.substr(0, url.size() - 1) + (url.back() == '0' ? '1' : '0');
    EXPECT_NE(net.httpRequest(tampered)->find("key error"), std::string::npos);
    // The key is correct for the first column, but a second column added behind it must still be
    // refused.
    EXPECT_NE(net.httpRequest(url + "&column=NEWS_GU_SHI")->find("key error"), std::string::npos);
}

TEST_F(AFNewsDataTest, CalendarKeepsTheLastGoodDayWhenALoadFails)
{
    // Before the first load the calendar is an empty array and not null, unlike a news column
    // without a list.
    EXPECT_EQ(m_data->calendarArray(), ns::Value::array());
    const ns::Value rows = { { { "Time", "20:30" }, { "Country", "美国" }, { "Item", "非农" }, { "Importance", "3" },
                               { "LastValue", "1" }, { "Prediction", "2" }, { "Actual", "3" } } };
    m_site.setCalendar("2015-06-02", rows);

    loadCalendar("2015-06-02");
    EXPECT_FALSE(m_screen->lastError);
    EXPECT_EQ(m_data->calendarArray(), rows);
    EXPECT_EQ(m_site.requests("/Calendar.aspx").back().query, "date=2015-06-02");

    for (auto fault : { FakePeer::Fault::Fail, FakePeer::Fault::Cut, FakePeer::Fault::Garbage }) {
        m_site.setFault(fault);
        // Asks for another day, so the rows found afterwards can only be those kept from the
        // earlier one.
        loadCalendar("2015-06-03");
        EXPECT_TRUE(m_screen->lastError) << int(fault);
        EXPECT_EQ(m_data->calendarArray(), rows);
    }
    m_site.setFault(FakePeer::Fault::None);
    loadCalendar("2015-06-03");  // a quiet day
    // A day without entries is a good answer and replaces the old rows; a failed load would have
    // kept them.
    EXPECT_EQ(m_data->calendarArray(), ns::Value::array());
}

TEST_F(AFNewsDataTest, ALoadThatNeverAnswersCallsBackOnceReleased)
{
    m_news.setFault(FakePeer::Fault::Stall);
    int before = m_screen->newsEnds;
    m_data->newsDataLoadWithNewsColumn("NEWS_WAI_HUI", 1, "0");
    // A server that stays silent is not reported as a failure within this short wait. Once
    // released, the same load ends normally without being started again.
    EXPECT_FALSE(ns::RunLoop::main().runUntil([&] { return m_screen->newsEnds > before; }, 0.2));
    m_news.release();
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return m_screen->newsEnds > before; }, 20));
    EXPECT_FALSE(m_screen->lastError);
    EXPECT_EQ(ids("NEWS_WAI_HUI").size(), 20u);
}

TEST_F(AFNewsDataTest, AGoneScreenIsNotCalled)
{
    // The calls are counted outside the screen: a screen kept alive by the
    // loader, and called, would count them.
    struct CountingScreen final : AFNewsDataDelegate, AFCalendarDataDelegate {
        explicit CountingScreen(std::shared_ptr<int> calls) : calls(std::move(calls)) {}
        void newsDataLoadEnd(const std::optional<ns::Error>&) override { ++*calls; }
        void calendarDataLoadEnd(const std::optional<ns::Error>&) override { ++*calls; }
        std::shared_ptr<int> calls;
    };
    auto calls = std::make_shared<int>(0);
    // A weak pointer, so the test can see whether the screen is gone without keeping it alive
    // itself.
    std::weak_ptr<CountingScreen> gone;
    {
        auto screen = std::make_shared<CountingScreen>(calls);
        gone = screen;
        m_data->setNewsDelegate(screen);
        m_data->setCalendarDelegate(screen);
        // The fixture's own screen is let go as well; the loader was given the counting screen in
        // its place.
        m_screen.reset();
    }  // the screen went away before its loads answered
    m_site.setCalendar("2015-06-02", { { { "Time", "20:30" } } });
    m_data->newsDataLoadWithNewsColumn("NEWS_WAI_HUI", 1, "0");
    m_data->calendarDataLoadWithData("2015-06-02");
    // No callback will come, so the wait watches the stored data of both loads. This also shows
    // that their results are kept with no screen to tell.
    ASSERT_TRUE(ns::RunLoop::main().runUntil(
        [&] { return m_data->newsDataWithNewsColumn("NEWS_WAI_HUI").is_array() && m_data->calendarArray().size() == 1; }, 20));
    ASSERT_TRUE(testsupport::waitUntilIdle());  // anything still posted runs
    EXPECT_TRUE(gone.expired()) << "the loader does not keep the screen";
    EXPECT_EQ(*calls, 0);
    EXPECT_EQ(ids("NEWS_WAI_HUI").size(), 20u);
}

TEST_F(AFNewsDataTest, SignedArticleDocumentParses)
{
    m_news.setArticle("NEWS_WAI_HUI", "42",
                      "<news><NewsTime>2015-06-02</NewsTime><NewsTitle>标题</NewsTitle>"
                      "<NewsContent><![CDATA[a<br><br>b]]></NewsContent></news>");
    // Read once and used for both the signature and the time field. Two readings could differ by a
    // second, and the key would no longer match the time sent.
    std::string time = AppSetting::manager()->httpUnixTime()["time"];
    std::string key = AFUtils::signature({ "NEWS_WAI_HUI", "42", time.substr(time.size() - 6),
                                           ns::Configuration::shared().string("news.signingKey") });
    AFUtils::QueryFields fields = { { "column", "NEWS_WAI_HUI" }, { "news_id", "42" }, { "time", time }, { "key", key } };
    AFNetManager net;
    auto document = net.httpRequest(AFUtils::urlWithQuery(m_news.url(""), "/news/newsDetail.aspx", fields));
    ASSERT_TRUE(document);
    // The document has no author, which comes out as an empty string. The break tags stay in the
    // content as text because they stand inside CDATA.
    EXPECT_EQ(AFNewsXmlParser::newsContentXmlParser(*document),
              (ns::Value { { "NewsTime", "2015-06-02" }, { "NewsTitle", "标题" }, { "NewsContent", "a<br><br>b" },
                           { "author", "" } }));

    // Puts a 0 in place of the key's first digit, or a 1 if it already was a 0, so the key is sure
    // to be wrong.
    fields[3].second = "0" + key.substr(1) == key ? "1" + key.substr(1) : "0" + key.substr(1);
    // A wrong key for an article comes back as "-100", while the list address answers it with a
    // readable "key error".
    EXPECT_EQ(net.httpRequest(AFUtils::urlWithQuery(m_news.url(""), "/news/newsDetail.aspx", fields)), "-100");
}
