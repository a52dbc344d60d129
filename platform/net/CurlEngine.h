#pragma once
// Internal to net: one libcurl multi handle per run loop, driven by that
// loop's descriptor watches and a timerfd, so transfers make progress on the
// loop's thread and an idle or paused transfer costs no CPU.
//
// Every call is made on the loop's thread. Handles are never added or
// removed while libcurl is inside a call (its rule): such requests run as
// soon as the current call returns.
//
// Connections are kept for reuse per pool: transfers that name the same
// pool may share a connection, others never do (see poolFor).

#include "platform/foundation/RunLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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
        // The engine ends (its thread is ending) while the transfer is in it:
        // it has left the multi handle and nothing more will run.
        virtual void transferAbandoned() {}
    };

    // Whether forLoop may be called for `loop` on this thread: the main loop
    // anywhere, another thread's loop (RunLoop::current()) on that thread.
    static bool hasEngineFor(const ns::RunLoop& loop);
    // The engine of the main loop lives for the process; the loop of any
    // other thread owns its engine, made on first use and ended (with the
    // transfers still in it) when the thread ends, so that no engine outlives
    // its loop. Throws std::logic_error when !hasEngineFor(loop).
    static CurlEngine& forLoop(ns::RunLoop& loop);

    explicit CurlEngine(ns::RunLoop& loop);
    ~CurlEngine();
    CurlEngine(const CurlEngine&) = delete;
    CurlEngine& operator=(const CurlEngine&) = delete;

    ns::RunLoop& loop() const { return m_loop; }

    // False when libcurl refuses the handle.
    bool add(std::shared_ptr<Transfer> transfer);
    void remove(Transfer& transfer);
    // Lets a transfer that a callback paused go on, but for the CURLPAUSE_
    // bits in `stillPaused` (the other direction's pause); libcurl may
    // deliver the data it kept before this returns.
    void unpause(Transfer& transfer, int stillPaused = 0);
    // True inside a libcurl call (a transfer's callback is running).
    bool insideCurl() const { return m_depth > 0; }
    // How often the loop woke the engine (a socket ready, its timer due):
    // transfers that wait (paused, idle) add nothing.
    std::uint64_t wakeups() const { return m_wakeups; }

    // A connection pool of this engine (a CURLSH sharing connections) for
    // `key`: give it to easy handles (CURLOPT_SHARE) before add(); those of
    // one key may reuse each other's connections, handles without a pool
    // use the multi handle's. The engine keeps it for its life.
    void* poolFor(const std::string& key);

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
    // Takes the transfer's handle out of the multi handle and its pool.
    void detach(Transfer& transfer);

    ns::RunLoop& m_loop;
    void* m_multi { nullptr };
    int m_timerFd { -1 };
    ns::RunLoop::WatchId m_timerWatch { 0 };
    std::unordered_map<int, Socket> m_sockets;
    std::unordered_map<void*, std::shared_ptr<Transfer>> m_transfers;
    std::unordered_map<std::string, void*> m_pools;
    int m_depth { 0 };
    std::uint64_t m_wakeups { 0 };
};

}  // namespace net
