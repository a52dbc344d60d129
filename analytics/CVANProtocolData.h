#pragma once
// The platform facts behind the analytics client's device and application
// description: hardware, system, screen, network, carrier, locale, bundle
// keys and identifiers. Each answer comes from the platform unless a test
// set an override for it. Texts are empty, never missing, when the platform
// has no value. On this platform the advertising identifier is always empty
// and no location is collected. Thread-safe.

#include <optional>
#include <string>
#include <vector>

class CVANProtocolData {
public:
    // Values that replace the platform's answers (tests).
    struct Overrides {
        std::optional<std::string> machine;             // "hw.machine"
        std::optional<std::string> model;               // device model name
        std::optional<std::string> osVersion;
        std::optional<std::vector<std::string>> ipv4InterfaceNames;  // non-loopback, with an IPv4 address
        std::optional<std::string> carrier;
        std::optional<std::string> country;
        std::optional<std::string> language;
        std::optional<long> timezoneOffsetSeconds;
        std::optional<std::string> idfv;
        std::optional<std::string> sharedUDID;
        std::optional<std::string> bundleVersion;
        std::optional<std::string> bundleShortVersion;
        std::optional<std::string> bundleIdentifier;
        std::optional<std::string> bundleDisplayName;
        std::optional<double> screenWidth;   // points
        std::optional<double> screenHeight;  // points
        std::optional<double> screenScale;   // 0: a screen without scale
        std::optional<bool> jailbroken;
        std::optional<bool> pad;
    };
    static void setOverrides(Overrides overrides);
    static void clearOverrides() { setOverrides({}); }

    static std::string deviceModelString();
    static std::string osString() { return "iOS"; }
    static std::string osVersionString();
    static std::string appBundleVersionString();
    static std::string appShortVersionString();
    static std::string appPackageNameString();
    static std::string appDisplayNameString();
    static std::string countryString();
    static std::string languageString();
    // Offset from GMT in whole hours, truncated toward zero.
    static long timezone();
    static int resolutionHeight();
    static int resolutionWidth();
    // "WiFi", "CellNetwork" or "".
    static std::string accessString();
    static std::string carrierString();
    static std::string deviceIDVendorString();
    // Always empty here: no advertising identifier is reported.
    static std::string idfa() { return ""; }
    static std::string sharedUDIDString();
    static std::string deviceMacAddressString() { return "02:00:00:00:00:00"; }
    static bool isDeviceJailBreak();
    static bool isPad();
    static std::string latString() { return ""; }
    static std::string lngString() { return ""; }
    static std::string cpuString() { return ""; }
    static std::string UUIDString();
    static std::string UUIDMD5String();
    static std::string timeMSString();
};
