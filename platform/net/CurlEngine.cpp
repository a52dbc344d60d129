/*
 * Drives libcurl's multi interface from a run loop without blocking it. libcurl says through
 * socketCallback which descriptors to watch and through timerCallback when it next wants to run;
 * the loop's watches then call socketAction, which passes the event on and lets drainMessages
 * report finished transfers. m_depth counts the socketAction and unpause calls now inside libcurl,
 * and messages are read only when it is back at zero. A finished transfer leaves the map and the
 * multi handle before it is told.
 */
#include "platform/net/CurlEngine.h"

#include <curl/curl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>

namespace net {

namespace {

void initialiseCurl()
{
    // Engines can be made on several threads at once; call_once runs the global set-up a single
    // time and makes the other threads wait until it is done.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

bool CurlEngine::hasEngineFor(const ns::RunLoop& loop)
{
    return &loop == &ns::RunLoop::main() || &loop == &ns::RunLoop::current();
}

CurlEngine& CurlEngine::forLoop(ns::RunLoop& loop)
{
    if (&loop == &ns::RunLoop::main()) {
        // Never destroyed: a transfer may still be in it while the process
        // exits.
        static CurlEngine* mainEngine = new CurlEngine(loop);
        return *mainEngine;
    }
    if (&loop != &ns::RunLoop::current())
        throw std::logic_error("A worker run loop's engine is made on the loop's own thread.");
    // Made after the thread's loop, so destroyed before it when the thread
    // ends.
    thread_local std::unique_ptr<CurlEngine> threadEngine = std::make_unique<CurlEngine>(loop);
    return *threadEngine;
}

CurlEngine::CurlEngine(ns::RunLoop& loop)
    : m_loop(loop)
{
    initialiseCurl();
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlEngine::socketCallback);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlEngine::timerCallback);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    // libcurl's time-outs run on a timerfd: real time, whatever clock the
    // run loop's own timers follow.
    m_timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    m_timerWatch = m_loop.addWatch(m_timerFd, ns::RunLoop::kReadable, [this](unsigned) {
        std::uint64_t expirations;
        // Reading resets the expiry count. Left unread, the descriptor would stay readable and
        // wake the loop over and over; the count itself does not matter.
        [[maybe_unused]] ssize_t n = ::read(m_timerFd, &expirations, sizeof expirations);
        socketAction(CURL_SOCKET_TIMEOUT, 0);
    });
}

CurlEngine::~CurlEngine()
{
    // The map is emptied before the transfers are told, so a remove() made from transferAbandoned
    // finds nothing and returns.
    auto abandoned = std::move(m_transfers);
    m_transfers.clear();
    for (auto& [easy, transfer] : abandoned) {
        detach(*transfer);
        transfer->transferAbandoned();
    }
    abandoned.clear();
    // libcurl refuses to clean up a share that an easy handle still uses; detach has released them
    // above.
    for (auto& [key, pool] : m_pools)
        curl_share_cleanup(pool);
    for (auto& [fd, socket] : m_sockets) {
        m_loop.removeWatch(socket.read);
        m_loop.removeWatch(socket.write);
    }
    // The watch goes before the descriptor is closed, so the loop is not left watching a closed or
    // reused number.
    m_loop.removeWatch(m_timerWatch);
    ::close(m_timerFd);
    curl_multi_cleanup(m_multi);
}

bool CurlEngine::add(std::shared_ptr<Transfer> transfer)
{
    void* easy = transfer->easyHandle();
    // Adding makes libcurl ask for a timer, and its expiry is what starts the transfer on a later
    // turn of the loop. A refused handle leaves no entry in the map.
    if (curl_multi_add_handle(m_multi, easy) != CURLM_OK)
        return false;
    m_transfers[easy] = std::move(transfer);
    return true;
}

void CurlEngine::remove(Transfer& transfer)
{
    auto it = m_transfers.find(transfer.easyHandle());
    if (it == m_transfers.end())
        return;
    // Erasing the entry could drop the last reference, and detach still needs the handle.
    std::shared_ptr<Transfer> keep = std::move(it->second);
    m_transfers.erase(it);
    detach(*keep);
}

void CurlEngine::detach(Transfer& transfer)
{
    curl_multi_remove_handle(m_multi, transfer.easyHandle());
    // A handle that outlives the engine must not point at its pools.
    curl_easy_setopt(transfer.easyHandle(), CURLOPT_SHARE, nullptr);
}

void* CurlEngine::poolFor(const std::string& key)
{
    void*& pool = m_pools[key];
    // A key seen for the first time gets a null entry, which marks its pool as still to be made.
    if (!pool) {
        // Only this loop's thread uses it: no lock callbacks.
        pool = curl_share_init();
        curl_share_setopt(pool, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    }
    return pool;
}

void CurlEngine::unpause(Transfer& transfer, int stillPaused)
{
    if (!m_transfers.contains(transfer.easyHandle()))
        return;
    // libcurl may run callbacks inside this call. If one of them unpauses a transfer, the depth
    // goes from 1 to 2 and back to 1, so the nested call drains nothing and leaves it to the outer
    // one.
    ++m_depth;
    curl_easy_pause(transfer.easyHandle(), stillPaused);
    --m_depth;
    drainMessages();
}

int CurlEngine::socketCallback(void*, int fd, int what, void* engine, void*)
{
    static_cast<CurlEngine*>(engine)->watchSocket(fd, what);
    return 0;
}

int CurlEngine::timerCallback(void*, long timeoutMs, void* engine)
{
    auto* self = static_cast<CurlEngine*>(engine);
    // A negative timeout leaves the spec all zero, which disarms the timer. 1500 ms becomes 1 s
    // and 500,000,000 ns.
    itimerspec spec {};
    if (timeoutMs >= 0) {
        // Zero would disarm the timer; "now" is one nanosecond away.
        spec.it_value.tv_sec = timeoutMs / 1000;
        spec.it_value.tv_nsec = timeoutMs % 1000 * 1'000'000 + (timeoutMs == 0 ? 1 : 0);
    }
    timerfd_settime(self->m_timerFd, 0, &spec, nullptr);
    return 0;
}

void CurlEngine::watchSocket(int fd, int what)
{
    if (what == CURL_POLL_REMOVE) {
        auto it = m_sockets.find(fd);
        if (it != m_sockets.end()) {
            m_loop.removeWatch(it->second.read);
            m_loop.removeWatch(it->second.write);
            m_sockets.erase(it);
        }
        return;
    }
    auto [it, created] = m_sockets.try_emplace(fd);
    Socket& socket = it->second;
    if (created) {
        socket.read = m_loop.addWatch(fd, ns::RunLoop::kReadable, [this, fd](unsigned) { socketAction(fd, CURL_CSELECT_IN); });
        socket.write = m_loop.addWatch(fd, ns::RunLoop::kWritable, [this, fd](unsigned) { socketAction(fd, CURL_CSELECT_OUT); });
    }
    // Both watches last as long as libcurl uses the socket and are only switched on and off.
    // CURL_POLL_INOUT carries both bits and enables both; CURL_POLL_OUT alone silences the read
    // watch.
    m_loop.setWatchEnabled(socket.read, what & CURL_POLL_IN);
    m_loop.setWatchEnabled(socket.write, what & CURL_POLL_OUT);
}

void CurlEngine::socketAction(int fd, int mask)
{
    ++m_wakeups;
    int running = 0;
    ++m_depth;
    curl_multi_socket_action(m_multi, fd, mask, &running);
    --m_depth;
    drainMessages();
}

void CurlEngine::drainMessages()
{
    if (insideCurl())
        return;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        auto it = m_transfers.find(message->easy_handle);
        if (it == m_transfers.end())
            continue;
        // The result is read before detach, because the message does not survive taking its handle
        // out of the multi handle.
        CURLcode code = message->data.result;
        // This reference keeps the transfer alive through transferDone, now that the map no longer
        // holds it.
        std::shared_ptr<Transfer> transfer = std::move(it->second);
        m_transfers.erase(it);
        detach(*transfer);
        transfer->transferDone(code);
    }
}

}  // namespace net
