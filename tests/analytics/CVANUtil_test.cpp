// The analytics helpers: digests, encodings, JSON, query strings, cutting,
// compression and the device description.
#include "analytics/CVANDeflated.h"
#include "analytics/CVANProtocolData.h"
#include "analytics/CVANUtil.h"
#include "analytics/CVANUtils.h"
#include "analytics/CVStatsApp.h"
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Compares the results of static helper calls with literal values. The pure helpers take their
// input as arguments; the device, zone and access checks first put values into CVANProtocolData
// through OverridesScope. That scope installs the values when built and clears them when
// destroyed, so neither a failed assertion nor the next loop pass leaves them behind. Clearing
// does not bring back an earlier set, so scopes must not be nested. The version checks also change
// the shared CVStatsApp, which is reset before and after them.
struct OverridesScope {
    explicit OverridesScope(CVANProtocolData::Overrides values) { CVANProtocolData::setOverrides(std::move(values)); }
    ~OverridesScope() { CVANProtocolData::clearOverrides(); }
};

}  // namespace

TEST(CVANUtil, Digests)
{
    // The MD5 text is upper case, while SHA-1 and the hex helper give lower case. The comparisons
    // are case-sensitive, so unifying the case in either helper fails here.
    EXPECT_EQ(CVANUtil::md5("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(CVANUtil::md5BytesWithString("abc").size(), 16u);
    EXPECT_EQ(CVANUtil::sha1WithString("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(CVANUtil::bytesToHexString("\x01\xab\xff", 3), "01abff");
    // The length argument decides how much is read, not the text: zero bytes give an empty string.
    EXPECT_EQ(CVANUtil::bytesToHexString("\x01\xab", 0), "");
    EXPECT_EQ(CVANUtils::base64Encode("ab"), "YWI=");
}

TEST(CVANUtil, UrlEncodeSet)
{
    // A space becomes %20, not the plus sign of form encoding, and a plus sign itself is escaped.
    EXPECT_EQ(CVANUtil::urlEncode("!*'\"();:@&=+$,/?%#[] "), "%21%2A%27%22%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20");
    // Letters, digits and - . _ ~ pass unchanged; 中 is escaped byte by byte from its UTF-8 form E4
    // B8 AD.
    EXPECT_EQ(CVANUtil::urlEncode("aZ09-._~中"), "aZ09-._~%E4%B8%AD");
    EXPECT_EQ(CVANUtils::urlDecode("a%20b%E4%B8%AD"), "a b中");
}

TEST(CVANUtil, Json)
{
    EXPECT_EQ(CVANUtil::JSONFragment(ns::Value(5)), "5");
    EXPECT_EQ(CVANUtil::JSONFragment(ns::Value(true)), "true");
    EXPECT_EQ(CVANUtil::JSONFragment(nullptr), "null");
    EXPECT_EQ(CVANUtil::JSONFragment(ns::Value { { "a", { 1, "x" } } }), "{\"a\":[1,\"x\"]}");
    // Binary data has no JSON form, so the result is an empty optional, unlike a null value, which
    // gives the text "null".
    EXPECT_FALSE(CVANUtil::JSONFragment(ns::Value::binary({ 1, 2 })).has_value());

    EXPECT_EQ(CVANUtil::JSONValue("{\"a\":1}"), (ns::Value { { "a", 1 } }));
    // A bare number is refused when parsing although JSONFragment writes one, so the two calls are
    // not inverses for scalars.
    EXPECT_FALSE(CVANUtil::JSONValue("5").has_value());
    EXPECT_FALSE(CVANUtil::JSONValue("{\"a\":").has_value());
    // Both strings are balanced, so depth alone decides: 512 nested arrays parse and 513 do not.
    std::string deep512 = std::string(512, '[') + std::string(512, ']');
    std::string deep513 = std::string(513, '[') + std::string(513, ']');
    EXPECT_TRUE(CVANUtil::JSONValue(deep512).has_value());
    EXPECT_FALSE(CVANUtil::JSONValue(deep513).has_value());
}

TEST(CVANUtil, DictionaryHelpers)
{
    ns::Value dictionary { { "n", 12 }, { "t", "34" }, { "bad", "12a" }, { "null", nullptr }, { "d", { { "x", 1 } } } };
    EXPECT_EQ(CVANUtils::getIntergerFromDictionary(dictionary, "n"), 12);
    EXPECT_EQ(CVANUtils::getIntergerFromDictionary(dictionary, "t"), 34);
    // 2147483647 is the fallback for text that is not wholly a number, for an empty key and for a
    // value that is not a dictionary. A caller cannot tell it from a stored 2147483647.
    EXPECT_EQ(CVANUtils::getIntergerFromDictionary(dictionary, "bad"), 2147483647);
    EXPECT_EQ(CVANUtils::getIntergerFromDictionary(dictionary, ""), 2147483647);
    EXPECT_EQ(CVANUtils::getIntergerFromDictionary(ns::Value::array(), "n"), 2147483647);
    EXPECT_EQ(CVANUtils::getStringFromDictionary(dictionary, "null"), "");
    EXPECT_EQ(CVANUtils::getStringFromDictionary(dictionary, "n"), "12");
    // A value of another type gives an empty object rather than null.
    EXPECT_EQ(CVANUtils::getDictionaryFromDictionary(dictionary, "t"), ns::Value::object());
    EXPECT_EQ(CVANUtils::getDictionaryFromDictionary(dictionary, "d"), (ns::Value { { "x", 1 } }));

    // A pair counts only with exactly one equals sign: "b" has none and "c=2=3" has two, so both
    // are dropped and only a remains.
    EXPECT_EQ(CVANUtils::dictionaryWithQueryString("a=1&b&c=2=3"), (ns::Value { { "a", "1" } }));
    // Keys and values are both decoded, and a pair with a malformed escape such as %zz is dropped
    // without failing the rest.
    EXPECT_EQ(CVANUtils::dictionaryWithQueryString("k%20=v%2B&x=%zz"), (ns::Value { { "k ", "v+" } }));
    EXPECT_EQ(CVANUtils::queryStringWithDictionary(ns::Value { { "a", "x y" }, { "b", "&" } }), "a=x%20y&b=%26");
}

TEST(CVANUtil, NumbersAndCutting)
{
    // A sign and a leading space are accepted, but the whole text must be used up and hold a
    // digit, which rules out "12a" and "-".
    for (const char* text : { "12", "-3", " 7" })
        EXPECT_TRUE(CVANUtils::isPureInt(text)) << text;
    for (const char* text : { "", "12a", "1.5", "-" })
        EXPECT_FALSE(CVANUtils::isPureInt(text)) << text;
    for (const char* text : { "1.5", "-.5", "3", "2e10" })
        EXPECT_TRUE(CVANUtils::isPureFloat(text)) << text;
    // Digits are needed both before the exponent and in it, so "e5" and "1e" fail while "2e10"
    // passes.
    for (const char* text : { ".", "1.5x", "e5", "1e" })
        EXPECT_FALSE(CVANUtils::isPureFloat(text)) << text;

    // "中" is three bytes: a cut never splits it.
    EXPECT_EQ(CVANUtil::getString("ab中文", 4), "ab");
    EXPECT_EQ(CVANUtil::getString("ab中文", 5), "ab中");
    EXPECT_EQ(CVANUtil::getString("ab中文", 8), "ab中文");
    EXPECT_EQ(CVANUtil::getString("ab", 0), "");
    // Empty text gives no value at all here. A limit of 0 means no cut for subString, whereas
    // getString returns an empty string for it.
    EXPECT_FALSE(CVANUtils::subString("", 3).has_value());
    EXPECT_EQ(CVANUtils::subString("abcdef", 0), "abcdef");
    // Four bytes would end one byte into the second character, so the cut moves back to 3.
    EXPECT_EQ(CVANUtils::subString("中文", 4), "中");

    // Both bounds are inclusive. The draws are random, so the loop checks the range only, not that
    // 3, 4 and 5 all turn up.
    for (int i = 0; i < 200; ++i) {
        auto value = CVANUtils::getRand(3, 5);
        EXPECT_GE(value, 3);
        EXPECT_LE(value, 5);
    }
}

TEST(CVANUtil, CompressionGivesZlibStreams)
{
    // Covers empty input, a long run and bytes with an embedded zero. The explicit length 3
    // matters: without it the string would end at the leading zero byte.
    for (std::string source : { std::string(), std::string(10000, 'a'), std::string("\x00\x01\x02", 3) }) {
        auto compressed = CVANUtil::deflatedData(source);
        ASSERT_TRUE(compressed.has_value());
        // The cast keeps the comparison right where char is signed, since 0x9C would otherwise
        // read as negative.
        EXPECT_EQ(static_cast<unsigned char>((*compressed)[0]), 0x78);
        EXPECT_EQ(static_cast<unsigned char>((*compressed)[1]), 0x9C);
        // The extra byte gives the empty source a buffer with room in it; uncompress then sets
        // length to the real size.
        std::string back(source.size() + 1, '\0');
        uLongf length = back.size();
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &length,
                             reinterpret_cast<const Bytef*>(compressed->data()), compressed->size()),
                  Z_OK);
        EXPECT_EQ(back.substr(0, length), source);
    }
    auto prefixed = CVANDeflated::deflatedDataPrefixedWith("PK", 9, "xyz");
    ASSERT_TRUE(prefixed.has_value());
    EXPECT_EQ(prefixed->substr(0, 2), "PK");
}

TEST(CVANUtil, DeviceDescriptionFromInjectedValues)
{
    CVANProtocolData::Overrides values;
    values.machine = "arm64";
    values.model = "iPhone";
    values.osVersion = "8.0";
    values.ipv4InterfaceNames = std::vector<std::string> { "pdp_ip0" };
    values.country = "CN";
    values.language = "zh-Hans";
    // This is -12600 seconds, or -3.5 hours. The expected -3 shows that the division drops the
    // fraction towards zero; rounding down would give -4.
    values.timezoneOffsetSeconds = -(3 * 3600 + 1800);
    values.idfv = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    values.sharedUDID = "0123456789abcdef0123456789abcdef01234567";
    values.bundleVersion = "101";
    values.bundleIdentifier = "org.brenmoor.app";
    values.bundleDisplayName = "行情";
    // The size is in points and is multiplied by the scale: 320 x 568 at 2 gives 640 x 1136, which
    // resolutionString writes with the height first.
    values.screenWidth = 320;
    values.screenHeight = 568;
    values.screenScale = 2;
    OverridesScope scope(values);

    EXPECT_EQ(CVANUtil::deviceModelString(), "arm64");
    EXPECT_EQ(CVANUtil::osString(), "iOS");
    EXPECT_EQ(CVANUtil::osVersionString(), "8.0");
    EXPECT_EQ(CVANUtil::accessString(), "CellNetwork");
    EXPECT_EQ(CVANUtil::timezone(), -3);
    EXPECT_EQ(CVANUtil::timezoneString(), "-3");
    EXPECT_EQ(CVANUtil::resolutionString(), "1136 x 640");
    EXPECT_EQ(CVANUtil::appPackageNameString(), "org.brenmoor.app");
    EXPECT_EQ(CVANUtil::appDisplayNameString(), "行情");
    EXPECT_EQ(CVANUtil::idfa(), "");
    EXPECT_EQ(CVANUtil::carrierString(), "");
    EXPECT_EQ(CVANUtil::deviceMacAddressString(), "02:00:00:00:00:00");
    EXPECT_EQ(CVANUtil::deviceJailBreakString(), "NO");
    EXPECT_EQ(CVANUtil::sessionId().size(), 32u);
    // Two calls give different ids, so code that needs one id for a whole session must keep the
    // value.
    EXPECT_NE(CVANUtil::sessionId(), CVANUtil::sessionId());

    // The version set by the host application wins over the bundle's.
    CVStatsApp::shared().reset();
    EXPECT_EQ(CVANUtil::appVersionString(), "101");
    // A version of blanks alone counts as not set, so the bundle's 101 still applies.
    CVStatsApp::shared().setAppVersion("  ");
    EXPECT_EQ(CVANUtil::appVersionString(), "101");
    CVStatsApp::shared().setAppVersion("2.0");
    EXPECT_EQ(CVANUtil::appVersionString(), "2.0");
    CVStatsApp::shared().reset();
}

TEST(CVANUtil, TimeZoneAndAccessRules)
{
    struct ZoneCase {
        long seconds;
        long hours;
    };
    // 5 h 45 min gives 5 and minus half an hour gives 0, so the fraction is dropped on both sides
    // of zero.
    for (auto c : { ZoneCase { -(3 * 3600 + 1800), -3 }, ZoneCase { 5 * 3600 + 2700, 5 }, ZoneCase { -1800, 0 },
                    ZoneCase { 8 * 3600, 8 } }) {
        CVANProtocolData::Overrides values;
        values.timezoneOffsetSeconds = c.seconds;
        OverridesScope scope(values);
        EXPECT_EQ(CVANUtil::timezone(), c.hours) << c.seconds;
    }
    struct AccessCase {
        const char* machine;
        std::vector<std::string> interfaces;
        const char* access;
    };
    // The machine is decided before the interfaces: i386 reports WiFi with only pdp_ip0 present.
    // On a device en0 wins over pdp_ip0, and no interface gives an empty string.
    const AccessCase cases[] = {
        { "x86_64", {}, "WiFi" },  // an emulator always reports the wireless network
        { "i386", { "pdp_ip0" }, "WiFi" },
        { "arm64", { "pdp_ip0", "en0" }, "WiFi" },
        { "arm64", { "pdp_ip0" }, "CellNetwork" },
        { "arm64", {}, "" },
    };
    for (const auto& c : cases) {
        CVANProtocolData::Overrides values;
        values.machine = c.machine;
        values.model = "iPhone";
        values.ipv4InterfaceNames = c.interfaces;
        OverridesScope scope(values);
        EXPECT_EQ(CVANUtil::accessString(), c.access) << c.machine;
    }
}
