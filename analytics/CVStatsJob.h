#pragma once
// Decides, from the report policy, the network, the job and the last upload,
// whether a session start (job 0), a session end (job 1) or a recorded event
// (job 2) sends the records now, and starts the upload when it does.
//
// Policy table for 0 to 4 (YES = send now):
//   job        0    1    2    3                        4
//   launch     YES  YES  NO   when not sent today      YES (WiFi only)
//   terminate  NO   NO   YES  NO                       NO  (WiFi only)
//   event      YES  NO   NO   NO                       YES (WiFi only)
// Policy 6 sends when the send interval has passed since the last upload
// (never on a terminate once one succeeded); policy 7 sends only the
// terminate job of a resign-active.

#include <functional>
#include <string>

class CVStatsJob {
public:
    enum Job { kLaunchJob = 0, kTerminateJob = 1, kEventJob = 2 };

    // Starts an upload when ready and the policy says so.
    static void preparePerformJob(int job);
    // A launch record exists and no job runs.
    static bool ready();
    static bool shouldCommitJob(int job);
    // The send interval the online configuration stored, floored at 10 s.
    static void loadReportIntervalFromCache();

    // The upload of a committed body (the worker); replaceable in tests.
    using Sender = std::function<void(std::string body)>;
    static void setSender(Sender sender);

    static constexpr const char* kReportIntervalKey = "corvane_report_interval";
    static constexpr double kMinReportInterval = 10;
};
