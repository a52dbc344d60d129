#pragma once
// A loopback HTTP server for tests and the simulator: it listens on
// 127.0.0.1 at a free port, answers scripted replies by method and path, and
// records every request it receives. Replies can be delayed, cut off in the
// middle of the body, held part-way until release(), carry garbage, and
// answer byte ranges. Later peers (market, news, community...) build on it.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace fakes {

class FakeHttpServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::string query;  // without "?", as sent
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;  // empty for a multipart POST: see parts
        // The parts of a multipart/form-data POST, in the order sent.
        struct Part {
            std::string name;
            std::string filename;
            std::string contentType;
            std::string content;
        };
        std::vector<Part> parts;
        // The client's end of the connection: the same for requests that
        // came over one kept-alive connection.
        int remotePort { 0 };
        // The path as sent, its escapes not decoded (path has them decoded).
        std::string rawPath;

        std::optional<std::string> header(std::string_view name) const;  // any case
    };

    // A scripted reply: Reply("[1]").type("application/json").header("ETag", "\"v1\"").
    struct Reply {
        explicit Reply(std::string body = {}, int status = 200) : status(status), body(std::move(body)) {}

        Reply& type(std::string value) { contentType = std::move(value); return *this; }
        Reply& header(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); return *this; }
        // Waits this long before the reply starts.
        Reply& after(double seconds) { delay = seconds; return *this; }
        // Closes the connection after this many body bytes; the length promises all.
        Reply& cutAt(std::size_t bytes) { cutAfter = bytes; return *this; }
        // Sends this many body bytes, then waits for release().
        Reply& holdAt(std::size_t bytes) { holdAfter = bytes; return *this; }
        // Answers "Range" with 206, unless "If-Range" misses the ETag.
        Reply& withRanges() { ranges = true; return *this; }

        int status { 200 };
        std::string contentType { "text/plain" };
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        double delay { 0 };
        std::optional<std::size_t> cutAfter;
        std::optional<std::size_t> holdAfter;
        bool ranges { false };
    };
    using Handler = std::function<Reply(const Request&)>;

    // Bytes that no parser of ours accepts, the same for the same seed.
    static std::string garbage(std::size_t size, unsigned seed = 1);

    // Each open connection takes one of `workers` threads.
    explicit FakeHttpServer(std::size_t workers = 8);
    virtual ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    int port() const { return m_port; }
    const std::string& host() const { return m_host; }
    // "<scheme>://<host>:<port><path>"
    std::string url(std::string_view path) const;

    // A later script for the same method and path replaces the earlier one.
    // Unscripted requests get 404.
    void on(std::string method, std::string path, Reply reply);
    void on(std::string method, std::string path, Handler handler);
    // Answers the requests of a method whose path no script names (paths
    // that carry ids).
    void onAnyPath(std::string method, Handler handler);

    // Keeps connections open for further requests (up to 100 each, idle
    // for up to two seconds) instead of closing each after one; call before
    // the first request. stop() then takes up to those two seconds.
    void keepConnectionsAlive();

    // The requests received, each listed once its reply is decided.
    std::vector<Request> requests() const;
    std::vector<Request> requests(std::string_view path) const;
    // The replies sent: each counts once its body has been written, cut off
    // or refused by a client that went away. A test that checks something did
    // not happen waits for the reply that could cause it, then for the
    // client to be idle (testsupport::waitUntilIdle).
    std::size_t repliesSent() const;
    // Lets held replies go on, now and from now on.
    void release();
    // Idempotent; the destructor stops too, but only after a subclass's
    // members are gone: a fake whose replies read its own members (or a
    // service adding pages to a server it does not own) stops first in its
    // own destructor.
    void stop();

protected:
    // Every reply of every script passes through `filter` once its handler
    // has made it (a peer's faults). The filter outlives the server object
    // while the server's threads still answer, so it holds what it reads.
    using ReplyFilter = std::function<Reply(Reply)>;
    void setReplyFilter(ReplyFilter filter);

    // For the TLS variant: serves with `server` under `scheme` at `host`.
    FakeHttpServer(std::unique_ptr<httplib::Server> server, std::string scheme, std::string host, std::size_t workers);

private:
    struct State;
    void start(std::size_t workers);

    std::shared_ptr<State> m_state;
    std::string m_scheme;
    std::string m_host;
    int m_port { 0 };
};

}  // namespace fakes
