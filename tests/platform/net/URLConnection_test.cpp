/*
 * Exercises URL connections end to end against local servers: plain HTTP, HTTPS with certificates
 * made for the test, and a raw socket peer that drops a connection. A recorder acts as delegate;
 * it notes what it is told and can refuse redirects, answer trust challenges or take less data
 * than offered. The usual path is to build a request, set up the recorder, start the connection
 * and run the calling thread's loop until the recorder has heard an end or an error. Settings such
 * as the time-out and the host mapping are process-wide, so the tests that change them put them
 * back.
 */
#include "platform/net/URLConnection.h"

#include "platform/foundation/Configuration.h"
#include "platform/foundation/InFlight.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLError.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/fakes/FakeHttpsServer.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <thread>

namespace {

using fakes::FakeHttpServer;

// Records what a connection reports; optional behaviours for redirects,
// challenges and a sink that takes only so much.
struct Recorder final : net::URLConnectionDelegate {
    // Noted before the decision, so a refused redirect is recorded too. Returning nullopt refuses
    // it, and the redirect reply itself then becomes the result of the load.
    std::optional<net::URLRequest> willSendRequest(net::URLConnection&, net::URLRequest request,
                                                   const net::HTTPURLResponse& redirect) override
    {
        redirects.push_back(redirect.statusCode());
        proposed.push_back(request);
        if (refuseRedirects)
            return std::nullopt;
        return request;
    }
    void willSendRequestForAuthenticationChallenge(net::URLConnection&, net::AuthenticationChallenge& challenge) override
    {
        ++challenges;
        challengedHost = challenge.host();
        presented = challenge.serverTrust().certificateCount();
        // A test's handler takes over completely: if it does nothing, the challenge stays
        // unanswered, which is a case tested below. Default handling applies when no handler is
        // set.
        if (onChallenge)
            onChallenge(challenge);
        else
            challenge.performDefaultHandling();
    }
    std::optional<std::string> serverTrustPolicyName(net::URLConnection&) override { return policyName; }
    void didSendBodyData(net::URLConnection&, long long, long long total, long long expected) override
    {
        sent = total;
        expectedToSend = expected;
    }
    void didReceiveResponse(net::URLConnection&, const net::HTTPURLResponse& r) override { response = r; }
    std::size_t didReceiveData(net::URLConnection&, std::span<const std::uint8_t> data) override
    {
        ++chunks;
        // Example: with room 777 and 1,000 bytes offered it takes 777, room falls to 0 and
        // heldBack is set. The untaken 223 bytes are the connection's to keep and offer again.
        std::size_t taken = std::min(data.size(), room);
        body.append(reinterpret_cast<const char*>(data.data()), taken);
        room -= taken;
        heldBack = taken < data.size();  // the connection pauses until resumeReceiving
        return taken;
    }
    void didFinishLoading(net::URLConnection&) override
    {
        finishedOn = std::this_thread::get_id();
        // Sampled inside the callback, because the count is expected to drop only after the
        // delegate has returned.
        inFlightAtEnd = ns::InFlight::count();
        finished = true;
    }
    void didFailWithError(net::URLConnection&, const ns::Error& e) override
    {
        inFlightAtEnd = ns::InFlight::count();
        error = e;
    }

    // True after either ending, so a wait on it does not run to its time limit when a load fails.
    bool done() const { return finished || error; }

    bool refuseRedirects { false };
    std::optional<std::string> policyName;
    int challenges { 0 };
    std::thread::id finishedOn;
    std::function<void(net::AuthenticationChallenge&)> onChallenge;
    // How many more bytes the sink will take; SIZE_MAX stands for no limit.
    std::size_t room { SIZE_MAX };
    bool heldBack { false };
    std::vector<long> redirects;
    std::vector<net::URLRequest> proposed;  // the requests offered for redirects
    std::string challengedHost;
    std::size_t presented { 0 };
    long long sent { 0 };
    long long expectedToSend { 0 };
    std::optional<net::HTTPURLResponse> response;
    std::string body;
    int chunks { 0 };
    bool finished { false };
    std::optional<ns::Error> error;
    std::size_t inFlightAtEnd { 0 };
};

net::URLRequest requestFor(const std::string& url)
{
    auto parsed = net::URL::fromString(url);
    // EXPECT and not ASSERT, since a gtest ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(parsed) << url;
    return net::URLRequest(parsed);
}

class URLConnectionTest : public ::testing::Test {
protected:
    std::shared_ptr<Recorder> load(net::URLRequest request, std::function<void(Recorder&)> setUp = {})
    {
        // The options are set before the connection exists, so they hold for its first callback.
        // The local connection pointer then keeps it alive while the loop runs, for at most 20
        // seconds; a caller must still check finished or error, as this returns the recorder in
        // either case.
        auto recorder = std::make_shared<Recorder>();
        if (setUp)
            setUp(*recorder);
        auto connection = net::URLConnection::create(std::move(request), recorder);
        connection->start();
        EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return recorder->done(); }, 20));
        return recorder;
    }

    FakeHttpServer server;
};

TEST_F(URLConnectionTest, GetDeliversResponseAndBodyOnTheLoopThread)
{
    // The content type is split for the checks below: the MIME type without its parameter, and the
    // charset in lower case, "gbk". The body is seven bytes long, the expected length.
    server.on("GET", "/quote", FakeHttpServer::Reply("[1,2,3]").type("application/json; charset=GBK").header("ETag", "\"v1\""));
    auto request = requestFor(server.url("/quote?code=A%7CB"));
    request.setValue("yes", "X-Probe");
    auto recorder = load(request);

    ASSERT_TRUE(recorder->finished) << (recorder->error ? recorder->error->debugDescription() : "");
    ASSERT_TRUE(recorder->response);
    EXPECT_EQ(recorder->response->statusCode(), 200);
    EXPECT_EQ(recorder->response->MIMEType(), "application/json");
    EXPECT_EQ(recorder->response->textEncodingName(), "gbk");
    EXPECT_EQ(recorder->response->expectedContentLength(), 7);
    // Sent as "ETag" and asked for as "etag": header names are matched without regard to case.
    EXPECT_EQ(recorder->response->valueForHTTPHeaderField("etag"), "\"v1\"");
    EXPECT_EQ(recorder->body, "[1,2,3]");

    auto seen = server.requests("/quote");
    ASSERT_EQ(seen.size(), 1u);
    // The escape %7C must reach the server as written, neither decoded to a bar nor escaped a
    // second time.
    EXPECT_EQ(seen[0].query, "code=A%7CB");
    EXPECT_EQ(seen[0].header("X-Probe"), "yes");
    EXPECT_FALSE(seen[0].header("Expect"));
}

TEST_F(URLConnectionTest, ALoadIsInFlightUntilItsDelegateHasHeardTheEnd)
{
    // The delay keeps this load unfinished when the count is read straight after start. The cut
    // reply next to it ends in an error, so both kinds of ending are covered.
    server.on("GET", "/late", FakeHttpServer::Reply("late").after(0.2));
    server.on("GET", "/cut", FakeHttpServer::Reply("0123456789").cutAt(4));
    // Other work in the process may be counted as well, so the checks compare with this starting
    // value and not with zero.
    const std::size_t before = ns::InFlight::count();
    for (const char* path : { "/late", "/cut" }) {
        SCOPED_TRACE(path);
        auto recorder = std::make_shared<Recorder>();
        auto connection = net::URLConnection::create(requestFor(server.url(path)), recorder);
        connection->start();
        // The loop has not run yet: start itself has to count the load.
        EXPECT_EQ(ns::InFlight::count(), before + 1);
        ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return recorder->done(); }, 20));
        EXPECT_EQ(recorder->inFlightAtEnd, before + 1) << "still in flight while the delegate hears the end";
        EXPECT_EQ(ns::InFlight::count(), before);
    }
    // The server counts a cut reply once it has closed the connection, which
    // the client may hear first.
    EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return server.repliesSent() == 2u; }, 10))
        << "a reply cut off counts as sent";

    auto recorder = std::make_shared<Recorder>();
    auto cancelled = net::URLConnection::create(requestFor(server.url("/late")), recorder);
    cancelled->start();
    cancelled->cancel();
    // The count of a cancelled load may drop later than cancel returns, so this waits for it; the
    // recorder must hear of no ending meanwhile.
    EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return ns::InFlight::count() == before; }, 10));
    EXPECT_FALSE(recorder->done());
}

TEST_F(URLConnectionTest, PostSendsTheBodyAndReportsUploadProgress)
{
    std::string body(300'000, 'x');
    for (const char* method : { "POST", "PUT" }) {
        // The reply echoes the method and the number of bytes received, so "POST 300000" proves
        // that the whole body arrived under the right method.
        server.on(method, "/form", [](const FakeHttpServer::Request& r) {
            return FakeHttpServer::Reply(r.method + " " + std::to_string(r.body.size()));
        });
        auto request = requestFor(server.url("/form"));
        request.setHTTPMethod(method);
        request.setValue("application/octet-stream", "Content-Type");
        request.setHTTPBody(ns::Data(body.begin(), body.end()));
        auto recorder = load(request);
        ASSERT_TRUE(recorder->finished) << method;
        EXPECT_EQ(recorder->body, std::string(method) + " 300000");
        // Progress is a running total, and the recorder keeps the latest, so at the end both
        // numbers equal the body's size.
        EXPECT_EQ(recorder->sent, 300'000);
        EXPECT_EQ(recorder->expectedToSend, 300'000);
    }

    // A body stream of unknown length goes chunked.
    auto streamed = requestFor(server.url("/form"));
    streamed.setHTTPMethod("POST");
    streamed.setValue("application/octet-stream", "Content-Type");
    streamed.setHTTPBodyStream(net::InputStream::withData(ns::Data(body.begin(), body.end())));
    auto recorder = load(streamed);
    ASSERT_TRUE(recorder->finished);
    EXPECT_EQ(recorder->body, "POST 300000");
    // The earlier loads in this test used the same path, so the last request is the streamed one.
    EXPECT_EQ(server.requests("/form").back().header("Transfer-Encoding"), "chunked");

    // An empty stream (an empty form part) is an empty body.
    streamed.setHTTPBodyStream(net::InputStream::withData({}));
    recorder = load(streamed);
    ASSERT_TRUE(recorder->finished);
    EXPECT_EQ(recorder->body, "POST 0");
}

TEST_F(URLConnectionTest, RedirectsAreFollowedOrRefusedAsTheDelegateSays)
{
    // As is usual for a 302, the POST is followed by a GET, so /new is registered for GET alone.
    server.on("POST", "/old", FakeHttpServer::Reply("moved", 302).header("Location", "/new?x=1"));
    server.on("GET", "/new", FakeHttpServer::Reply("here"));
    auto request = requestFor(server.url("/old"));
    request.setHTTPMethod("POST");
    request.setHTTPBody({ 'a' });

    // The request is passed by value, so the same one can be loaded again below with the redirect
    // refused.
    auto followed = load(request);
    ASSERT_TRUE(followed->finished);
    EXPECT_EQ(followed->redirects, std::vector<long> { 302 });
    EXPECT_EQ(followed->response->statusCode(), 200);
    EXPECT_EQ(followed->response->url().absoluteString(), server.url("/new?x=1"));
    EXPECT_EQ(followed->body, "here");  // the redirect's own body is not delivered
    EXPECT_EQ(server.requests("/new").at(0).method, "GET");

    auto refused = load(request, [](Recorder& r) { r.refuseRedirects = true; });
    ASSERT_TRUE(refused->finished);
    EXPECT_EQ(refused->response->statusCode(), 302);
    EXPECT_EQ(refused->body, "moved");
}

TEST_F(URLConnectionTest, CredentialsFollowARedirectOnlyWithinTheOrigin)
{
    FakeHttpServer other;  // another port: another origin
    // 307 and 308 keep the method and the body, which lets the landing handlers be registered for
    // POST and the headers be compared on the same kind of request.
    server.on("POST", "/away", FakeHttpServer::Reply("", 307).header("Location", other.url("/landing")));
    server.on("POST", "/stay", FakeHttpServer::Reply("", 308).header("Location", "/landing"));
    // Both servers can answer the landing path, so a redirect that went to the wrong one would
    // still load; the lookup through c.landing below then finds which one received it.
    for (auto* target : { &server, &other })
        target->on("POST", "/landing", FakeHttpServer::Reply("landed"));

    struct Case {
        const char* path;
        FakeHttpServer* landing;
        bool keepsCredentials;
    };
    for (const Case& c : { Case { "/away", &other, false }, Case { "/stay", &server, true } }) {
        auto request = requestFor(server.url(c.path));
        request.setHTTPMethod("POST");
        request.setHTTPBody({ 'p', '=', '1' });
        request.setValue("Basic dTpw", "Authorization");
        request.setValue("Basic cHJveHk6cA==", "Proxy-Authorization");
        request.setValue("session=s3cret", "Cookie");
        request.setValue("yes", "X-Probe");
        auto recorder = load(request);
        ASSERT_TRUE(recorder->finished) << c.path;
        EXPECT_EQ(recorder->body, "landed");

        const auto landed = c.landing->requests("/landing").back();
        EXPECT_EQ(landed.body, "p=1") << c.path;  // 307/308 send the body again
        // An ordinary header goes along in both cases, so a missing Authorization is a deliberate
        // removal and not a loss of all headers.
        EXPECT_EQ(landed.header("X-Probe"), "yes") << c.path;
        for (const char* field : { "Authorization", "Cookie" })
            EXPECT_EQ(landed.header(field).has_value(), c.keepsCredentials) << c.path << " " << field;
        // libcurl never sends a proxy's credentials to a server; the request
        // offered to the delegate shows what would go.
        ASSERT_EQ(recorder->proposed.size(), 1u);
        for (const char* field : { "Authorization", "Proxy-Authorization", "Cookie" })
            EXPECT_EQ(recorder->proposed[0].valueForHTTPHeaderField(field).has_value(), c.keepsCredentials)
                << c.path << " " << field;
    }
}

TEST_F(URLConnectionTest, RedirectLoopsEndWithAnError)
{
    server.on("GET", "/loop", FakeHttpServer::Reply("", 302).header("Location", "/loop"));
    auto recorder = load(requestFor(server.url("/loop")));
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->code(), net::URLError::HTTPTooManyRedirects);
    // The first request is not a redirect, hence the plus one: with a limit of n, the server sees
    // n + 1 requests before the load fails.
    EXPECT_EQ(server.requests("/loop").size(), std::size_t(net::URLConnection::kMaxRedirects + 1));
}

TEST_F(URLConnectionTest, FailuresMapToThePlatformsURLErrors)
{
    // The server breaks off after 4,000 of 10,000 bytes, so the client has a response and part of
    // a body when the connection ends.
    server.on("GET", "/cut", FakeHttpServer::Reply(std::string(10'000, 'c')).cutAt(4'000));
    server.on("GET", "/slow", FakeHttpServer::Reply("late").after(5));
    FakeHttpServer stopped;
    // The address is taken while the server listens and the server is then stopped, which leaves a
    // port that was just released and should refuse a connection.
    std::string refusedURL = stopped.url("/");
    stopped.stop();

    auto slow = requestFor(server.url("/slow"));
    // One second against a reply that comes after five, so the time-out is reached first.
    slow.setTimeoutInterval(1);
    const std::pair<net::URLRequest, long> cases[] = {
        { requestFor(server.url("/cut")), net::URLError::NetworkConnectionLost },
        { slow, net::URLError::TimedOut },
        { requestFor(refusedURL), net::URLError::CannotConnectToHost },
        { requestFor("ftp://127.0.0.1/file"), net::URLError::UnsupportedURL },
        { net::URLRequest(), net::URLError::BadURL },
    };
    for (const auto& [request, code] : cases) {
        auto recorder = load(request);
        ASSERT_TRUE(recorder->error) << code;
        EXPECT_EQ(recorder->error->domain(), "NSURLErrorDomain");
        EXPECT_EQ(recorder->error->code(), code);
        EXPECT_FALSE(recorder->finished);
    }
}

// The settings give the time-out of every request that names none; a load
// that makes no progress for that long fails as timed out.
TEST_F(URLConnectionTest, ARequestThatNamesNoTimeOutTakesTheSettingsOne)
{
    auto& settings = ns::Configuration::shared();
    // The settings are shared by the whole process, so the old value is kept to be put back; it
    // may be absent, and a null value is then restored.
    std::optional<ns::Value> saved = settings.value("net.requestTimeout");
    // A positive number is used as it is, while zero and text that is no number both fall back to
    // the default.
    const std::pair<ns::Value, double> cases[] = {
        { 1, 1 },
        { 0, net::URLRequest::kDefaultTimeoutInterval },
        { "soon", net::URLRequest::kDefaultTimeoutInterval },
    };
    for (const auto& [setting, seconds] : cases) {
        settings.set("net.requestTimeout", setting);
        EXPECT_EQ(net::URLRequest(net::URL::fromString(server.url("/"))).timeoutInterval(), seconds) << setting.dump();
    }
    server.on("GET", "/late", FakeHttpServer::Reply("late").after(5));
    settings.set("net.requestTimeout", 1);
    // The request takes its time-out when it is built. The setting is restored before the load
    // starts, so the one-second limit must come from the request itself.
    net::URLRequest late(net::URL::fromString(server.url("/late")));
    settings.set("net.requestTimeout", saved.value_or(ns::Value()));
    auto recorder = load(late);
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->code(), net::URLError::TimedOut);
}

TEST_F(URLConnectionTest, CancelStopsEveryCallback)
{
    // The server sends 1,000 bytes and waits for release, which fixes the point at which the load
    // is cancelled.
    server.on("GET", "/held", FakeHttpServer::Reply(std::string(100'000, 'h')).holdAt(1'000));
    auto recorder = std::make_shared<Recorder>();
    auto connection = net::URLConnection::create(requestFor(server.url("/held")), recorder);
    connection->start();
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return recorder->body.size() == 1'000; }));
    connection->cancel();
    server.release();
    // The rest of the body has gone out (or found the connection closed).
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return server.repliesSent() == 1; }));
    // Waits until nothing is left to run, so a callback that slipped past cancel would have shown
    // up before the size is checked.
    ASSERT_TRUE(testsupport::waitUntilIdle());
    EXPECT_EQ(recorder->body.size(), 1'000u);
    EXPECT_FALSE(recorder->done());
}

TEST_F(URLConnectionTest, ASinkThatTakesLessPausesAndLosesNothing)
{
    // The repeating alphabet makes lost, doubled or swapped pieces visible in the comparison at
    // the end, where a body of one letter would reveal just a wrong length.
    std::string body;
    for (int i = 0; i < 200'000; ++i)
        body += static_cast<char>('a' + i % 26);
    server.on("GET", "/big", FakeHttpServer::Reply(body));
    auto recorder = std::make_shared<Recorder>();
    recorder->room = 777;
    auto connection = net::URLConnection::create(requestFor(server.url("/big")), recorder);
    connection->start();

    // Each time the sink is full, make a little room and let it go on.
    int resumes = 0;
    // The limit on resumes ends the test if the transfer stops making progress, since the loop
    // would otherwise have no bound.
    while (!recorder->done() && resumes < 10'000) {
        ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return recorder->heldBack || recorder->done(); }));
        if (recorder->done())
            break;
        // Runs the loop once while paused: a new chunk in that pass would mean that the pause does
        // not hold.
        int chunksBefore = recorder->chunks;
        ns::RunLoop::main().runOnce(0);  // a pass over whatever is ready, without waiting
        EXPECT_EQ(recorder->chunks, chunksBefore) << "a paused transfer delivered data";
        // Both must be set before the resume, which may deliver at once; clearing heldBack
        // afterwards could wipe out a new pause and leave the loop waiting.
        recorder->room = 5'000;
        recorder->heldBack = false;
        connection->resumeReceiving();
        ++resumes;
    }
    ASSERT_TRUE(recorder->finished);
    // After the first 777 bytes, 199,223 remain. At 5,000 a round that takes 40 resumes, so more
    // than ten shows the pausing really took place.
    EXPECT_GT(resumes, 10);
    EXPECT_EQ(recorder->body.size(), body.size());
    EXPECT_TRUE(recorder->body == body);
}

TEST_F(URLConnectionTest, ConnectToSendsAPeersHostAndPortToTheLocalServer)
{
    server.on("GET", "/peer", FakeHttpServer::Reply("mapped"));
    // An entry reads host, port, then the address and port to connect to instead. The name in the
    // URL is therefore not looked up, and the local server's changing port can be filled in.
    ns::Configuration::shared().set("net.connectTo", { "quotes.example:26080:127.0.0.1:" + std::to_string(server.port()) });
    auto recorder = load(requestFor("http://quotes.example:26080/peer"));
    // Emptied before the checks, because a failed ASSERT leaves the test at once and the mapping
    // would stay in force for later tests.
    ns::Configuration::shared().set("net.connectTo", ns::Value::array());
    ASSERT_TRUE(recorder->finished);
    EXPECT_EQ(recorder->body, "mapped");
    // The mapping changes where the connection goes, not what is asked for: the Host header still
    // names the URL's host and port.
    EXPECT_EQ(server.requests("/peer").at(0).header("Host"), "quotes.example:26080");
}

TEST_F(URLConnectionTest, SynchronousSendWaitsForTheBodyOrTheError)
{
    // An HTTP status of 500 is still a complete answer, so the body and the response come back and
    // no error is expected.
    server.on("GET", "/sync", FakeHttpServer::Reply("oops", 500));
    std::optional<net::HTTPURLResponse> response;
    ns::Error error;
    auto body = net::URLConnection::sendSynchronousRequest(requestFor(server.url("/sync")), &response, &error);
    ASSERT_TRUE(body);
    EXPECT_EQ(std::string(body->begin(), body->end()), "oops");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->statusCode(), 500);

    server.on("GET", "/sync-cut", FakeHttpServer::Reply("0123456789").cutAt(3));
    // The response pointer may be null when the caller does not want it; the failure is told by
    // the empty result and the error.
    EXPECT_FALSE(net::URLConnection::sendSynchronousRequest(requestFor(server.url("/sync-cut")), nullptr, &error));
    EXPECT_EQ(error.code(), net::URLError::NetworkConnectionLost);
}

// A peer that keeps the first connection alive for one reply, then reads
// the next request on it and closes it unanswered, as a server does that
// drops an idle connection; the request must come again, whole, on a new
// connection. Records the bodies it read, in order.
class DroppingPeer {
public:
    DroppingPeer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero, so the kernel picks a free one at bind, and getsockname reads it
        // back for url(). Once the socket listens, a client can connect even before the thread has
        // called accept.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 4);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, because serve() uses the listener from its first step.
        m_thread = std::thread([this] { serve(); });
    }
    // The thread is joined before the listener is closed, so the descriptor is not closed while
    // serve() may still be using it.
    ~DroppingPeer()
    {
        stop();
        ::close(m_listener);
    }

    // Ends serving; bodies() is complete afterwards.
    void stop()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        // The shutdown above wakes a thread blocked in accept, so the join can end. The check
        // allows a second call: the test calls stop() to read the bodies, and the destructor calls
        // it again.
        if (m_thread.joinable())
            m_thread.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/upload"; }
    std::vector<std::string> bodies;  // read after stop()

private:
    int accept() const
    {
        int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd >= 0) {
            // Shutting down the listener does not wake a recv on an accepted socket, so a
            // ten-second limit keeps a silent client from holding up the join in stop().
            timeval timeout { 10, 0 };
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        }
        return fd;
    }
    // One request's body, or nullopt when the connection ends first.
    std::optional<std::string> readRequest(int fd, std::string& buffer)
    {
        char chunk[4096];
        // Reads until the buffer holds a complete request, then removes just that one. The caller
        // passes the same buffer for the next request on the connection, so bytes that arrived
        // early are kept.
        for (;;) {
            std::size_t end = buffer.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::size_t at = buffer.find("Content-Length: ");
                // A missing header gives npos, which is larger than any position, so the length is
                // then 0, as it is when the text occurs only after the header block. The 16 is the
                // length of "Content-Length: ".
                std::size_t length = at < end ? std::stoul(buffer.substr(at + 16)) : 0;
                // The 4 covers the blank line that ends the headers. For the body "second" the
                // buffer must reach six bytes beyond it; a body still partly on its way sends the
                // loop back to recv.
                if (buffer.size() >= end + 4 + length) {
                    std::string body = buffer.substr(end + 4, length);
                    buffer.erase(0, end + 4 + length);
                    return body;
                }
            }
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            // Zero means the client closed the connection, and a negative value is an error or the
            // receive limit; either way there is no whole request.
            if (n <= 0)
                return std::nullopt;
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }
    void reply(int fd) const
    {
        // In HTTP/1.1 a connection stays open unless a header says otherwise, so the client may
        // use it again. The array ends in a null byte, which the send leaves out by passing one
        // less than its size.
        const char ok[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        ::send(fd, ok, sizeof ok - 1, MSG_NOSIGNAL);
    }
    // For the test's two uploads the first connection delivers "first", which is answered, and
    // then "second", which is not. The second connection delivers "second" again and gets its
    // reply, so the bodies read first, second, second.
    void serve()
    {
        std::string buffer;
        int first = accept();
        if (first < 0)
            return;
        if (auto body = readRequest(first, buffer)) {
            bodies.push_back(*body);
            reply(first);
            if (auto dropped = readRequest(first, buffer))
                bodies.push_back(*dropped);
        }
        ::close(first);
        int second = accept();
        if (second < 0)
            return;
        // Whatever was left of a request on the dropped connection must not be put in front of the
        // new one.
        buffer.clear();
        if (auto body = readRequest(second, buffer)) {
            bodies.push_back(*body);
            reply(second);
        }
        ::close(second);
    }

    int m_listener { -1 };
    int m_port { 0 };
    std::thread m_thread;
};

TEST_F(URLConnectionTest, AWorkerThreadsConnectionsRunOnItsOwnLoopAndEndWithIt)
{
    // Ten of 1,000 bytes are enough for the response to be reported while the body is far from
    // complete, so the first worker ends in the middle of its load.
    server.on("GET", "/held", FakeHttpServer::Reply(std::string(1000, 'h')).holdAt(10));
    server.on("GET", "/quick", FakeHttpServer::Reply("quick"));

    // A worker that ends while its connection still loads: the connection
    // lets go of itself and its delegate hears nothing more.
    auto stranded = std::make_shared<Recorder>();
    // A weak pointer watches the connection without keeping it alive; it can expire only if the
    // ended loop and the load itself have let go.
    std::weak_ptr<net::URLConnection> strandedConnection;
    // The thread is joined in the same statement, so the locals it captures by reference outlive
    // it.
    std::thread([&] {
        auto connection = net::URLConnection::create(requestFor(server.url("/held")), stranded);
        strandedConnection = connection;
        connection->start();
        EXPECT_TRUE(ns::RunLoop::current().runUntil([&] { return stranded->response.has_value(); }, 20));
    }).join();
    EXPECT_TRUE(strandedConnection.expired());
    EXPECT_FALSE(stranded->done());

    // Later workers (whose loops may take the place of the ended one) load
    // on their own loops, unscheduled.
    for (int worker = 0; worker < 3; ++worker) {
        auto recorder = std::make_shared<Recorder>();
        std::thread::id workerId;
        std::thread([&] {
            workerId = std::this_thread::get_id();
            // Nothing here keeps the pointer after start, so a running load has to keep its own
            // connection alive until the delegate has heard the end.
            net::URLConnection::create(requestFor(server.url("/quick")), recorder)->start();
            EXPECT_TRUE(ns::RunLoop::current().runUntil([&] { return recorder->done(); }, 20));
        }).join();
        ASSERT_TRUE(recorder->finished) << (recorder->error ? recorder->error->debugDescription() : "no answer");
        EXPECT_EQ(recorder->body, "quick");
        // The callbacks must come on the thread that started the connection, here the worker and
        // not the main thread.
        EXPECT_EQ(recorder->finishedOn, workerId);
    }
    // Lets the held reply go, so the server's handler is not left waiting when the fixture is torn
    // down.
    server.release();
}

TEST_F(URLConnectionTest, ALoopThatIsNoThreadsOwnCannotRunAConnection)
{
    server.on("GET", "/quick", FakeHttpServer::Reply("quick"));
    // A loop built by hand belongs to no thread, unlike those from main() and current().
    ns::RunLoop privateLoop;
    auto recorder = std::make_shared<Recorder>();
    auto connection = net::URLConnection::create(requestFor(server.url("/quick")), recorder);
    connection->scheduleInRunLoop(privateLoop);
    connection->start();
    // The connection cannot load here, yet the failure must still be reported through this loop
    // rather than be lost; the server sees no request at all.
    ASSERT_TRUE(privateLoop.runUntil([&] { return recorder->done(); }, 5));
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->code(), net::URLError::Unknown);
    EXPECT_TRUE(server.requests("/quick").empty());
}

TEST_F(URLConnectionTest, ABodySentOnADroppedConnectionGoesAgainWhole)
{
    DroppingPeer peer;
    std::vector<std::shared_ptr<Recorder>> recorders;
    // The loads run one after the other, so the second finds the connection of the first still
    // open, and that is the one the peer drops.
    for (std::string body : { "first", "second" }) {
        auto request = requestFor(peer.url());
        request.setHTTPMethod("POST");
        request.setHTTPBody(ns::Data(body.begin(), body.end()));
        recorders.push_back(load(request));
    }
    for (const auto& recorder : recorders) {
        ASSERT_TRUE(recorder->finished) << (recorder->error ? recorder->error->debugDescription() : "");
        EXPECT_EQ(recorder->body, "ok");
    }
    // The peer's thread appends to the list without a lock, so it has to be joined before the list
    // is read.
    peer.stop();
    // The repeated "second" must be whole: a retry that went on from where the first attempt had
    // stopped reading its body would arrive empty or short.
    EXPECT_EQ(peer.bodies, (std::vector<std::string> { "first", "second", "second" }));
}

// The members are built in the order they are declared, which matters: the authority signs the
// leaf, and the server starts with the leaf. Its load works like the plain fixture's, with the
// answer to the trust challenge as its parameter; an empty function leaves the recorder's default
// handling in place.
class URLConnectionTLSTest : public ::testing::Test {
protected:
    sec::testing::Identity authority = sec::testing::makeAuthority("Loopback Test CA");
    sec::testing::Identity leaf = sec::testing::makeServer("localhost", "DNS:localhost,IP:127.0.0.1", &authority);
    fakes::FakeHttpsServer server { leaf };

    void SetUp() override { server.on("GET", "/secure", FakeHttpServer::Reply("sealed")); }

    std::shared_ptr<Recorder> load(std::function<void(net::AuthenticationChallenge&)> answer)
    {
        auto recorder = std::make_shared<Recorder>();
        recorder->onChallenge = std::move(answer);
        auto connection = net::URLConnection::create(requestFor(server.url("/secure")), recorder);
        connection->start();
        EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return recorder->done(); }, 20));
        return recorder;
    }
};

TEST_F(URLConnectionTLSTest, TheDelegateJudgesThePresentedChain)
{
    // This is the one load of the four that is accepted. The refusals after it end before a
    // request is sent, which is why the server has counted a single request at the end.
    auto accepted = load([](net::AuthenticationChallenge& c) { c.useCredentialForTrust(); });
    ASSERT_TRUE(accepted->finished) << accepted->error->debugDescription();
    EXPECT_EQ(accepted->body, "sealed");
    EXPECT_EQ(accepted->challengedHost, "localhost");
    // The server presents the leaf alone; its authority is not part of the chain sent.
    EXPECT_EQ(accepted->presented, 1u);

    // The authority is no system anchor: default handling refuses.
    auto byDefault = load({});
    ASSERT_TRUE(byDefault->error);
    EXPECT_EQ(byDefault->error->code(), net::URLError::ServerCertificateUntrusted);

    auto cancelled = load([](net::AuthenticationChallenge& c) { c.cancel(); });
    ASSERT_TRUE(cancelled->error);
    EXPECT_EQ(cancelled->error->code(), net::URLError::Cancelled);

    // A handler that returns without an answer must not leave the load hanging or let it through:
    // it ends as cancelled.
    auto ignored = load([](net::AuthenticationChallenge&) {});
    ASSERT_TRUE(ignored->error);
    EXPECT_EQ(ignored->error->code(), net::URLError::Cancelled);

    // Every request is judged afresh: nothing rides on an earlier handshake.
    EXPECT_EQ(server.requests("/secure").size(), 1u);
}

TEST_F(URLConnectionTLSTest, OnlyRequestsJudgedByTheSamePolicyShareAConnection)
{
    // Without this the server could close after each reply, and no later load would find an open
    // connection to share.
    server.keepConnectionsAlive();
    auto accept = [](net::AuthenticationChallenge& c) { c.useCredentialForTrust(); };
    // The policy name is what decides about sharing; the answer is needed only if a new connection
    // brings a challenge.
    auto loadUnder = [&](std::optional<std::string> policy, std::function<void(net::AuthenticationChallenge&)> answer) {
        auto recorder = std::make_shared<Recorder>();
        recorder->policyName = std::move(policy);
        recorder->onChallenge = std::move(answer);
        net::URLConnection::create(requestFor(server.url("/secure")), recorder)->start();
        EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return recorder->done(); }, 20));
        return recorder;
    };

    struct Case {
        const char* what;
        std::optional<std::string> policy;
        bool accepts;
        int challenges;     // 0: it rode on an open connection
        bool sameConnection;  // as the first request's
    };
    // The order matters, as each case builds on the connections left open before it. The last one
    // shows that the loads under B and without a policy did not displace A's connection.
    const Case cases[] = {
        { "first under A", "A", true, 1, true },
        { "again under A: reused, not judged again", "A", true, 0, true },
        { "under B, which refuses: judged afresh", "B", false, 1, false },
        { "under B, which accepts", "B", true, 1, false },
        { "without a policy: a connection of its own", std::nullopt, true, 1, false },
        { "A once more", "A", true, 0, true },
    };
    // The client's port as the server sees it identifies the connection: an open one keeps its
    // port, while a new one beside it has another.
    std::optional<int> firstPort;
    std::size_t served = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The refusing handler is passed for refusing cases, so a load that wrongly rode on A's
        // open connection would finish without asking it and fail the checks.
        auto recorder = c.accepts ? loadUnder(c.policy, accept) : loadUnder(c.policy, [](net::AuthenticationChallenge& ch) { ch.cancel(); });
        EXPECT_EQ(recorder->challenges, c.challenges);
        if (!c.accepts) {
            ASSERT_TRUE(recorder->error);
            EXPECT_EQ(recorder->error->code(), net::URLError::Cancelled);
            // A refused load sends no request, so it must not add to served, and there is no port
            // to compare.
            continue;
        }
        ASSERT_TRUE(recorder->finished) << (recorder->error ? recorder->error->debugDescription() : "");
        EXPECT_EQ(recorder->body, "sealed");
        auto seen = server.requests("/secure");
        // Counting up inside the check also shows that the refused load left no request behind at
        // the server.
        ASSERT_EQ(seen.size(), ++served);
        if (!firstPort)
            firstPort = seen.back().remotePort;
        EXPECT_EQ(seen.back().remotePort == *firstPort, c.sameConnection);
    }
}

TEST_F(URLConnectionTLSTest, ARedirectFromHttpsToHttpIsRefused)
{
    FakeHttpServer plain;
    plain.on("POST", "/login", FakeHttpServer::Reply("exposed"));
    // A 307 would repeat the POST with its body, so following it would send the form unencrypted;
    // the plain server has a reply ready and would record the request.
    server.on("POST", "/login", FakeHttpServer::Reply("", 307).header("Location", plain.url("/login")));
    auto request = requestFor(server.url("/login"));
    request.setHTTPMethod("POST");
    request.setHTTPBody({ 'p', 'a', 's', 's', 'w', 'o', 'r', 'd', '=', 'x' });
    auto recorder = std::make_shared<Recorder>();
    recorder->onChallenge = [](net::AuthenticationChallenge& c) { c.useCredentialForTrust(); };
    auto connection = net::URLConnection::create(request, recorder);
    connection->start();
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return recorder->done(); }, 20));

    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->code(), net::URLError::SecureConnectionRequired);
    // The text names the redirect as the cause, which tells this refusal from other failures that
    // might carry the same code.
    EXPECT_NE(recorder->error->localizedFailureReason().find("redirect from https"), std::string::npos);
    // The redirect reply is not passed on as the result, unlike when a delegate refuses a
    // redirect: this load ends in an error alone.
    EXPECT_FALSE(recorder->response);
    EXPECT_TRUE(plain.requests("/login").empty());
}

}  // namespace
