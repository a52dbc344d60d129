#include "analytics/CVStats.h"

#include "analytics/CVANUtil.h"
#include "analytics/CVStatsApp.h"
#include "analytics/CVStatsCheckUpdate.h"
#include "analytics/CVStatsOnlineConfig.h"
#include "analytics/CVStatsCrash.h"
#include "analytics/CVStatsEvent.h"
#include "analytics/CVStatsInternal.h"
#include "analytics/CVStatsPageView.h"
#include "analytics/CVStatsSession.h"
#include "analytics/CVANEkv.h"

void CVStats::startWithAppkey(const std::string& appkey, int reportPolicy, const std::optional<std::string>& channelId)
{
    CVStatsSession::startWithAppkey(appkey, reportPolicy, channelId);
}

void CVStats::startWithAppkey(const std::string& appkey) { startWithAppkey(appkey, 1, std::nullopt); }
void CVStats::startSession() { CVStatsSession::shared().startSession(); }
void CVStats::setAppVersion(const std::string& version) { CVStatsApp::shared().setAppVersion(version); }
void CVStats::setCrashReportEnabled(bool enabled) { CVStatsCrash::setCrashReportEnabled(enabled); }
void CVStats::setLogEnabled(bool enabled) { CVStatsApp::shared().setLogEnabled(enabled); }
void CVStats::setLogSendInterval(double seconds) { CVStatsApp::shared().setLogSendInterval(seconds); }

void CVStats::setWrapperType(const std::string& type, const std::string& version)
{
    if (!type.empty())
        CVStatsInternal::shared().setWrapperType(type);
    if (!version.empty())
        CVStatsInternal::shared().setWrapperVersion(version);
}

void CVStats::logPageView(const std::string& pageName, int seconds) { CVStatsPageView::logPageView(pageName, seconds); }
void CVStats::beginLogPageView(const std::string& pageName) { CVStatsPageView::beginLogPageView(pageName); }
void CVStats::endLogPageView(const std::string& pageName) { CVStatsPageView::endLogPageView(pageName); }

void CVStats::event(const std::string& eventId) { CVStatsEvent::event(eventId); }
void CVStats::event(const std::string& eventId, const std::string& label) { CVStatsEvent::event(eventId, label); }
void CVStats::event(const std::string& eventId, int acc) { CVStatsEvent::event(eventId, acc); }
void CVStats::event(const std::string& eventId, const std::string& label, int acc) { CVStatsEvent::event(eventId, label, acc); }
void CVStats::eventDurations(const std::string& eventId, int milliseconds) { CVStatsEvent::eventDurations(eventId, milliseconds); }

void CVStats::eventDurations(const std::string& eventId, const std::string& label, int milliseconds)
{
    if (milliseconds >= 1 && milliseconds < CVStatsEvent::kMaxDurationMs)
        CVStatsEvent::eventDurations(eventId, label, milliseconds);
}

void CVStats::eventWithAttributes(const std::string& eventId, const ns::Value& attributes)
{
    CVStatsEvent::eventWithAttributes(eventId, attributes);
}

void CVStats::eventWithAttributesDurations(const std::string& eventId, const ns::Value& attributes, int milliseconds)
{
    if (milliseconds >= 1 && milliseconds < CVStatsEvent::kMaxDurationMs)
        CVStatsEvent::eventWithAttributesDurations(eventId, attributes, milliseconds);
}

void CVStats::eventWithAttributes(const std::string& eventId, const ns::Value& attributes, int counter)
{
    if (counter == 0 || !attributes.is_object()) {
        CVStatsEvent::eventWithAttributes(eventId, attributes);
        return;
    }
    ns::Value counted = attributes;
    counted[CVANEkv::kCounterKey] = std::to_string(counter);
    CVStatsEvent::eventWithAttributes(eventId, counted);
}

void CVStats::beginEvent(const std::string& eventId) { CVStatsEvent::beginEvent(eventId); }
void CVStats::endEvent(const std::string& eventId) { CVStatsEvent::endEvent(eventId); }
void CVStats::beginEvent(const std::string& eventId, const std::string& label) { CVStatsEvent::beginEvent(eventId, label); }
void CVStats::endEvent(const std::string& eventId, const std::string& label) { CVStatsEvent::endEvent(eventId, label); }

void CVStats::beginEventWithPrimaryKey(const std::string& eventId, const std::string& primaryKey, const ns::Value& attributes)
{
    CVStatsEvent::beginEventWithPrimaryKey(eventId, primaryKey, attributes);
}

void CVStats::endEventWithPrimaryKey(const std::string& eventId, const std::string& primaryKey)
{
    CVStatsEvent::endEventWithPrimaryKey(eventId, primaryKey);
}

bool CVStats::isJailbroken() { return CVANUtil::isDeviceJailBreak(); }

void CVStats::checkUpdate() { CVStatsCheckUpdate::shared()->checkUpdate(); }

void CVStats::checkUpdate(const std::string& title, const std::string& cancelButtonTitle, const std::string& otherButtonTitle)
{
    CVStatsCheckUpdate::shared()->checkUpdate(title, cancelButtonTitle, otherButtonTitle);
}

void CVStats::checkUpdateWithDelegate(std::function<void(const ns::Value&)> receiver)
{
    CVStatsCheckUpdate::shared()->checkUpdateWithDelegate(std::move(receiver));
}

void CVStats::updateOnlineConfig() { CVStatsOnlineConfig::shared().updateOnlineConfig(); }
ns::Value CVStats::getConfigParams() { return CVStatsOnlineConfig::shared().getConfigParams(); }
std::optional<std::string> CVStats::getConfigParams(const std::string& key) { return CVStatsOnlineConfig::shared().getConfigParams(key); }
std::string CVStats::getAdURL() { return CVStatsOnlineConfig::shared().getAdURLFromServer(); }
