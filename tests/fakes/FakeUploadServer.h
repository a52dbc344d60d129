#pragma once
// A loopback HTTP server that keeps every request exactly as it arrived,
// body bytes included, and answers each with 200 "ok". The general fake's
// library takes multipart bodies apart into fields; upload tests that check
// a body byte for byte send it here instead. Bodies must carry a
// Content-Length (a chunked one is refused with 411).

#include "tests/fakes/FakeHttpServer.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <utility>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fakes {

class FakeUploadServer {
public:
    FakeUploadServer();
    ~FakeUploadServer();
    FakeUploadServer(const FakeUploadServer&) = delete;
    FakeUploadServer& operator=(const FakeUploadServer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port><path>"
    std::string url(std::string_view path) const;

    std::vector<FakeHttpServer::Request> requests() const;
    // Answers each request with a status and a body (on the server's
    // thread) instead of 200 "ok".
    using Responder = std::function<std::pair<int, std::string>(const FakeHttpServer::Request&)>;
    void setResponder(Responder responder);
    // True once `count` requests have arrived; false after `seconds`.
    bool waitForRequests(std::size_t count, double seconds) const;
    // Idempotent; the destructor stops too.
    void stop();

private:
    void serve();
    void handle(int fd);

    int m_listener { -1 };
    int m_port { 0 };
    std::atomic<bool> m_stopping { false };
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::vector<FakeHttpServer::Request> m_requests;
    Responder m_responder;
    std::thread m_thread;
};

}  // namespace fakes
