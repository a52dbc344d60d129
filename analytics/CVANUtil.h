#pragma once
// The one place where the analytics client describes the device, the
// application and the moment of a record, and computes its digests and
// encodings. The platform facts come as they are from CVANProtocolData;
// this class adds what the records derive from them. Class operations only;
// thread-safe.

#include "analytics/CVANProtocolData.h"
#include "platform/foundation/ValueFwd.h"

#include <optional>
#include <string>
#include <string_view>

class CVANUtil : public CVANProtocolData {
public:
    static std::string sdkTypeString() { return "iOS"; }
    static std::string sdkVersionString() { return "3.1.2"; }
    // The version the host application set, else the bundle's version.
    static std::string appVersionString();
    static std::string timezoneString();
    // "<height> x <width>" in pixels.
    static std::string resolutionString();
    // Now in the local time zone, "yyyy-MM-dd" and "HH:mm:ss".
    static std::string dateString();
    static std::string timeString();
    static std::string idfv();
    static std::string deviceJailBreakString() { return isDeviceJailBreak() ? "YES" : "NO"; }
    // A new session id: the upper-case MD5 of the time, the application key
    // and two random numbers.
    static std::string sessionId();

    // Upper-case hexadecimal MD5 of the UTF-8 bytes.
    static std::string md5(std::string_view text);
    // The 16 raw digest bytes.
    static std::string md5BytesWithString(std::string_view text);
    static std::string md5DataWithData(std::string_view bytes) { return md5BytesWithString(bytes); }
    // Lower-case hexadecimal; empty for a count below 1.
    static std::string bytesToHexString(std::string_view bytes, long count);
    static std::string sha1WithData(std::string_view bytes);
    static std::string sha1WithString(std::string_view text) { return sha1WithData(text); }
    static std::string urlEncode(std::string_view text);
    static std::optional<std::string> JSONFragment(const ns::Value& value);
    static std::optional<ns::Value> JSONValue(std::string_view text);
    static std::optional<std::string> deflatedData(std::string_view bytes);
    static std::optional<std::string> deflatedDataPrefixedWith(std::string_view prefix, int level, std::string_view source);
    // The longest leading part whose UTF-8 form fits in the limit.
    static std::string getString(std::string_view text, std::size_t bytesLength);
    static std::string returnCheck(const std::optional<std::string>& text) { return text.value_or(""); }
};
