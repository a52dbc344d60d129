#include "tests/fakes/FakeHttpServer.h"

#include "tests/fakes/PortPlan.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <sys/socket.h>

namespace fakes {

namespace {

bool sameName(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// "bytes=N-" or "bytes=N-M": the first byte and the last (inclusive).
std::optional<std::pair<std::size_t, std::size_t>> rangeOf(const std::string& header, std::size_t size)
{
    std::size_t first = 0;
    std::size_t last = size ? size - 1 : 0;
    char dash = 0;
    int read = std::sscanf(header.c_str(), "bytes=%zu%c%zu", &first, &dash, &last);
    if (read < 2 || dash != '-' || first >= size || last < first)
        return std::nullopt;
    return std::pair { first, std::min(last, size - 1) };
}

}  // namespace

struct FakeHttpServer::State {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::map<std::pair<std::string, std::string>, Handler> scripts;
    std::map<std::string, Handler> fallbacks;  // by method
    ReplyFilter filter;
    std::vector<Request> requests;
    std::size_t replies { 0 };
    bool released { false };
    bool stopping { false };

    // Waits until `until` holds, the server stops or `seconds` pass. False
    // when the server stops.
    bool wait(double seconds, const std::function<bool()>& until)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return stopping || until(); });
        return !stopping;
    }

    void handle(const httplib::Request& in, httplib::Response& out, std::optional<std::string> body = {},
                std::vector<Request::Part> parts = {})
    {
        Request request { in.method, in.path, {}, {}, body ? std::move(*body) : in.body, std::move(parts), 0, {} };
        if (auto question = in.target.find('?'); question != std::string::npos)
            request.query = in.target.substr(question + 1);
        for (const auto& [name, value] : in.headers)
            request.headers.emplace_back(name, value);
        request.remotePort = in.remote_port;
        request.rawPath = in.target.substr(0, in.target.find('?'));
        Handler handler;
        ReplyFilter filtered;
        {
            std::lock_guard lock(mutex);
            filtered = filter;
            auto it = scripts.find({ in.method, in.path });
            if (it != scripts.end())
                handler = it->second;
            else if (auto other = fallbacks.find(in.method); other != fallbacks.end())
                handler = other->second;
        }
        // The reply decides about ranges; the library must not cut the body
        // again.
        const_cast<httplib::Request&>(in).ranges.clear();
        // A request is listed once its reply is decided, so a test that saw
        // it arrive and then switches a fault on does not change its reply.
        auto record = [&] {
            std::lock_guard lock(mutex);
            requests.push_back(request);
        };
        if (!handler) {
            record();
            out.status = 404;
            out.set_content("not found", "text/plain");
            return;
        }
        Reply reply = handler(request);
        if (filtered)
            reply = filtered(std::move(reply));
        record();
        if (reply.delay > 0 && !wait(reply.delay, [] { return false; }))
            return;
        send(request, std::move(reply), out);
    }

    void send(const Request& request, Reply reply, httplib::Response& out)
    {
        out.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            out.set_header(name, value);
        if (reply.ranges && reply.status == 200)
            applyRange(request, reply, out);
        if (!reply.cutAfter && !reply.holdAfter) {
            out.set_content(reply.body, reply.contentType);
            return;
        }
        auto body = std::make_shared<std::string>(std::move(reply.body));
        std::size_t limit = std::min(reply.cutAfter.value_or(body->size()), body->size());
        std::size_t hold = reply.holdAfter.value_or(body->size());
        out.set_content_provider(body->size(), reply.contentType,
                                 [this, body, limit, hold](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     if (offset >= limit)
                                         return false;  // cut off: the connection closes
                                     if (offset == hold && !holdUntilReleased(sink))
                                         return false;
                                     std::size_t end = std::min({ offset + length, limit, offset < hold ? hold : limit,
                                                                  offset + 64 * 1024 });
                                     return sink.write(body->data() + offset, end - offset);
                                 });
    }

    bool holdUntilReleased(httplib::DataSink& sink)
    {
        for (;;) {
            if (!wait(0.01, [this] { return released; }))
                return false;
            if (std::lock_guard lock(mutex); released)
                return true;
            if (!sink.is_writable())
                return false;  // the client went away
        }
    }

    static void applyRange(const Request& request, Reply& reply, httplib::Response& out)
    {
        auto range = request.header("Range");
        if (!range)
            return;
        auto ifRange = request.header("If-Range");
        std::optional<std::string> etag;
        for (const auto& [name, value] : reply.headers) {
            if (sameName(name, "ETag"))
                etag = value;
        }
        if (ifRange && ifRange != etag)
            return;  // the entity changed: the whole body
        auto span = rangeOf(*range, reply.body.size());
        if (!span)
            return;
        std::size_t size = reply.body.size();
        out.status = 206;
        out.set_header("Content-Range", "bytes " + std::to_string(span->first) + "-" + std::to_string(span->second) + "/"
                                            + std::to_string(size));
        reply.body = reply.body.substr(span->first, span->second - span->first + 1);
    }
};

std::optional<std::string> FakeHttpServer::Request::header(std::string_view name) const
{
    for (const auto& [field, value] : headers) {
        if (sameName(field, name))
            return value;
    }
    return std::nullopt;
}

std::string FakeHttpServer::garbage(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    // A leading NUL and an invalid UTF-8 byte keep it from passing as text.
    if (size > 1) {
        bytes[0] = '\0';
        bytes[1] = static_cast<char>(0xFF);
    }
    return bytes;
}

FakeHttpServer::FakeHttpServer(std::size_t workers)
    : FakeHttpServer(std::make_unique<httplib::Server>(), "http", "127.0.0.1", workers)
{
}

FakeHttpServer::FakeHttpServer(std::unique_ptr<httplib::Server> server, std::string scheme, std::string host, std::size_t workers)
    : m_state(std::make_shared<State>())
    , m_scheme(std::move(scheme))
    , m_host(std::move(host))
{
    m_state->server = std::move(server);
    start(workers);
}

FakeHttpServer::~FakeHttpServer()
{
    stop();
}

void FakeHttpServer::start(std::size_t workers)
{
    httplib::Server& server = *m_state->server;
    server.new_task_queue = [workers] { return new httplib::ThreadPool(std::max<std::size_t>(workers, 1)); };
    // One request per connection ("Connection: close"): no idle connection
    // for stop() to wait out, and no race between a client reusing one and
    // the server closing it.
    server.set_keep_alive_max_count(1);
    server.set_payload_max_length(64 * 1024 * 1024);
    State* state = m_state.get();
    // The library logs an exchange once its reply has been written (or the
    // writing failed).
    server.set_logger([state](const httplib::Request&, const httplib::Response&) {
        {
            std::lock_guard lock(state->mutex);
            ++state->replies;
        }
        state->changed.notify_all();
    });
    auto route = [state](const httplib::Request& in, httplib::Response& out) { state->handle(in, out); };
    server.Get("/.*", route);
    // POST bodies are read here so that multipart parts keep their order.
    server.Post("/.*", [state](const httplib::Request& in, httplib::Response& out, const httplib::ContentReader& reader) {
        std::string body;
        std::vector<Request::Part> parts;
        if (in.is_multipart_form_data()) {
            reader(
                [&parts](const httplib::MultipartFormData& part) {
                    parts.push_back({ part.name, part.filename, part.content_type, {} });
                    return true;
                },
                [&parts](const char* data, std::size_t length) {
                    if (!parts.empty())
                        parts.back().content.append(data, length);
                    return true;
                });
        } else {
            reader([&body](const char* data, std::size_t length) {
                body.append(data, length);
                return true;
            });
        }
        state->handle(in, out, std::move(body), std::move(parts));
    });
    server.Put("/.*", route);
    server.Patch("/.*", route);
    server.Delete("/.*", route);
    server.Options("/.*", route);
    int listening = -1;
    // Not the library's options: with SO_REUSEPORT a preferred port that
    // another program listens on (a fault tour's simulator of another run,
    // whose block of ports is picked by its pid) is bound all the same, and
    // the two share its connections. SO_REUSEADDR alone takes a port back
    // from the connections a stopped server left waiting.
    server.set_socket_options([&listening](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = sock;
    });
    // A port of the plan when it is free, any port otherwise.
    int preferred = PortPlan::next();
    m_port = preferred > 0 && server.bind_to_port("127.0.0.1", preferred) ? preferred : 0;
    if (m_port == 0)
        m_port = server.bind_to_any_port("127.0.0.1");
    PortPlan::taken(m_port);
    // The library listens with a backlog of five: many clients connecting at
    // once would wait a second for their SYN to be sent again.
    if (listening >= 0)
        ::listen(listening, SOMAXCONN);
    m_state->thread = std::thread([&server] { server.listen_after_bind(); });
    // stop() only stops a server that runs: wait until it does (briefly).
    for (int i = 0; i < 5000 && m_port > 0 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void FakeHttpServer::keepConnectionsAlive()
{
    m_state->server->set_keep_alive_max_count(100);
    // stop() waits this long for an idle kept connection.
    m_state->server->set_keep_alive_timeout(2);
}

std::string FakeHttpServer::url(std::string_view path) const
{
    return m_scheme + "://" + m_host + ":" + std::to_string(m_port) + std::string(path);
}

void FakeHttpServer::on(std::string method, std::string path, Reply reply)
{
    on(std::move(method), std::move(path), [reply = std::move(reply)](const Request&) { return reply; });
}

void FakeHttpServer::onAnyPath(std::string method, Handler handler)
{
    std::lock_guard lock(m_state->mutex);
    m_state->fallbacks[std::move(method)] = std::move(handler);
}

void FakeHttpServer::setReplyFilter(ReplyFilter filter)
{
    std::lock_guard lock(m_state->mutex);
    m_state->filter = std::move(filter);
}

void FakeHttpServer::on(std::string method, std::string path, Handler handler)
{
    std::lock_guard lock(m_state->mutex);
    m_state->scripts[{ std::move(method), std::move(path) }] = std::move(handler);
}

std::vector<FakeHttpServer::Request> FakeHttpServer::requests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

std::vector<FakeHttpServer::Request> FakeHttpServer::requests(std::string_view path) const
{
    std::vector<Request> matching;
    for (Request& request : requests()) {
        if (request.path == path)
            matching.push_back(std::move(request));
    }
    return matching;
}

std::size_t FakeHttpServer::repliesSent() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->replies;
}

void FakeHttpServer::release()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->released = true;
    }
    m_state->changed.notify_all();
}

void FakeHttpServer::stop()
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stopping)
            return;
        m_state->stopping = true;
    }
    m_state->changed.notify_all();
    m_state->server->stop();
    if (m_state->thread.joinable())
        m_state->thread.join();
}

}  // namespace fakes
