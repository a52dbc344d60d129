/*
 * Accepts HTTP connections on a loopback port and parses each request by hand, so that the body
 * stays the raw bytes received. One background thread accepts a connection, reads the request,
 * records it, replies and closes, then takes the next. Tests read the recorded requests, or wait
 * for them, from their own threads; a mutex guards the list and the responder, and a condition
 * variable announces arrivals. stop() sets a flag that the accept loop checks between short polls.
 */
#include "tests/fakes/FakeUploadServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

namespace fakes {

namespace {

// Also bounds how long an idle serve() takes to notice m_stopping.
constexpr int kPollMs = 50;
// One limit for the head and the body together, not for each read.
constexpr double kRequestSeconds = 20;
constexpr std::size_t kMaxRequestBytes = 64 * 1024 * 1024;

// Reads more bytes into `buffer`; false on the end, an error or the time-out.
bool readMore(int fd, std::string& buffer, std::chrono::steady_clock::time_point deadline)
{
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready { fd, POLLIN, 0 };
        // A time-out or a failed poll just tries again; the deadline ends the loop.
        if (::poll(&ready, 1, kPollMs) <= 0)
            continue;
        char chunk[16384];
        ssize_t count = ::recv(fd, chunk, sizeof chunk, 0);
        if (count <= 0)
            return false;
        buffer.append(chunk, static_cast<std::size_t>(count));
        // One successful recv() per call; the caller checks whether it has enough. The limit
        // counts the head as well as the body.
        return buffer.size() <= kMaxRequestBytes;
    }
    return false;
}

void reply(int fd, const char* status, std::string_view body)
{
    std::string text = std::string("HTTP/1.1 ") + status + "\r\nContent-Type: text/plain\r\nContent-Length: "
                       + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + std::string(body);
    // send() may take only part of the text, so the rest is sent in further rounds. MSG_NOSIGNAL
    // keeps a client that has hung up from killing the process with SIGPIPE.
    for (std::size_t sent = 0; sent < text.size();) {
        ssize_t count = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            return;
        sent += static_cast<std::size_t>(count);
    }
}

}  // namespace

FakeUploadServer::FakeUploadServer()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    // The port stays 0, so the kernel picks a free one, which getsockname() then writes into the
    // same struct.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listener, SOMAXCONN) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        std::abort();
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

FakeUploadServer::~FakeUploadServer()
{
    stop();
}

std::string FakeUploadServer::url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

std::vector<FakeHttpServer::Request> FakeUploadServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool FakeUploadServer::waitForRequests(std::size_t count, double seconds) const
{
    std::unique_lock lock(m_mutex);
    // The predicate is tested before waiting, so requests that arrived earlier count; the list is
    // not cleared between calls.
    return m_arrived.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_requests.size() >= count; });
}

void FakeUploadServer::setResponder(Responder responder)
{
    std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
}

void FakeUploadServer::stop()
{
    // Only the first caller gets past the exchange, so the listener is closed once, and after the
    // join because serve() still polls it.
    if (m_stopping.exchange(true))
        return;
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listener);
}

void FakeUploadServer::serve()
{
    while (!m_stopping) {
        pollfd ready { m_listener, POLLIN, 0 };
        if (::poll(&ready, 1, kPollMs) <= 0)
            continue;
        int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        handle(fd);
        ::close(fd);
    }
}

// One request per connection: the head, then exactly Content-Length bytes.
void FakeUploadServer::handle(int fd)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                           std::chrono::duration<double>(kRequestSeconds));
    std::string buffer;
    std::size_t headEnd;
    // The head may come in pieces, so the whole buffer is searched again after each read. If the
    // client ends or stalls first, the connection closes with no reply and nothing is recorded.
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (!readMore(fd, buffer, deadline))
            return;
    }
    FakeHttpServer::Request request;
    std::istringstream head(buffer.substr(0, headEnd));
    std::string line, target;
    std::getline(head, line);
    // For "POST /up?id=7 HTTP/1.1" the target is "/up?id=7", the path "/up" and the query "id=7".
    std::istringstream(line) >> request.method >> target;
    request.path = target.substr(0, target.find('?'));
    if (auto question = target.find('?'); question != std::string::npos)
        request.query = target.substr(question + 1);
    while (std::getline(head, line)) {
        // getline() splits at "\n" and leaves the "\r"; the last header line has none, because the
        // head was cut before it.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        // Skips the spaces after the colon; a header with nothing behind them is kept with an
        // empty value.
        std::size_t value = line.find_first_not_of(' ', colon + 1);
        request.headers.emplace_back(line.substr(0, colon), value == std::string::npos ? std::string() : line.substr(value));
    }
    if (request.header("Transfer-Encoding")) {
        reply(fd, "411 Length Required", "length required");
        return;
    }
    // Without a Content-Length the body is taken as empty.
    std::size_t length = std::strtoull(request.header("Content-Length").value_or("0").c_str(), nullptr, 10);
    std::size_t bodyStart = headEnd + 4;
    // The reads for the head may already have brought in part or all of the body.
    while (buffer.size() < bodyStart + length) {
        if (!readMore(fd, buffer, deadline))
            return;
    }
    request.body = buffer.substr(bodyStart, length);
    Responder responder;
    {
        // Recorded before the reply, so a client that has its answer can rely on requests()
        // showing the request. The responder is copied and called outside the lock, so it may
        // itself call requests() or setResponder().
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        responder = m_responder;
    }
    m_arrived.notify_all();
    if (!responder) {
        reply(fd, "200 OK", "ok");
        return;
    }
    auto [status, body] = responder(request);
    std::string statusLine = std::to_string(status) + (status == 200 ? " OK" : " Error");
    reply(fd, statusLine.c_str(), body);
}

}  // namespace fakes
