/*
 * Keeps the values that describe this installation, each in its own guard, and joins them with
 * device and app facts into the header object. They are read afresh for each header, so a setter
 * affects only headers built after it. The device token is kept apart: the header does not carry
 * it, and deviceToken() can fall back to the copy in CVPCoreData. headerDictionaryWithLocation is
 * headerDictionaryWithTs with the current time filled in.
 */
#include "push/CVPInstallation.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/SharedInstance.h"
#include "push/CVPCoreData.h"
#include "push/CVPTools.h"
#include "push/CVPushProtocolData.h"

#include <memory>

namespace {

ns::SharedInstance<CVPInstallation> s_sharedCVPInstallation;

}  // namespace

CVPInstallation& CVPInstallation::currentInstallation() { return *s_sharedCVPInstallation.get(); }

void CVPInstallation::resetCurrentInstallation() { s_sharedCVPInstallation.reset(); }

std::string CVPInstallation::appKey() const { return m_appKey.get(); }
void CVPInstallation::setAppKey(std::string appKey) { m_appKey.set(std::move(appKey)); }
std::string CVPInstallation::channel() const { return m_channel.get(); }
void CVPInstallation::setChannel(std::string channel)
{
    // Together with the member's default, this keeps the channel in the header from ever being
    // empty.
    m_channel.set(channel.empty() ? "App Store" : std::move(channel));
}
std::string CVPInstallation::uniqueId() const { return m_uniqueId.get(); }
void CVPInstallation::setUniqueId(std::string uniqueId)
{
    // Once set, the id can be replaced but not cleared, short of resetCurrentInstallation.
    if (!uniqueId.empty())
        m_uniqueId.set(std::move(uniqueId));
}
unsigned CVPInstallation::registerRemoteNotificationTypes() const { return m_types.get(); }
void CVPInstallation::setRegisterRemoteNotificationTypes(unsigned types) { m_types.set(types); }
bool CVPInstallation::badgeClear() const { return m_badgeClear.get(); }
void CVPInstallation::setBadgeClear(bool clear) { m_badgeClear.set(clear); }
bool CVPInstallation::autoAlert() const { return m_autoAlert.get(); }
void CVPInstallation::setAutoAlert(bool autoAlert) { m_autoAlert.set(autoAlert); }

std::optional<std::string> CVPInstallation::deviceToken() const
{
    // The token given in this run comes first: CVPCoreData gets a new one only after the service
    // has taken it, and until then may still hold the previous one.
    if (std::string token = m_deviceToken.get(); !token.empty())
        return token;
    std::optional<ns::Data> stored = CVPCoreData::sharedInstance().token();
    return stored ? CVPTools::tokenStringWithData(*stored) : std::nullopt;
}

void CVPInstallation::setDeviceTokenData(const ns::Data& token)
{
    std::optional<std::string> hex = CVPTools::tokenStringWithData(token);
    // A token that gives no text is kept as empty, which sends deviceToken() to the stored token.
    m_deviceToken.set(hex.value_or(""));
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
    // Written even when empty, unlike unique_id below.
    header["appkey"] = appKey();
    header["channel"] = channel();
    header["sdk_type"] = "iOS";
    if (std::string unique = uniqueId(); !unique.empty())
        header["unique_id"] = unique;
    // A time stamp of 0 is still written; only an absent one drops the key.
    if (ts)
        header["req_time"] = *ts;
    if (location) {
        header["lng"] = location->longitude;
        header["lat"] = location->latitude;
        // This is the location's own time, which can be older than req_time.
        header["gps_time"] = location->timestamp;
    }
    return header;
}

CVJsonValue CVPInstallation::headerDictionaryWithLocation(const std::optional<CVPLocation>& location) const
{
    return headerDictionaryWithTs(ns::Clock::current().now(), location);
}
