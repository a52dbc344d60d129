#include "push/CVPInstallation.h"

#include "platform/foundation/Clock.h"
#include "push/CVPCoreData.h"
#include "push/CVPTools.h"
#include "push/CVPushProtocolData.h"

#include <memory>

namespace {

std::unique_ptr<CVPInstallation>& slot()
{
    static std::unique_ptr<CVPInstallation> installation;
    return installation;
}

std::mutex& slotMutex()
{
    static std::mutex mutex;
    return mutex;
}

}  // namespace

CVPInstallation& CVPInstallation::currentInstallation()
{
    std::lock_guard lock(slotMutex());
    if (!slot())
        slot().reset(new CVPInstallation());
    return *slot();
}

void CVPInstallation::resetCurrentInstallation()
{
    std::lock_guard lock(slotMutex());
    slot().reset();
}

std::string CVPInstallation::appKey() const { std::lock_guard lock(m_mutex); return m_appKey; }
void CVPInstallation::setAppKey(std::string appKey) { std::lock_guard lock(m_mutex); m_appKey = std::move(appKey); }
std::string CVPInstallation::channel() const { std::lock_guard lock(m_mutex); return m_channel; }
void CVPInstallation::setChannel(std::string channel)
{
    std::lock_guard lock(m_mutex);
    m_channel = channel.empty() ? "App Store" : std::move(channel);
}
std::string CVPInstallation::uniqueId() const { std::lock_guard lock(m_mutex); return m_uniqueId; }
void CVPInstallation::setUniqueId(std::string uniqueId)
{
    std::lock_guard lock(m_mutex);
    if (!uniqueId.empty())
        m_uniqueId = std::move(uniqueId);
}
unsigned CVPInstallation::registerRemoteNotificationTypes() const { std::lock_guard lock(m_mutex); return m_types; }
void CVPInstallation::setRegisterRemoteNotificationTypes(unsigned types) { std::lock_guard lock(m_mutex); m_types = types; }
bool CVPInstallation::badgeClear() const { std::lock_guard lock(m_mutex); return m_badgeClear; }
void CVPInstallation::setBadgeClear(bool clear) { std::lock_guard lock(m_mutex); m_badgeClear = clear; }
bool CVPInstallation::autoAlert() const { std::lock_guard lock(m_mutex); return m_autoAlert; }
void CVPInstallation::setAutoAlert(bool autoAlert) { std::lock_guard lock(m_mutex); m_autoAlert = autoAlert; }

std::optional<std::string> CVPInstallation::deviceToken() const
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_deviceToken.empty())
            return m_deviceToken;
    }
    std::optional<ns::Data> stored = CVPCoreData::sharedInstance().token();
    return stored ? CVPTools::tokenStringWithData(*stored) : std::nullopt;
}

void CVPInstallation::setDeviceTokenData(const ns::Data& token)
{
    std::optional<std::string> hex = CVPTools::tokenStringWithData(token);
    std::lock_guard lock(m_mutex);
    m_deviceToken = hex.value_or("");
}

CVJsonValue CVPInstallation::headerDictionaryWithTs(std::optional<double> ts, const std::optional<CVPLocation>& location) const
{
    CVJsonValue header = CVJsonValue::object();
    header["idfa"] = CVPTools::deviceIDAdverString();
    header["oid"] = CVPushProtocolData::sharedUDIDString();
    header["idfv"] = CVPushProtocolData::deviceIDVendorString();
    header["device_model"] = CVPushProtocolData::deviceModelString();
    header["resolution"] = CVPushProtocolData::resolutionString();
    header["os"] = CVPushProtocolData::osString();
    header["os_version"] = CVPushProtocolData::osVersionString();
    header["country"] = CVPushProtocolData::countryString();
    header["carrier"] = CVPushProtocolData::carrierString();
    header["access"] = CVPushProtocolData::accessString();
    header["language"] = CVPushProtocolData::languageString();
    header["timezone"] = CVPushProtocolData::timezoneString();
    header["package_name"] = CVPushProtocolData::appPackageNameString();
    header["app_version"] = CVPushProtocolData::appBundleVersionString();
    header["short_version"] = CVPushProtocolData::appShortVersionString();
    header["display_name"] = CVPushProtocolData::appDisplayNameString();
    header["sdk_version"] = CVPTools::sdkVersionString();
    header["appkey"] = appKey();
    header["channel"] = channel();
    header["sdk_type"] = "iOS";
    if (std::string unique = uniqueId(); !unique.empty())
        header["unique_id"] = unique;
    if (ts)
        header["req_time"] = *ts;
    if (location) {
        header["lng"] = location->longitude;
        header["lat"] = location->latitude;
        header["gps_time"] = location->timestamp;
    }
    return header;
}

CVJsonValue CVPInstallation::headerDictionaryWithLocation(const std::optional<CVPLocation>& location) const
{
    return headerDictionaryWithTs(ns::Clock::current().now(), location);
}
