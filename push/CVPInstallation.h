#pragma once
// What identifies this installation to the push service, and the "header"
// object every request carries (keys in a fixed order). Set by CVPush at
// start-up; nothing of it is persisted. Main thread and the push queues.

#include "platform/foundation/Guarded.h"
#include "platform/foundation/SharedInstance.h"
#include "push/CVPLocation.h"
#include "social/platforms/CVJsonBase.h"

#include <mutex>
#include <optional>
#include <string>

class CVPInstallation {
public:
    static CVPInstallation& currentInstallation();
    // Tests: back to the defaults.
    static void resetCurrentInstallation();

    std::string appKey() const;
    void setAppKey(std::string appKey);
    std::string channel() const;
    void setChannel(std::string channel);  // "" gives "App Store"
    std::string uniqueId() const;
    void setUniqueId(std::string uniqueId);  // "" keeps the previous value
    // The device token in hexadecimal; else the stored token's; nullopt when
    // there is none.
    std::optional<std::string> deviceToken() const;
    void setDeviceTokenData(const ns::Data& token);
    unsigned registerRemoteNotificationTypes() const;
    void setRegisterRemoteNotificationTypes(unsigned types);
    bool badgeClear() const;
    void setBadgeClear(bool clear);
    bool autoAlert() const;
    void setAutoAlert(bool autoAlert);

    // "req_time" only with a time stamp; "lng", "lat", "gps_time" only with a
    // location.
    CVJsonValue headerDictionaryWithTs(std::optional<double> ts, const std::optional<CVPLocation>& location) const;
    CVJsonValue headerDictionaryWithLocation(const std::optional<CVPLocation>& location) const;

private:
    friend class ns::SharedInstance<CVPInstallation>;
    CVPInstallation() = default;

    ns::Guarded<std::string> m_appKey;
    ns::Guarded<std::string> m_channel { "App Store" };
    ns::Guarded<std::string> m_uniqueId;
    ns::Guarded<std::string> m_deviceToken;
    ns::Guarded<unsigned> m_types { 0 };
    ns::Guarded<bool> m_badgeClear { true };
    ns::Guarded<bool> m_autoAlert { true };
};
