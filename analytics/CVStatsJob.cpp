/*
 * Turns a session start, a session end or a recorded event into an upload, or into nothing.
 * preparePerformJob asks ready and then shouldCommitJob, and only when both agree does the record
 * store build a body, which goes to the sender set by setSender or else to the worker. The
 * decision draws on the store's session flags, the app's report policy, the network and what the
 * user defaults hold about earlier uploads.
 */
#include "analytics/CVStatsJob.h"

#include "analytics/CVANUtil.h"
#include "analytics/CVANWorker.h"
#include "analytics/CVStatsApp.h"
#include "analytics/CVStatsInternal.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/UserDefaults.h"

namespace {

ns::Guarded<CVStatsJob::Sender>& storedSender()
{
    static ns::Guarded<CVStatsJob::Sender> sender;
    return sender;
}

bool tableSays(int policy, int job)
{
    static const bool table[3][5] = {
        { true, true, false, true, true },     // launch (policy 3: see below)
        { false, false, true, false, false },  // terminate
        { true, false, false, false, true },   // event
    };
    // Both indexes must already be in range: shouldCommitJob turns away jobs outside 0 to 2 and
    // policies outside 0 to 4 first.
    return table[job][policy];
}

}  // namespace

void CVStatsJob::setSender(Sender sender) { storedSender().set(std::move(sender)); }

bool CVStatsJob::ready()
{
    auto& store = CVStatsInternal::shared();
    return store.launchHasBegan() && !store.jobRunning();
}

void CVStatsJob::loadReportIntervalFromCache()
{
    auto& defaults = ns::UserDefaults::standard();
    // With nothing stored the app keeps its present interval; a stored 3 becomes 10, a stored 90
    // stays 90.
    if (defaults.objectForKey(kReportIntervalKey).is_null())
        return;
    auto seconds = static_cast<double>(defaults.integerForKey(kReportIntervalKey));
    CVStatsApp::shared().setLogSendIntervalUnclamped(seconds < kMinReportInterval ? kMinReportInterval : seconds);
}

bool CVStatsJob::shouldCommitJob(int job)
{
    if (job < kLaunchJob || job > kEventJob)
        return false;
    auto& store = CVStatsInternal::shared();
    int policy = CVStatsApp::shared().reportPolicy();
    if (store.appBeKilling())
        return false;
    if (policy == 7) {
        // A session end sends; so does the launch of a run that finds what an
        // earlier run left (a desktop program resigns active only when its
        // window is minimised or it ends).
        return store.appInBackground() || (job == kLaunchJob && store.earlierRunWaiting());
    }
    auto access = CVANUtil::accessString();
    if (access.empty())
        return false;
    if (!store.launchHasBegan())
        return false;
    loadReportIntervalFromCache();
    auto& defaults = ns::UserDefaults::standard();
    if (policy == 6) {
        // With no earlier upload time there is nothing to measure from, so even a terminate goes.
        if (defaults.objectForKey(CVStatsInternal::kLastPostIntervalKey).is_null())
            return true;
        if (job == kTerminateJob)
            return false;
        // The comparison is strict: with an interval of 60 and an upload at 1000, a launch or
        // event at 1060 still waits.
        double since = ns::Clock::current().now() - defaults.doubleForKey(CVStatsInternal::kLastPostIntervalKey);
        return since > CVStatsApp::shared().logSendInterval();
    }
    if (policy == 4 && access != "WiFi")
        return false;
    if (policy == 3 && job == kLaunchJob)
        return defaults.stringForKey(CVStatsInternal::kLastPostDateKey).value_or("") != CVANUtil::dateString();
    if (policy < 0 || policy > 4)
        return false;
    return tableSays(policy, job);
}

void CVStatsJob::preparePerformJob(int job)
{
    if (!ready() || !shouldCommitJob(job))
        return;
    // This call marks the job running; when it gives no body it has already ended the job, so the
    // early return leaves nothing to undo.
    auto body = CVStatsInternal::shared().beginPerformJob();
    if (!body)
        return;
    Sender sender = storedSender().get();
    if (sender)
        sender(std::move(*body));
    else
        CVANWorker::enqueue(std::move(*body));
}
