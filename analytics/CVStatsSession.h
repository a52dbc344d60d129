#pragma once
// Follows the application's life cycle: becoming active starts a session (a
// launch record, made on the session queue after the cached records are read
// back), resigning active or terminating ends it (a terminate record with the
// pages viewed), and each raises its send decision. A session is reported
// with its true length. Start and stop run on the main thread.

#include "platform/foundation/Guarded.h"
#include "platform/foundation/NotificationCenter.h"

#include <memory>
#include <optional>
#include <string>

namespace gcd {
class Queue;
}

class CVStatsSession : public std::enable_shared_from_this<CVStatsSession> {
public:
    static CVStatsSession& shared();
    static void resetShared();

    // The start-up of the client (see CVStats::startWithAppkey).
    static void startWithAppkey(const std::string& key, int policy, const std::optional<std::string>& channel);

    void addObserverForSession();
    void ensureFirstLaunch();
    void startSession();
    // `terminating` for the termination notification.
    void stopSession(bool terminating = false);

    bool firstStartSessionHasFinished() const;
    // Waits until the session work queued so far has run (tests, shutdown).
    void drain();

    CVStatsSession();
    ~CVStatsSession();

private:
    void appLaunch();
    void appTerminate();
    void buildTerminateRecord();

    ns::Guarded<bool> m_firstStartSessionHasFinished { false };
    // Added once, on the first start.
    ns::Guarded<std::vector<ns::ObserverToken>> m_observers;
    std::shared_ptr<gcd::Queue> m_launchQueue;
};
