#pragma once
// A reachability target: a host name or a socket address whose flags can be
// read at any time and whose changes are reported to a callback, on a run
// loop or a dispatch queue it is scheduled on.
//
// A target made for a host name reports its first flags once it has them
// (resolving takes a moment); one made for an address reports only changes,
// so its owner reads the current flags itself. The flags come from the
// source installed when the target was made (ReachabilitySource::shared()).

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Data.h"
#include "platform/net/ReachabilitySource.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ns {
class RunLoop;
}

namespace net {

class ReachabilityTarget : public std::enable_shared_from_this<ReachabilityTarget> {
public:
    using Callback = std::function<void(ReachabilityFlags flags)>;

    // nullptr for an empty name.
    static std::shared_ptr<ReachabilityTarget> withName(std::string_view host);
    // nullptr unless `address` holds a sockaddr_in or a sockaddr_in6.
    static std::shared_ptr<ReachabilityTarget> withAddress(std::span<const std::uint8_t> address);

    ~ReachabilityTarget();
    ReachabilityTarget(const ReachabilityTarget&) = delete;
    ReachabilityTarget& operator=(const ReachabilityTarget&) = delete;

    bool isHostName() const { return m_isHostName; }
    // The current flags; nullopt when they cannot be read. A host name is
    // resolved here, which may block.
    std::optional<ReachabilityFlags> flags() const;

    // nullptr clears it. Calls already on their way are dropped too.
    void setCallback(Callback callback);
    // Reports go to the loop's thread while scheduled. The loop must outlive
    // the scheduling (the main loop does).
    void scheduleWithRunLoop(ns::RunLoop& loop);
    void unscheduleFromRunLoop(ns::RunLoop& loop);
    // Reports go to the queue while one is set; nullptr detaches it.
    void setDispatchQueue(gcd::QueuePtr queue);

private:
    ReachabilityTarget(std::shared_ptr<ReachabilitySource> source, bool isHostName, std::string host, ns::Data address);

    void updateObservingLocked();
    // Reads the flags away from the caller and reports them if they changed.
    // The first reading of an address target only sets what later readings
    // are compared with.
    void evaluateLocked(bool first);
    void readingDone(std::optional<ReachabilityFlags> flags, std::uint64_t generation, bool first);
    void report(ReachabilityFlags flags);

    const std::shared_ptr<ReachabilitySource> m_source;
    const bool m_isHostName;
    const std::string m_host;
    const ns::Data m_address;

    mutable std::mutex m_mutex;
    Callback m_callback;
    ns::RunLoop* m_loop { nullptr };
    gcd::QueuePtr m_queue;
    ReachabilitySource::ObserverId m_observer { 0 };
    // Readings run concurrently; only the newest one may report.
    std::uint64_t m_generation { 0 };
    std::optional<ReachabilityFlags> m_lastFlags;
    // Counts the times it stopped observing; reports from before are dropped.
    std::uint64_t m_epoch { 0 };
};

}  // namespace net
