/*
 * Forwards the application's calls to the parts that do the work: session, events, page views,
 * location, settings, update check and online configuration. It keeps no state of its own. Apart
 * from waitForUploads, the operations begin with the main-thread check, before any shared object
 * is reached. A few add a little logic first: default start values, skipping empty wrapper texts,
 * a duration range, and a counter merged into the attributes. waitForUploads instead synchronizes
 * with the session queue and then the send queue.
 */
#include "analytics/CVStats.h"

#include "analytics/CVANEkv.h"
#include "analytics/CVANUtil.h"
#include "analytics/CVStatsApp.h"
#include "analytics/CVStatsCheckUpdate.h"
#include "analytics/CVStatsCrash.h"
#include "analytics/CVStatsEvent.h"
#include "analytics/CVStatsInternal.h"
#include "analytics/CVStatsOnlineConfig.h"
#include "analytics/CVStatsPageView.h"
#include "analytics/CVStatsSession.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/MainThread.h"

#include <chrono>
#include <future>

void CVStats::startWithAppkey(const std::string& appkey, int reportPolicy, const std::optional<std::string>& channelId)
{
    ns::requireMainThread();
    CVStatsSession::startWithAppkey(appkey, reportPolicy, channelId);
}

void CVStats::startWithAppkey(const std::string& appkey)
{
    ns::requireMainThread();
    // Fills in report policy 1 and no channel, then goes through the full overload, so both ways
    // of starting share one path.
    startWithAppkey(appkey, 1, std::nullopt);
}

void CVStats::startSession()
{
    ns::requireMainThread();
    CVStatsSession::shared().startSession();
}

void CVStats::setAppVersion(const std::string& version)
{
    ns::requireMainThread();
    CVStatsApp::shared().setAppVersion(version);
}

void CVStats::setCrashReportEnabled(bool enabled)
{
    ns::requireMainThread();
    CVStatsCrash::setCrashReportEnabled(enabled);
}

void CVStats::setLogEnabled(bool enabled)
{
    ns::requireMainThread();
    CVStatsApp::shared().setLogEnabled(enabled);
}

void CVStats::setLogSendInterval(double seconds)
{
    ns::requireMainThread();
    CVStatsApp::shared().setLogSendInterval(seconds);
}

void CVStats::setWrapperType(const std::string& type, const std::string& version)
{
    ns::requireMainThread();
    // Type and version are handled separately: an empty text leaves the stored one untouched, so
    // either can be set without the other.
    if (!type.empty())
        CVStatsInternal::shared().setWrapperType(type);
    if (!version.empty())
        CVStatsInternal::shared().setWrapperVersion(version);
}

void CVStats::setLatitude(double latitude, double longitude)
{
    ns::requireMainThread();
    CVStatsLocation::setLatitude(latitude, longitude);
}

void CVStats::setLocation(const std::optional<CVStatsLocation::Coordinate>& location)
{
    ns::requireMainThread();
    CVStatsLocation::setLocation(location);
}

void CVStats::logPageView(const std::string& pageName, int seconds)
{
    ns::requireMainThread();
    CVStatsPageView::logPageView(pageName, seconds);
}

void CVStats::beginLogPageView(const std::string& pageName)
{
    ns::requireMainThread();
    CVStatsPageView::beginLogPageView(pageName);
}

void CVStats::endLogPageView(const std::string& pageName)
{
    ns::requireMainThread();
    CVStatsPageView::endLogPageView(pageName);
}

void CVStats::event(const std::string& eventId)
{
    ns::requireMainThread();
    CVStatsEvent::event(eventId);
}

void CVStats::event(const std::string& eventId, const std::string& label)
{
    ns::requireMainThread();
    CVStatsEvent::event(eventId, label);
}

void CVStats::event(const std::string& eventId, int acc)
{
    ns::requireMainThread();
    CVStatsEvent::event(eventId, acc);
}

void CVStats::event(const std::string& eventId, const std::string& label, int acc)
{
    ns::requireMainThread();
    CVStatsEvent::event(eventId, label, acc);
}

void CVStats::eventDurations(const std::string& eventId, int milliseconds)
{
    ns::requireMainThread();
    CVStatsEvent::eventDurations(eventId, milliseconds);
}

void CVStats::eventDurations(const std::string& eventId, const std::string& label, int milliseconds)
{
    ns::requireMainThread();
    // The upper bound is exclusive. With the limit of 7,200,000, a duration of 7,199,999 is
    // forwarded, while 7,200,000, 0 and negative values are dropped without a message. The
    // overload without a label forwards its value without this test.
    if (milliseconds >= 1 && milliseconds < CVStatsEvent::kMaxDurationMs)
        CVStatsEvent::eventDurations(eventId, label, milliseconds);
}

void CVStats::eventWithAttributes(const std::string& eventId, const ns::Value& attributes)
{
    ns::requireMainThread();
    CVStatsEvent::eventWithAttributes(eventId, attributes);
}

void CVStats::eventWithAttributesDurations(const std::string& eventId, const ns::Value& attributes, int milliseconds)
{
    ns::requireMainThread();
    // The same range as for labelled durations: 1 passes, 0 does not, and a rejected call records
    // no event at all.
    if (milliseconds >= 1 && milliseconds < CVStatsEvent::kMaxDurationMs)
        CVStatsEvent::eventWithAttributesDurations(eventId, attributes, milliseconds);
}

void CVStats::eventWithAttributes(const std::string& eventId, const ns::Value& attributes, int counter)
{
    ns::requireMainThread();
    // A key can only be added to an object, so attributes of another kind go on unchanged and the
    // counter is left out. A counter of 0 means there is none to add.
    if (counter == 0 || !attributes.is_object()) {
        CVStatsEvent::eventWithAttributes(eventId, attributes);
        return;
    }
    // The caller's attributes are const, so the counter goes into a copy.
    ns::Value counted = attributes;
    // Stored as text, so a counter of 3 becomes "3" and -2 becomes "-2". An entry already under
    // this key is overwritten in the copy.
    counted[CVANEkv::kCounterKey] = std::to_string(counter);
    CVStatsEvent::eventWithAttributes(eventId, counted);
}

void CVStats::beginEvent(const std::string& eventId)
{
    ns::requireMainThread();
    CVStatsEvent::beginEvent(eventId);
}

void CVStats::endEvent(const std::string& eventId)
{
    ns::requireMainThread();
    CVStatsEvent::endEvent(eventId);
}

void CVStats::beginEvent(const std::string& eventId, const std::string& label)
{
    ns::requireMainThread();
    CVStatsEvent::beginEvent(eventId, label);
}

void CVStats::endEvent(const std::string& eventId, const std::string& label)
{
    ns::requireMainThread();
    CVStatsEvent::endEvent(eventId, label);
}

void CVStats::beginEventWithPrimaryKey(const std::string& eventId, const std::string& primaryKey, const ns::Value& attributes)
{
    ns::requireMainThread();
    CVStatsEvent::beginEventWithPrimaryKey(eventId, primaryKey, attributes);
}

void CVStats::endEventWithPrimaryKey(const std::string& eventId, const std::string& primaryKey)
{
    ns::requireMainThread();
    CVStatsEvent::endEventWithPrimaryKey(eventId, primaryKey);
}

bool CVStats::isJailbroken()
{
    ns::requireMainThread();
    return CVANUtil::isDeviceJailBreak();
}

void CVStats::checkUpdate()
{
    ns::requireMainThread();
    CVStatsCheckUpdate::shared()->checkUpdate();
}

void CVStats::checkUpdate(const std::string& title, const std::string& cancelButtonTitle, const std::string& otherButtonTitle)
{
    ns::requireMainThread();
    CVStatsCheckUpdate::shared()->checkUpdate(title, cancelButtonTitle, otherButtonTitle);
}

void CVStats::checkUpdateWithDelegate(std::function<void(const ns::Value&)> receiver)
{
    ns::requireMainThread();
    // The receiver is taken by value and moved on, which spares a second copy of whatever it
    // captured.
    CVStatsCheckUpdate::shared()->checkUpdateWithDelegate(std::move(receiver));
}

void CVStats::updateOnlineConfig()
{
    ns::requireMainThread();
    CVStatsOnlineConfig::shared().updateOnlineConfig();
}

ns::Value CVStats::getConfigParams()
{
    ns::requireMainThread();
    return CVStatsOnlineConfig::shared().getConfigParams();
}

std::optional<std::string> CVStats::getConfigParams(const std::string& key)
{
    ns::requireMainThread();
    return CVStatsOnlineConfig::shared().getConfigParams(key);
}

std::string CVStats::getAdURL()
{
    ns::requireMainThread();
    return CVStatsOnlineConfig::shared().getAdURLFromServer();
}

// Waits by queueing a marker behind the uploads. The session queue is drained first, because a
// launch job committed after the marker would not be covered by the wait.
bool CVStats::waitForUploads(double seconds)
{
    // The session start's launch job is committed on the session queue.
    CVStatsSession::shared().drain();
    // Shared ownership keeps the promise alive when the wait times out and this function returns
    // before the marker runs; a promise on the stack would be gone by then.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    // The send queue runs one job at a time, so the marker runs once the uploads queued ahead of
    // it have ended, whether they were delivered or not.
    CVStatsInternal::shared().sendLogQueue()->async([done] { done->set_value(); });
    // A result of true therefore means the queue got as far as the marker, not that the collector
    // accepted anything. With 0 seconds this merely polls.
    return finished.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
}
