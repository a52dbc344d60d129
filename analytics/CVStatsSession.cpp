/*
 * Turns the application's life cycle notifications into launch and terminate records and triggers
 * the send decision for each. startWithAppkey sets up the client and adds the observers; becoming
 * active leads to startSession, which prepares the store on the main thread and leaves the launch
 * record to a serial queue. stopSession first drains that queue, so a session's launch work is
 * finished before its terminate record is built and saved. The two sides meet in CVStatsInternal,
 * where the launch time set by appLaunch later gives the session's duration.
 */
#include "analytics/CVStatsSession.h"

#include "analytics/CVANLaunch.h"
#include "analytics/CVANLog.h"
#include "analytics/CVANTerminate.h"
#include "analytics/CVANUtil.h"
#include "analytics/CVStatsApp.h"
#include "analytics/CVStatsCrash.h"
#include "analytics/CVStatsInternal.h"
#include "analytics/CVStatsJob.h"
#include "analytics/CVStatsLocation.h"
#include "analytics/CVStatsPageView.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Application.h"

#include <cstdint>

namespace {

ns::SharedInstance<CVStatsSession> s_sharedCVStatsSession;

}  // namespace

CVStatsSession& CVStatsSession::shared() { return *s_sharedCVStatsSession.get(); }

void CVStatsSession::resetShared()
{
    // The old instance is kept until its queued launch work has run, so none of it goes on after
    // the reset returns.
    if (auto old = s_sharedCVStatsSession.reset())
        old->drain();
}

CVStatsSession::CVStatsSession() : m_launchQueue(gcd::Queue::serial("analytics.session")) {}

CVStatsSession::~CVStatsSession()
{
    for (auto token : m_observers.get())
        ns::NotificationCenter::defaultCenter().removeObserver(token);
}

void CVStatsSession::startWithAppkey(const std::string& key, int policy, const std::optional<std::string>& channel)
{
    ns::requireMainThread();
    auto& app = CVStatsApp::shared();
    cvanLog("analytics sdk version %@ , app version %@", CVANUtil::sdkVersionString(), CVANUtil::appVersionString());
    if (ns::trimWhitespace(key).empty()) {
        app.noAppKeyException();
        return;
    }
    // The key must be in place before the notification: a waiting configuration update tests it
    // again and, finding none, would only go back to waiting.
    app.setAppid(key);
    ns::NotificationCenter::defaultCenter().post("cvGotAppkeyNotification");
    if (channel && !ns::trimWhitespace(*channel).empty())
        app.setChannel(*channel);
    app.setReportPolicy(policy);
    shared().addObserverForSession();
    // If the application was already active when the observers were added, no notification starts
    // the session; this starts it after a second unless one has come meanwhile.
    ns::performAfterDelay(1.0, [] { shared().ensureFirstLaunch(); });
}

void CVStatsSession::addObserverForSession()
{
    ns::requireMainThread();
    // A filled list marks the observers as added. A second set would start and stop each session
    // twice.
    bool added = m_observers.with([](std::vector<ns::ObserverToken>& observers) {
        if (!observers.empty())
            return false;
        auto& center = ns::NotificationCenter::defaultCenter();
        observers.push_back(center.addObserver(ui::Application::kDidBecomeActiveNotification, nullptr,
            [](const ns::Notification&) { shared().startSession(); }));
        observers.push_back(center.addObserver(ui::Application::kWillResignActiveNotification, nullptr,
            [](const ns::Notification&) { shared().stopSession(false); }));
        observers.push_back(center.addObserver(ui::Application::kWillTerminateNotification, nullptr,
            [](const ns::Notification&) { shared().stopSession(true); }));
        return true;
    });
    if (!added)
        return;
    CVStatsCrash::setCrashReportEnabled(CVStatsApp::shared().postCrashReportEnabled());
}

void CVStatsSession::ensureFirstLaunch()
{
    ns::requireMainThread();
    if (!firstStartSessionHasFinished())
        startSession();
}

bool CVStatsSession::firstStartSessionHasFinished() const { return m_firstStartSessionHasFinished.get(); }

void CVStatsSession::startSession()
{
    ns::requireMainThread();
    auto& store = CVStatsInternal::shared();
    store.setAppInBackground(false);
    // Set before the launch work is queued, so it means a start was made, not that its record
    // exists; ensureFirstLaunch then adds no second start.
    m_firstStartSessionHasFinished.set(true);
    // The records saved by earlier runs join memory once per process; the
    // events held in the background join the lists; timed events begun
    // before are forgotten.
    store.loadCache();
    store.moveHoldingIntoLists();
    store.removeTimedEvents();
    m_launchQueue->async([self = shared_from_this()] { self->appLaunch(); });
}

void CVStatsSession::appLaunch()
{
    auto& store = CVStatsInternal::shared();
    CVStatsCrash::collectPendingCrash();
    // Once a launch has begun, the next one takes a new session ID, set before its launch record
    // is created.
    if (store.launchHasBegan())
        store.setSessionID(CVANUtil::sessionId());
    store.setLastLaunchTime(ns::Clock::current().now());
    store.addLaunch(std::make_shared<CVANLaunch>());
    store.setLaunchHasBegan(true);
    CVStatsJob::preparePerformJob(CVStatsJob::kLaunchJob);
}

void CVStatsSession::stopSession(bool terminating)
{
    ns::requireMainThread();
    // The session start's reading of the cache must be done before the
    // session end saves it.
    drain();
    auto& store = CVStatsInternal::shared();
    if (terminating)
        store.setAppBeKilling(true);
    store.setAppInBackground(true);
    appTerminate();
}

void CVStatsSession::appTerminate()
{
    // The record is added before the send decision, so that it can be part of what is sent. After
    // a crash the decision is skipped, but the records are still saved.
    buildTerminateRecord();
    if (!CVStatsApp::shared().appCrashed())
        CVStatsJob::preparePerformJob(CVStatsJob::kTerminateJob);
    CVStatsInternal::shared().saveAtSessionEnd();
}

void CVStatsSession::buildTerminateRecord()
{
    auto& store = CVStatsInternal::shared();
    auto record = std::make_shared<CVANTerminate>();
    record->setPageViews(CVStatsPageView::shared().takePageViews());
    record->setDuration(CVANTerminate::sessionDuration(store.lastLaunchTime(), ns::Clock::current().now()));
    if (auto fix = CVStatsLocation::shared().takeLocation())
        record->setLocation(fix->latitude, fix->longitude, static_cast<std::int64_t>(fix->gps_time * 1000));
    store.addTerminate(record);
}

void CVStatsSession::drain()
{
    // An empty block on a serial queue runs after those queued before it, so waiting for it waits
    // for them. Calling this from the session queue itself would block forever.
    m_launchQueue->sync([] {});
}
