/*
 * Checks the AFUtils helpers against fixed expected texts: hashing, URL building and signing, date
 * and time formatting, colours, the screen class and the information alert. The signing tests take
 * a time pair from AppSetting and pass it to the URL builder, so the clock is pinned to make the
 * keys repeatable. Time tests pin the zone as well, because the formats follow the device's local
 * time. Tests that change shared settings reload them afterwards, and the kept screen class is
 * reset with them.
 */
#include "AFLib/AFUtils.h"

#include "AFLib/AFNewsData.h"
#include "AFLib/AppSetting.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/uikit/Dialog.h"
#include "tests/support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Test values for the market settings, so the keys below are worked out
// from known texts.
class MarketSettings : public ::testing::Test {
protected:
    // Configuration is shared by the whole process; TearDown's reload removes these overrides
    // again.
    void SetUp() override
    {
        ns::Configuration& settings = ns::Configuration::shared();
        settings.set("market.baseUrl", "http://market.test:8080/");
        settings.set("market.token", "tok_test");
        settings.set("market.signingKey", "mkey_test");
    }
    void TearDown() override { ns::Configuration::shared().reload(); }

    // Holds the time still while the test runs: the pair signed into the URLs must match keys
    // computed for exactly this second.
    ns::ScopedVirtualClock m_clock { 1700000123.0 };
};

}  // namespace

TEST(AFUtils, Md5IsUpperCaseHexOfUtf8UpToNul)
{
    EXPECT_EQ(AFUtils::md5("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(AFUtils::md5("中文&="), "6D5E0CE41E13AF02E3DD9C2C029CBBEE");
    // The explicit length of 7 carries the NUL and "def" into the call; a plain literal would
    // already end at the NUL and prove nothing.
    EXPECT_EQ(AFUtils::md5(std::string_view("abc\0def", 7)), AFUtils::md5("abc"));
    // The parts are joined with no separator, so this is the hash of "abc" again, but in lower
    // case, unlike md5.
    EXPECT_EQ(AFUtils::signature({ "a", "b", "c" }), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(AFUtils, ValuesArePercentEncodedFromUtf8)
{
    EXPECT_EQ(AFUtils::percentEncode("aZ09-_.~"), "aZ09-_.~");
    EXPECT_EQ(AFUtils::percentEncode("p&w=1+2%"), "p%26w%3D1%2B2%25");
    EXPECT_EQ(AFUtils::percentEncode("密 码"), "%E5%AF%86%20%E7%A0%81");
    // The "&" and "=" inside the password are encoded, so the value cannot turn into a second
    // parameter named gid.
    EXPECT_EQ(AFUtils::queryString({ { "username", "a b" }, { "password", "x&gid=2" } }),
              "username=a%20b&password=x%26gid%3D2");
    // The slash ending the base and the one starting the path become one, and without parameters
    // no "?" is added.
    EXPECT_EQ(AFUtils::urlWithQuery("http://h:1/", "/p.aspx", { { "k", "v" } }), "http://h:1/p.aspx?k=v");
    EXPECT_EQ(AFUtils::urlWithQuery("http://h:1", "/p.aspx", {}), "http://h:1/p.aspx");
}

TEST_F(MarketSettings, SignedMarketUrlsMatchGoldenStrings)
{
    ns::Value pair = AppSetting::manager()->httpUnixTime();
    // time_key is the last six digits of time, leading zeros kept: 1700000123 gives "000123".
    ASSERT_EQ(pair, (ns::Value { { "time", "1700000123" }, { "time_key", "000123" } }));

    // md5("SGE" "000123" "tok_test" "mkey_test") and md5("custom" ...).
    const std::string sgeKey = "30acafd54cfbceb3d495da38c89efefc";
    const std::string customKey = "0fe2acbff6f6665e40896eab0f66d3b1";
    const std::string tail = "&time=1700000123&token=tok_test&key=";

    // The key covers the exchange text, time_key, token and signing key, but not the other
    // parameters. That is why the list, time and kline URLs below all end in the same sgeKey
    // although their code and type differ.
    EXPECT_EQ(AFUtils::marketUrl("/list.php", { { "excode", "SGE" } }, "SGE", pair),
              "http://market.test:8080/list.php?excode=SGE" + tail + sgeKey);
    EXPECT_EQ(AFUtils::marketUrl("/custom.php", { { "excode", "custom" }, { "code", "TJPME|A,WH|B" } }, "custom", pair),
              "http://market.test:8080/custom.php?excode=custom&code=TJPME%7CA%2CWH%7CB" + tail + customKey);
    EXPECT_EQ(AFUtils::marketUrl("/time.php", { { "excode", "SGE" }, { "code", "Au(T+D)" } }, "SGE", pair),
              "http://market.test:8080/time.php?excode=SGE&code=Au%28T%2BD%29" + tail + sgeKey);
    EXPECT_EQ(AFUtils::marketUrl("/kline.php", { { "excode", "SGE" }, { "code", "AUTD" }, { "type", "min5" } }, "SGE",
                                 pair),
              "http://market.test:8080/kline.php?excode=SGE&code=AUTD&type=min5" + tail + sgeKey);
}

// The keys the client ships with, not the fakes' copy of them: the expected
// keys were worked out by hand from the texts in resources/config.
TEST(AFUtils, ShippedSettingsSignWithTheirOwnKeys)
{
    // Drops overrides left in the shared configuration, so the shipped values are the ones signed
    // with.
    ns::Configuration::shared().reload();
    ns::ScopedVirtualClock clock(1700000123.0);
    ns::Value pair = AppSetting::manager()->httpUnixTime();
    // md5("SGE" "000123" "w_095_7i1g1q5n3e2l3364j8e8v9j7u08i764v" "qdw_tag_bazaar_5183")
    EXPECT_EQ(AFUtils::marketUrl("/list.php", { { "excode", "SGE" } }, "SGE", pair),
              "http://127.0.0.1:18101/list.php?excode=SGE&time=1700000123&token=w_095_7i1g1q5n3e2l3364j8e8v9j7u08i764v"
              "&key=dd1b7c086b526dab19bc21bcb4cad281");
    // md5("NEWS_YAO_WEN" "0" "000123" "vyj_gms_mfrldvzq_5478")
    EXPECT_EQ(AFNewsData::manager()->newsListUrl("NEWS_YAO_WEN", "0"),
              "http://127.0.0.1:18102/news/news.aspx?column=NEWS_YAO_WEN&last_id=0&time=1700000123"
              "&key=7d4ce3696a31db8baec7834a1bbc9acd");
    // Drops the shared news manager, so a later test does not meet the one used here.
    AFNewsData::resetManager();
}

TEST(AFUtils, EpochTextsFormatInTheDeviceZone)
{
    testsupport::ScopedTimeZone zone("Asia/Shanghai");
    // 2015-06-02 15:05:09 in UTC+8.
    const std::string epoch = "1433228709";
    EXPECT_EQ(AFUtils::unixTimeHand(epoch), "15:05:09");  // 24-hour clock
    EXPECT_EQ(AFUtils::unixTimePoint(epoch), "2015-06-02");
    EXPECT_EQ(AFUtils::unixTimePointYYYYMMDDHHMM(epoch), "2015-06-02 15:05");
    // Day, hour and minute run together: the 2nd at 15:05 gives "021505".
    EXPECT_EQ(AFUtils::unixTimePointMin(epoch), "021505");
    EXPECT_EQ(AFUtils::unixTime(epoch), "15:05");
    EXPECT_EQ(AFUtils::unixTimeMinute(epoch), 5);
    // Beyond 32 bits: 2100-01-01 08:00:00 in UTC+8.
    EXPECT_EQ(AFUtils::unixTimePointYYYYMMDDHHMM("4102444800"), "2100-01-01 08:00");
    // Text that is not a number is the epoch itself.
    EXPECT_EQ(AFUtils::unixTimePoint("abc"), "1970-01-01");
}

TEST(AFUtils, ClockTimesPadToTwoDigits)
{
    testsupport::ScopedTimeZone zone("UTC");
    EXPECT_EQ(AFUtils::unixTime("0"), "00:00");
    // 32700 s is 9 h (32400) plus 300 s, so both the hour and the minute need a leading zero.
    EXPECT_EQ(AFUtils::unixTime("32700"), "09:05");
    EXPECT_EQ(AFUtils::unixTime("83400"), "23:10");
}

TEST(AFUtils, NowFormatsFollowTheClock)
{
    testsupport::ScopedTimeZone zone("UTC");
    // The fraction checks that seconds are cut, not rounded: .75 still reads as second 09.
    ns::ScopedVirtualClock clock(1433228709.75);  // 2015-06-02 07:05:09.75 UTC
    EXPECT_EQ(AFUtils::localUnixTime(), 1433228709);
    EXPECT_EQ(AFUtils::nowMinute(), 5);
    EXPECT_EQ(AFUtils::dateStringAForNow(), "06-02 07:05");
    // The format argument has no effect; the full date and time come back whatever is passed.
    EXPECT_EQ(AFUtils::dateStringNowForFormat("ignored"), "2015-06-02 07:05:09");
    // Minutes are added as seconds: 1433228709 + 30 * 60 = 1433230209.
    EXPECT_EQ(AFUtils::nowDataChangeMinToUnixTime(30), "1433230209");  // 07:30:09
}

TEST(AFUtils, Rfc822DatesBecomeLocalTimestamps)
{
    testsupport::ScopedTimeZone zone("Asia/Shanghai");
    EXPECT_EQ(AFUtils::stringToDate("Tue, 02 Jun 2015 08:30:00 +0800"), "2015-06-02 08:30:00");
    // The same instant as the line above written with another offset, so both must give the same
    // local text.
    EXPECT_EQ(AFUtils::stringToDate("Tue, 02 Jun 2015 00:30:00 +0000"), "2015-06-02 08:30:00");
    // No month name: read as it stands after the first five characters.
    EXPECT_EQ(AFUtils::stringToDate("Wed, 3 12 2014 23:59:59 +0800"), "2014-12-03 23:59:59");
    // Unreadable input gives an empty string. Day 32 is refused too, not carried over into July.
    for (const char* bad : { "", "Tue,", "garbage text here", "Tue, 32 Jun 2015 08:30:00 +0800" })
        EXPECT_EQ(AFUtils::stringToDate(bad), "") << bad;
}

TEST(AFUtils, ColoursFromComponentsAndPackedRgb)
{
    EXPECT_EQ(AFUtils::UIColorFromRed(245, 232, 122), cg::Color(245 / 255.0, 232 / 255.0, 122 / 255.0));
    // Each byte of the packed value is one component: 0x2E is 46, divided by 255. The alpha comes
    // from the second argument.
    cg::Color packed = AFUtils::UIColorFromRGB(0x2E2E2E, 0.5f);
    EXPECT_EQ(packed, cg::Color(46 / 255.0, 46 / 255.0, 46 / 255.0, 0.5));
}

TEST(AFUtils, ScreenClassFollowsTheDeviceAndIsKept)
{
    struct Case {
        const char* idiom;
        double height;
        double scale;
        int resolution;
    };
    // On a phone the scale separates 1 from 2 at height 480, and the taller screens give 3. A pad
    // gives 5 at either scale.
    const Case cases[] = {
        { "phone", 480, 1, 1 }, { "phone", 480, 2, 2 }, { "phone", 568, 2, 3 },
        { "phone", 667, 2, 3 }, { "pad", 1024, 1, 5 },  { "pad", 1024, 2, 5 },
        // Screens that cannot report a scale (setting 0), whatever their height.
        { "phone", 480, 0, 1 }, { "phone", 568, 0, 1 }, { "pad", 1024, 0, 4 },
    };
    ns::Configuration& settings = ns::Configuration::shared();
    for (const Case& c : cases) {
        settings.set("device.idiom", c.idiom);
        settings.set("device.screenHeight", c.height);
        settings.set("device.scale", c.scale);
        // Without this, each round would get the class worked out for the first case.
        AFUtils::resetResolution();
        EXPECT_EQ(AFUtils::currentResolution(), c.resolution) << c.idiom << " " << c.height << "x" << c.scale;
    }
    settings.set("device.idiom", "phone");  // worked out once: a later change is not seen
    // The last case left 4, the class of a pad without a scale. A phone without a scale would give
    // 1, so 4 shows that the kept value was returned.
    EXPECT_EQ(AFUtils::currentResolution(), 4);
    // Reload comes before the reset, so the next class is worked out from the restored device
    // settings.
    settings.reload();
    AFUtils::resetResolution();
}

TEST(AFUtils, InformationAlertHasOneButton)
{
    // The list of shown dialogs is shared; it is emptied first so that the size of 1 counts this
    // alert alone.
    ui::Dialog::clearShownDialogs();
    AFUtils::alertMessage("网络请求异常，请稍后再试!");
    ASSERT_EQ(ui::Dialog::shownDialogs().size(), 1u);
    auto alert = ui::Dialog::shownDialogs().front();
    EXPECT_EQ(alert->title(), "信息");
    EXPECT_EQ(alert->message(), "网络请求异常，请稍后再试!");
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "好");
    alert->clickButtonAtIndex(0);  // no delegate to tell
    EXPECT_FALSE(alert->isVisible());
    ui::Dialog::clearShownDialogs();
}
