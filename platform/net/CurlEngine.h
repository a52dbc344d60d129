#pragma once
// Internal to net: one libcurl multi handle per run loop, driven by that
// loop's descriptor watches and a timerfd, so transfers make progress on the
// loop's thread and an idle or paused transfer costs no CPU.
//
// Every call is made on the loop's thread. Handles are never added or
// removed while libcurl is inside a call (its rule): such requests run as
// soon as the current call returns.

#include "platform/foundation/RunLoop.h"

#include <functional>
#include <memory>
#include <unordered_map>

namespace net {

class CurlEngine {
public:
    // A transfer in the multi handle. The engine keeps it alive until it is
    // done or removed.
    class Transfer {
    public:
        virtual ~Transfer() = default;
        virtual void* easyHandle() const = 0;
        // libcurl finished the transfer with this CURLcode; it has left the
        // multi handle.
        virtual void transferDone(int curlCode) = 0;
    };

    // The engine of a long-lived loop, made on first use and kept for the
    // process.
    static CurlEngine& forLoop(ns::RunLoop& loop);

    explicit CurlEngine(ns::RunLoop& loop);
    ~CurlEngine();
    CurlEngine(const CurlEngine&) = delete;
    CurlEngine& operator=(const CurlEngine&) = delete;

    ns::RunLoop& loop() const { return m_loop; }

    // Runs `task` on the loop's thread outside any libcurl call: at once when
    // that is where the caller is, else posted.
    void perform(std::function<void()> task);
    // False when libcurl refuses the handle.
    bool add(std::shared_ptr<Transfer> transfer);
    void remove(Transfer& transfer);
    // Lets a transfer whose write callback paused it go on; libcurl may
    // deliver the data it kept before this returns.
    void unpause(Transfer& transfer);

private:
    struct Socket {
        ns::RunLoop::WatchId read { 0 };
        ns::RunLoop::WatchId write { 0 };
    };

    static int socketCallback(void* easy, int fd, int what, void* engine, void* socketData);
    static int timerCallback(void* multi, long timeoutMs, void* engine);
    void watchSocket(int fd, int what);
    void socketAction(int fd, int mask);
    void drainMessages();
    bool insideCurl() const { return m_depth > 0; }

    ns::RunLoop& m_loop;
    void* m_multi { nullptr };
    int m_timerFd { -1 };
    ns::RunLoop::WatchId m_timerWatch { 0 };
    std::unordered_map<int, Socket> m_sockets;
    std::unordered_map<void*, std::shared_ptr<Transfer>> m_transfers;
    int m_depth { 0 };
};

}  // namespace net
