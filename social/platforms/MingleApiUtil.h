#pragma once
// What the Mingle hand-over's parts share: the Mingle URL forms, presence
// tests by URL scheme, binary property lists, the system-version and
// screen-scale tests and the probe of Mingle's version.
//
// An empty app id or scheme stands for none: the answer is NO or nullopt.
// Main thread only; the two caches are not locked.

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

class MingleApiUtil {
public:
    // The system version is above 6.9 (read once per process).
    static bool isiOS7plus();
    // The screen's scale is exactly 2 (read once per process; 3 counts as 1).
    static bool is2xScreen();

    // Immutable containers; nullopt for no or unreadable data.
    static std::optional<ns::Value> propertyListFromData(const std::optional<ns::Data>& data);
    // The binary property-list format; nullopt when it cannot be written.
    static std::optional<ns::Data> dataFromPropertyList(const ns::Value& propertyList);

    // "mingle://app/<id>/", and the same directly followed by `extra`.
    static std::optional<std::string> getMingleUrl(std::string_view appId);
    static std::optional<std::string> getMingleUrl(std::string_view appId, std::string_view extra);
    // "<scheme>://".
    static std::optional<std::string> getAppUrl(std::string_view scheme);
    // The URL begins with "<appId>://".
    static bool isAppOpenUrl(std::string_view url, std::string_view appId);
    // The system can open "<scheme>://". Testing raises nothing here, so
    // both forms answer alike.
    static bool isAppInstalledWithCatchException(std::string_view scheme);
    static bool isAppInstalledWithoutCatchException(std::string_view scheme);
    static bool launchApp(std::string_view scheme);
    // "<scheme>://platformId=mingle", then "/<otherArgs>" when there are any.
    static std::optional<std::string> getAppUrlWithPlatformId(std::string_view scheme, std::string_view otherArgs = {});
    // The system can open "mingle://".
    static bool isMGAppSupportApi();
    // Mingle's version from its SDK information pasteboard.
    static std::optional<std::string> internalGetSDKVersion();
    // That version; without one "1.0" when Mingle answers, else "".
    static std::string getSDKVersion();

    // Tests: forget the cached system version and screen class.
    static void resetCaches();

    static constexpr const char* kSDKInformationPasteboard = "mingle_sdk_infomation";
    static constexpr const char* kContentType = "content";
};
