/*
 * Derives the texts that records carry from the facts in CVANProtocolData, the host application's
 * settings and the clock. The digests and encodings are mostly forwarded to CVANUtils,
 * CVANDeflated and the platform's digest functions. No state is kept here, so each call reads the
 * clock and the settings anew.
 */
#include "analytics/CVANUtil.h"

#include "analytics/CVANDeflated.h"
#include "analytics/CVANUtils.h"
#include "analytics/CVStatsApp.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/security/Digest.h"
#include "platform/security/Random.h"

#include <cmath>
#include <ctime>

namespace {

// The pattern's result must fit in 31 characters plus the end mark; beyond that strftime leaves
// the buffer's contents unspecified. The two patterns used here need 10 and 8.
std::string localTime(const char* pattern)
{
    auto seconds = static_cast<std::time_t>(std::floor(ns::Clock::current().now()));
    std::tm local {};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, pattern, &local);
    return text;
}

}  // namespace

std::string CVANUtil::appVersionString()
{
    auto version = CVStatsApp::shared().appVersion();
    return version.empty() ? CVANProtocolData::appBundleVersionString() : version;
}

std::string CVANUtil::timezoneString() { return std::to_string(timezone()); }

// Height comes first, so a screen 640 wide and 1136 high gives "1136 x 640".
std::string CVANUtil::resolutionString()
{
    return ns::format("%d x %d", resolutionHeight(), resolutionWidth());
}

std::string CVANUtil::dateString() { return localTime("%Y-%m-%d"); }
std::string CVANUtil::timeString() { return localTime("%H:%M:%S"); }
std::string CVANUtil::idfv() { return CVANProtocolData::deviceIDVendorString(); }

std::string CVANUtil::sessionId()
{
    // The random numbers keep two ids apart even when made at the same clock reading. The
    // remainder changes only the largest value, 4294967295, which becomes 0.
    auto seed = ns::format("%f%@%u%u", ns::Clock::current().now(), CVStatsApp::shared().appid(),
                           sec::Random::uint32() % 4294967295u, sec::Random::uint32() % 4294967295u);
    return md5(seed);
}

std::string CVANUtil::md5(std::string_view text) { return CVANUtils::md5Value(text); }

// The result is binary and may contain zero bytes, so use its size and never treat it as a C
// string.
std::string CVANUtil::md5BytesWithString(std::string_view text)
{
    auto digest = sec::Digest::md5(text);
    return std::string(digest.begin(), digest.end());
}

std::string CVANUtil::bytesToHexString(std::string_view bytes, long count)
{
    // Must precede the cast, which would turn a negative count into a huge size. A count past the
    // end simply takes all the bytes.
    if (count < 1)
        return "";
    return ns::hexEncode(bytes.substr(0, static_cast<std::size_t>(count)));
}

std::string CVANUtil::sha1WithData(std::string_view bytes)
{
    return sec::Digest::hexDigest(sec::DigestAlgorithm::SHA1, bytes);
}

std::string CVANUtil::urlEncode(std::string_view text) { return CVANUtils::urlEncode(text); }
std::optional<std::string> CVANUtil::JSONFragment(const ns::Value& value) { return CVANUtils::JSONFragment(value); }
std::optional<ns::Value> CVANUtil::JSONValue(std::string_view text) { return CVANUtils::JSONValue(text); }
std::optional<std::string> CVANUtil::deflatedData(std::string_view bytes) { return CVANDeflated::deflatedData(bytes); }

std::optional<std::string> CVANUtil::deflatedDataPrefixedWith(std::string_view prefix, int level, std::string_view source)
{
    return CVANDeflated::deflatedDataPrefixedWith(prefix, level, source);
}

std::string CVANUtil::getString(std::string_view text, std::size_t bytesLength)
{
    if (!ns::isValidUtf8(text) || text.size() <= bytesLength)
        return std::string(text);
    // Needed because subString takes a limit of 0 to mean no limit and would return the whole
    // text.
    if (bytesLength == 0)
        return "";
    // subString returns nothing only for an empty text, and that has already been returned above.
    return CVANUtils::subString(text, bytesLength).value_or("");
}
