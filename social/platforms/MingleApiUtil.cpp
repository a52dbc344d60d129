/*
 * Builds and tests the URLs exchanged with Mingle, converts property lists to and from binary
 * data, and answers questions about the device and Mingle's presence. The installed tests, the
 * launch and the platform-id URL go through getAppUrl, so its refusal of an empty scheme stops
 * them before the system is asked. getSDKVersion prefers the version published on a named
 * pasteboard and falls back on a URL probe. The system version and screen class sit in two
 * file-level caches that resetCaches returns to their unread values.
 */
#include "social/platforms/MingleApiUtil.h"

#include "platform/foundation/PropertyList.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/Screen.h"

#include <cstdint>
#include <cstdlib>

namespace {

double g_systemVersion = 0;  // below 0.1: not read yet
std::uint32_t g_screenClass = 0xFFFFFFFFu;  // all bits: not read yet

}  // namespace

bool MingleApiUtil::isiOS7plus()
{
    // atof stops at the second dot, so "7.1.2" reads as 7.1 and passes the 6.9 test, while "6.1.3"
    // reads as 6.1 and fails it. Text without a leading number gives 0, which is below 0.1 and so
    // is read again on the next call.
    if (g_systemVersion < 0.1)
        g_systemVersion = std::atof(ui::Device::current().systemVersion().c_str());
    return g_systemVersion > 6.9;
}

bool MingleApiUtil::is2xScreen()
{
    if (g_screenClass == 0xFFFFFFFFu) {
        ui::Screen screen = ui::Screen::main();
        // The stored class is 1 or 2, so a negative answer is cached as well.
        g_screenClass = screen.reportsScale() && screen.scale() == 2.0 ? 2 : 1;
    }
    return g_screenClass >= 2;
}

void MingleApiUtil::resetCaches()
{
    g_systemVersion = 0;
    g_screenClass = 0xFFFFFFFFu;
}

std::optional<ns::Value> MingleApiUtil::propertyListFromData(const std::optional<ns::Data>& data)
{
    if (!data)
        return std::nullopt;
    return ns::PropertyList::propertyListWithData(*data);
}

std::optional<ns::Data> MingleApiUtil::dataFromPropertyList(const ns::Value& propertyList)
{
    std::optional<std::string> bytes =
        ns::PropertyList::dataWithPropertyList(propertyList, ns::PropertyList::Format::Binary);
    if (!bytes)
        return std::nullopt;
    return ns::Data(bytes->begin(), bytes->end());
}

std::optional<std::string> MingleApiUtil::getMingleUrl(std::string_view appId)
{
    if (appId.empty())
        return std::nullopt;
    return "mingle://app/" + std::string(appId) + "/";
}

std::optional<std::string> MingleApiUtil::getMingleUrl(std::string_view appId, std::string_view extra)
{
    std::optional<std::string> base = getMingleUrl(appId);
    if (base)
        base->append(extra);
    return base;
}

std::optional<std::string> MingleApiUtil::getAppUrl(std::string_view scheme)
{
    if (scheme.empty())
        return std::nullopt;
    return std::string(scheme) + "://";
}

bool MingleApiUtil::isAppOpenUrl(std::string_view url, std::string_view appId)
{
    return !appId.empty() && url.starts_with(std::string(appId) + "://");
}

bool MingleApiUtil::isAppInstalledWithCatchException(std::string_view scheme)
{
    return isAppInstalledWithoutCatchException(scheme);
}

bool MingleApiUtil::isAppInstalledWithoutCatchException(std::string_view scheme)
{
    std::optional<std::string> url = getAppUrl(scheme);
    return url && ui::Application::shared().canOpenURL(*url);
}

bool MingleApiUtil::launchApp(std::string_view scheme)
{
    std::optional<std::string> url = getAppUrl(scheme);
    return url && ui::Application::shared().openURL(*url);
}

std::optional<std::string> MingleApiUtil::getAppUrlWithPlatformId(std::string_view scheme, std::string_view otherArgs)
{
    std::optional<std::string> url = getAppUrl(scheme);
    if (!url)
        return std::nullopt;
    *url += "platformId=mingle";
    if (!otherArgs.empty())
        *url += "/" + std::string(otherArgs);
    return url;
}

bool MingleApiUtil::isMGAppSupportApi() { return ui::Application::shared().canOpenURL("mingle://"); }

std::optional<std::string> MingleApiUtil::internalGetSDKVersion()
{
    auto pasteboard = ui::Pasteboard::pasteboardWithName(kSDKInformationPasteboard, false);
    if (!pasteboard)
        return std::nullopt;
    std::optional<ns::Value> information = propertyListFromData(pasteboard->dataForPasteboardType(kContentType));
    // An unreadable list, a list of another kind and a version that is not text all end as
    // nullopt, which getSDKVersion treats like a missing pasteboard.
    if (!information || !information->is_object())
        return std::nullopt;
    const ns::Value* version = ns::find(*information, "version");
    if (!version || !version->is_string())
        return std::nullopt;
    return version->get<std::string>();
}

std::string MingleApiUtil::getSDKVersion()
{
    if (std::optional<std::string> version = internalGetSDKVersion())
        return *version;
    return isMGAppSupportApi() ? "1.0" : "";
}
