/*
 * Checks the device texts, digests, time stamps and console lines that the social code produces.
 * The device tests write device.* keys into the shared configuration and then ask the static
 * getters, so an expected text follows from the values just set. That configuration outlives a
 * single test, so the fixture reloads it afterwards. The hardware address and time zone tests also
 * depend on the host's interfaces and the process's time zone. The console test stands apart: it
 * swaps in a sink that collects the lines and puts the default back before it reads them.
 */
#include "social/platforms/ConsoleLog.h"
#include "social/platforms/DeviceDescription.h"
#include "social/platforms/DeviceProfile.h"

#include "platform/foundation/Configuration.h"
#include "tests/support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>

namespace {

class DeviceDescriptionTest : public testing::Test {
protected:
    void TearDown() override { ns::Configuration::shared().reload(); }
    void set(const char* path, ns::Value value) { ns::Configuration::shared().set(path, std::move(value)); }
};

TEST_F(DeviceDescriptionTest, TextsComeFromTheProfile)
{
    set("device.machine", "iPhone6,2");
    set("device.carrier", "China Mobile");
    set("device.country", "CN");
    set("device.language", "zh-Hans");
    set("device.screenWidth", 320);
    set("device.screenHeight", 568);
    set("device.scale", 2);
    EXPECT_EQ(DeviceDescription::deviceModelString(), "iPhone6,2");
    EXPECT_EQ(DeviceDescription::carrierString(), "China Mobile");
    EXPECT_EQ(DeviceDescription::countryString(), "CN");
    EXPECT_EQ(DeviceDescription::languageString(), "zh-Hans");
    // Pixels, not points, with the height first: 568 * 2 = 1136 and 320 * 2 = 640.
    EXPECT_EQ(DeviceDescription::resolutionString(), "1136 x 640");
    EXPECT_EQ(DeviceDescription::advertisingIdentifierString(), "");

    // Just 1 and 2 give "0"; other values, the unset-looking 0 included, fall to "1".
    struct { int orientation; const char* text; } orientations[] = { { 1, "0" }, { 2, "0" }, { 3, "1" }, { 5, "1" }, { 6, "1" }, { 0, "1" } };
    for (auto c : orientations) {
        set("device.orientation", c.orientation);
        EXPECT_EQ(DeviceDescription::orientationString(), c.text) << c.orientation;
    }

    // Wi-Fi wins when both interfaces are up, and an empty list gives an empty text instead of a
    // guess.
    struct { ns::Value interfaces; const char* access; } networks[] = {
        { ns::Value::array({ "en0", "pdp_ip0" }), "WiFi" },
        { ns::Value::array({ "pdp_ip0" }), "CellNetwork" },
        { ns::Value::array(), "" },
    };
    for (const auto& c : networks) {
        set("device.interfaces", c.interfaces);
        EXPECT_EQ(DeviceDescription::accessString(), c.access) << c.interfaces.dump();
    }
    set("device.machine", "x86_64");  // the simulator is always on WiFi
    EXPECT_EQ(DeviceDescription::accessString(), "WiFi");
}

// The phone's "en0" is the profile's Wi-Fi interface: no host has an "en0",
// and asking for it printed an error for every request of the sharing client.
TEST_F(DeviceDescriptionTest, TheHardwareAddressIsTheWifiInterfaces)
{
    // Returns what was printed and hands the address out by reference, so one call checks both.
    // The flush moves text still buffered in stdout into the capture before it is read.
    auto read = [](std::optional<std::string>& address) {
        testing::internal::CaptureStdout();
        address = DeviceDescription::deviceMacString();
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    };
    struct {
        const char* interface;
        std::optional<std::string> address;
        const char* printed;
    } cases[] = {
        { "lo", "00:00:00:00:00:00", "" },
        { "no-such0", std::nullopt, "Error: if_nametoindex error\n" },
    };
    std::optional<std::string> address;
    for (const auto& c : cases) {
        set("device.wifiInterface", c.interface);
        EXPECT_EQ(read(address), c.printed) << c.interface;
        EXPECT_EQ(address, c.address) << c.interface;
    }

    // Drops the wifiInterface override of the loop, so the profile names the host's own interface
    // again.
    ns::Configuration::shared().reload();
    if (DeviceProfile::current().wifiInterface.empty())
        GTEST_SKIP() << "the host has no network interface but loopback";
    EXPECT_EQ(read(address), "");
    ASSERT_TRUE(address);
    EXPECT_TRUE(std::regex_match(*address, std::regex("([0-9A-F]{2}:){5}[0-9A-F]{2}"))) << *address;
}

TEST_F(DeviceDescriptionTest, TimeZoneInWholeHoursTowardZero)
{
    // POSIX zone texts count hours west of Greenwich, so the sign flips: "IST-5:30" is 5.5 hours
    // ahead and gives "5", while "NST+3:30" is -3.5 and gives "-3", where rounding down would give
    // "-4".
    struct { const char* zone; const char* hours; } zones[] = { { "IST-5:30", "5" }, { "NST+3:30", "-3" }, { "UTC0", "0" } };
    for (auto c : zones) {
        testsupport::ScopedTimeZone zone(c.zone);
        EXPECT_EQ(DeviceDescription::timezoneString(), c.hours) << c.zone;
    }
}

TEST_F(DeviceDescriptionTest, DigestsAndStamps)
{
    EXPECT_EQ(DeviceDescription::md5Value(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(DeviceDescription::md5Value("4d2a91c07be35f18a06c2e94"), "1EC36DFDEC727114B4C9A324A4859755");
    EXPECT_TRUE(std::regex_match(DeviceDescription::UUIDMD5String(), std::regex("[0-9A-F]{32}")));
    EXPECT_NE(DeviceDescription::UUIDString(), DeviceDescription::UUIDString());
    EXPECT_TRUE(std::regex_match(DeviceDescription::dateString(), std::regex(R"(\d{4}-\d\d-\d\d)")));
    EXPECT_TRUE(std::regex_match(DeviceDescription::timeMSString(), std::regex(R"(\d\d:\d\d:\d\d\.\d{3})")));
}

TEST(ConsoleLog, WritesOnlyWhenOpenWithItsPrefix)
{
    std::vector<std::string> lines;
    // The sink writes into a local vector by reference, so it has to be removed before this test
    // returns.
    ConsoleLog::setSink([&](std::string_view line) { lines.emplace_back(line); });
    ConsoleLog log;
    log.write("hidden");
    log.write(std::nullopt);
    EXPECT_TRUE(lines.empty());

    log.setOpen(true);
    log.write("plain 100%% sure");
    log.setPrefix("CVSocial:");
    log.write("prefixed");
    log.write(std::nullopt);
    ConsoleLog::setSink(nullptr);
    ASSERT_EQ(lines.size(), 3u);
    const std::string stamp = R"(\[\d\d:\d\d:\d\d\.\d{3}\( *\d+\)\] - )";
    // The doubled percent sign comes out doubled, which shows that the text is not treated as a
    // format. A text is followed by a space and the line end; a missing one prints "nil" without
    // that space and without the prefix.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(stamp + R"(plain 100%% sure \n)"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(stamp + R"(CVSocial: prefixed \n)"))) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(stamp + R"(nil\n)"))) << lines[2];
}

}  // namespace
