/*
 * Runs real operations against an in-process fake HTTP server and checks the results they report.
 * A test registers replies by path, builds an operation for that path and usually hands it to a
 * helper that installs completion blocks, queues it and waits for one of them to fire. Tests that
 * need to step in while a reply is under way install the blocks themselves and have the server
 * hold the body at a known byte. Some state, such as the acceptable sets, the configuration and
 * the notification centre, is reached through static calls and not through the fixture, so several
 * tests put it back themselves.
 */
#include "social/platforms/CVSocialQLHTTPRequestOperation.h"

#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/OperationQueue.h"
#include "platform/net/URLError.h"
#include "platform/uikit/Application.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/support/CleanNetStores.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

#include <pthread.h>

namespace {

using fakes::FakeHttpServer;
using Reply = FakeHttpServer::Reply;
using Operation = CVSocialQLHTTPRequestOperation;

struct Outcome {
    std::optional<std::string> body;
    std::optional<ns::Error> error;
    bool onMainThread { false };
    // Tests the optionals and not their contents, so a reply with an empty body counts as done.
    bool done() const { return body || error; }
};

// Byte i is 'a' + i % 26, so byte 1000 is 'm' (1000 - 38 * 26 = 12). A body joined at a wrong
// offset therefore differs from the expected one, unless the shift is a multiple of 26.
std::string alphabet(std::size_t size)
{
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        body[i] = static_cast<char>('a' + i % 26);
    return body;
}

// A class of operations of its own, with its own acceptable sets.
class NotModifiedOperation final : public CVSocialQLHTTPRequestOperation {
public:
    // The object is created as exactly this class, so the sets registered under
    // typeid(NotModifiedOperation) are the ones its replies are judged by.
    static std::shared_ptr<NotModifiedOperation> make(net::URLRequest request)
    {
        return std::shared_ptr<NotModifiedOperation>(new NotModifiedOperation(std::move(request)));
    }

private:
    using CVSocialQLHTTPRequestOperation::CVSocialQLHTTPRequestOperation;
};

// A class of its own that never widens its sets.
class UnwidenedOperation final : public CVSocialQLHTTPRequestOperation {
    using CVSocialQLHTTPRequestOperation::CVSocialQLHTTPRequestOperation;
};

class CVSocialQLHTTPRequestOperationTest : public testsupport::MainLoopTest {
protected:
    net::URLRequest requestFor(const std::string& path)
    {
        return net::URLRequest(net::URL::fromString(server.url(path)));
    }
    std::shared_ptr<Operation> operationFor(const std::string& path)
    {
        return Operation::initWithRequest(requestFor(path));
    }

    // Call it before the operation is started, so that no result is missed. Both blocks hold the
    // outcome by shared pointer, so one that fires after a test has ended early still writes to
    // live memory.
    std::shared_ptr<Outcome> observe(Operation& operation)
    {
        auto outcome = std::make_shared<Outcome>();
        operation.setCompletionBlockWithSuccess(
            [outcome](Operation&, const ns::Data& body) {
                // Set before the body, because done() turns true as soon as the body is there.
                outcome->onMainThread = ns::RunLoop::isMainThread();
                outcome->body = std::string(body.begin(), body.end());
            },
            [outcome](Operation&, const ns::Error& error) {
                outcome->onMainThread = ns::RunLoop::isMainThread();
                outcome->error = error;
            });
        return outcome;
    }

    // A wait that fails is recorded, but the outcome is still returned with neither member set.
    // Callers therefore assert the error before they dereference it, while comparing an unset body
    // with a string is merely unequal.
    std::shared_ptr<Outcome> run(const std::shared_ptr<Operation>& operation)
    {
        auto outcome = observe(*operation);
        queue.addOperation(operation);
        EXPECT_TRUE(testsupport::waitFor([&] { return outcome->done(); }));
        return outcome;
    }

    // Declared before the queue, and so destroyed after it: the server outlives the queue that
    // sends it requests.
    FakeHttpServer server;
    net::OperationQueue queue;
};

TEST_F(CVSocialQLHTTPRequestOperationTest, RefusedRepliesCarryTheClientsTexts)
{
    server.on("GET", "/missing", Reply("no such share", 404));
    auto missing = run(operationFor("/missing"));
    ASSERT_TRUE(missing->error);
    EXPECT_TRUE(missing->onMainThread);
    EXPECT_EQ(missing->error->domain(), "CVSocialQuillaneErrorDomain");
    EXPECT_EQ(missing->error->code(), -1011);
    EXPECT_EQ(missing->error->localizedDescription(), "Expected status code in (200-299), got 404");
    // The text of the refused reply is not lost: it travels in the error as the recovery
    // suggestion.
    EXPECT_EQ(missing->error->userInfo()[ns::Error::kRecoverySuggestionKey], "no such share");
    EXPECT_EQ(missing->error->userInfo()[ns::Error::kFailingURLKey], server.url("/missing"));
    EXPECT_TRUE(missing->error->userInfo().contains(Operation::kFailingURLResponseErrorKey));

    // A class of its own widens its own sets only.
    Operation::addAcceptableStatusCodes(typeid(NotModifiedOperation), { 304, 410 });
    Operation::addAcceptableContentTypes(typeid(NotModifiedOperation), { "application/json" });
    // The added codes join the default ones. Neighbouring codes are written as one run and lone
    // ones by themselves, hence 200-299 followed by 304 and 410.
    EXPECT_EQ(
        Operation::statusCodeRuns(Operation::acceptableStatusCodes(typeid(NotModifiedOperation))), "200-299,304,410");
    EXPECT_EQ(Operation::statusCodeRuns(Operation::acceptableStatusCodes()), "200-299");
    // The status is 418 because this class now accepts 410, which would no longer give a status
    // error.
    server.on("GET", "/gone", Reply("", 418));
    auto gone = run(NotModifiedOperation::make(requestFor("/gone")));
    ASSERT_TRUE(gone->error);
    EXPECT_EQ(gone->error->localizedDescription(), "Expected status code in (200-299,304,410), got 418");

    // The status passes here, so only the content type can be refused, which shows in a different
    // error code from the one for a bad status.
    server.on("GET", "/page", Reply("<html></html>").type("text/html"));
    auto page = run(NotModifiedOperation::make(requestFor("/page")));
    ASSERT_TRUE(page->error);
    EXPECT_EQ(page->error->code(), -1016);
    EXPECT_EQ(page->error->localizedDescription(), "Expected content type got text/html");
    // An unacceptable type with an empty body is no error; the plain class
    // accepts every type.
    server.on("GET", "/empty", Reply("").type("text/html"));
    EXPECT_EQ(run(NotModifiedOperation::make(requestFor("/empty")))->body, "");
    EXPECT_EQ(run(operationFor("/page"))->body, "<html></html>");

    // Which class can take a request: the plain one any, a class of its own
    // one whose "Accept" names a type it accepts.
    net::URLRequest wantsJson = requestFor("/page");
    // The accepted type comes second and carries a q parameter, so a match has to look past the
    // first entry and leave the parameter aside.
    wantsJson.setValue("text/html, application/json;q=0.9", "Accept");
    EXPECT_TRUE(Operation::canProcessRequest(typeid(Operation), requestFor("/page")));
    EXPECT_TRUE(Operation::canProcessRequest(typeid(NotModifiedOperation), wantsJson));
    EXPECT_FALSE(Operation::canProcessRequest(typeid(NotModifiedOperation), requestFor("/page")));
    // With no content types registered, a class of its own can take no request, even one with an
    // "Accept" header. The plain class, asked above, needs no header at all.
    EXPECT_FALSE(Operation::canProcessRequest(typeid(UnwidenedOperation), wantsJson));
}

TEST_F(CVSocialQLHTTPRequestOperationTest, ConnectionsRunOnTheSharingNetworkThread)
{
    server.on("GET", "/moved", Reply("", 302).header("Location", server.url("/here")));
    server.on("GET", "/here", Reply("here"));
    auto operation = operationFor("/moved");
    std::string threadName;
    // The redirect hook serves as a probe, since it is called on the thread that runs the
    // connection. The name is read only after run() has seen the operation complete.
    operation->setRedirectResponseBlock(
        [&](net::URLConnection&, const net::URLRequest& request, const net::HTTPURLResponse&) {
            // Linux needs room for 16 bytes here, the terminator included; a shorter buffer makes
            // the call fail.
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            threadName = name;
            // Handing the request back lets the redirect go ahead, which is why the body is that
            // of "/here".
            return std::optional<net::URLRequest>(request);
        });
    EXPECT_EQ(run(operation)->body, "here");
    // Linux keeps the first 15 characters of "CVSocialQuillane".
    EXPECT_EQ(threadName, "CVSocialQuillan");
}

TEST_F(CVSocialQLHTTPRequestOperationTest, ACancelledOperationFailsAsCancelledAndLeavesOthersAlone)
{
    server.on("GET", "/anything", Reply("fine"));
    // Owned by the test: a test that ends early leaves no observer behind.
    auto notifications = std::make_shared<std::vector<std::string>>();
    auto early = operationFor("/anything");
    for (const char* name : { Operation::kDidStartNotification, Operation::kDidFinishNotification })
        ns::NotificationCenter::defaultCenter().addObserver(notifications, name, early.get(),
            [](std::vector<std::string>& heard, const ns::Notification& n) { heard.push_back(n.name); });
    early->cancel();
    // A second cancel must change nothing: exactly one start and one finish are expected below.
    early->cancel();
    // A cancelled operation has to stay ready, or the queue would not start it and its failure
    // would never be delivered.
    EXPECT_TRUE(early->isReady());
    auto other = operationFor("/anything");
    auto cancelled = run(early);
    ASSERT_TRUE(cancelled->error);
    EXPECT_EQ(cancelled->error->domain(), ns::Error::kURLDomain);
    EXPECT_EQ(cancelled->error->code(), net::URLError::Cancelled);
    EXPECT_TRUE(early->isFinished());
    // Started after the cancel, it still went through executing.
    ASSERT_TRUE(testsupport::waitFor([&] { return notifications->size() == 2; }));
    EXPECT_EQ((*notifications)[0], Operation::kDidStartNotification);
    EXPECT_EQ((*notifications)[1], Operation::kDidFinishNotification);
    EXPECT_EQ(run(other)->body, "fine");
    // Two operations were queued for this path but one request arrived: the cancelled one never
    // reached the server.
    EXPECT_EQ(server.requests("/anything").size(), 1u);

    server.on("GET", "/held", Reply(alphabet(100'000)).holdAt(1'000));
    auto during = operationFor("/held");
    auto held = observe(*during);
    queue.addOperation(during);
    // The server stops after 1,000 of the 100,000 bytes, so the cancel is sure to land in the
    // middle of the body whatever the timing.
    ASSERT_TRUE(testsupport::waitFor([&] { return during->totalBytesRead() == 1'000; }));
    during->cancel();
    ASSERT_TRUE(testsupport::waitFor([&] { return held->done(); }));
    ASSERT_TRUE(held->error);
    EXPECT_EQ(held->error->code(), net::URLError::Cancelled);
    // Finished is final.
    during->pause();
    during->resume();
    EXPECT_TRUE(during->isFinished());
    server.release();
    ns::NotificationCenter::defaultCenter().removeAllObservers();
}

// An operation asked to run as a background task is cancelled when the
// background allowance runs out (here before it was queued: it then fails
// as cancelled without a request); one that goes away ends its task.
TEST_F(CVSocialQLHTTPRequestOperationTest, TheBackgroundAllowanceRunningOutCancelsTheOperation)
{
    ui::Application::resetShared();
    auto& app = ui::Application::shared();
    // With no allowance, entering the background expires the task at once and the test need not
    // wait.
    ns::Configuration::shared().set("application.backgroundTaskAllowance", 0);
    auto kept = operationFor("/anything");
    auto dropped = operationFor("/anything");
    int told = 0;
    kept->setShouldExecuteAsBackgroundTaskWithExpirationHandler([&] { ++told; });
    dropped->setShouldExecuteAsBackgroundTaskWithExpirationHandler([&] { ++told; });
    EXPECT_EQ(app.liveBackgroundTaskCount(), 2u);
    // Destroying the operation must end its task without calling its handler; the count of one
    // call below covers both operations.
    dropped.reset();
    EXPECT_EQ(app.liveBackgroundTaskCount(), 1u);

    app.enterBackground();
    ASSERT_TRUE(testsupport::waitFor([&] { return kept->isCancelled(); }));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(kept->backgroundTaskIdentifier(), ui::kBackgroundTaskInvalid);
    EXPECT_EQ(app.liveBackgroundTaskCount(), 0u);
    auto outcome = run(kept);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code(), net::URLError::Cancelled);
    EXPECT_TRUE(server.requests().empty());
    // Undoes the zero allowance, which sits in the shared configuration and would otherwise reach
    // later tests.
    ns::Configuration::shared().reload();
    ui::Application::resetShared();
}

TEST_F(CVSocialQLHTTPRequestOperationTest, PauseAsksForTheRestAndResumeCompletesTheBody)
{
    std::string body = alphabet(5'000);
    server.on("GET", "/file", Reply(body).header("ETag", "\"v7\"").withRanges().holdAt(1'000));
    auto operation = operationFor("/file");
    auto outcome = observe(*operation);
    operation->start();
    ASSERT_TRUE(testsupport::waitFor([&] { return operation->totalBytesRead() == 1'000; }));
    EXPECT_EQ(operation->totalContentLength(), 5'000);

    operation->pause();
    EXPECT_TRUE(operation->isPaused());
    // Bytes 0 to 999 have arrived, so the next one wanted is 1000. If-Range carries the ETag so
    // that a file changed in between is sent whole and not joined to the old start.
    EXPECT_EQ(operation->request().valueForHTTPHeaderField("Range"), "bytes=1000-");
    EXPECT_EQ(operation->request().valueForHTTPHeaderField("If-Range"), "\"v7\"");
    server.release();
    operation->resume();
    ASSERT_TRUE(testsupport::waitFor([&] { return outcome->done(); }));
    ASSERT_TRUE(outcome->body);
    EXPECT_TRUE(*outcome->body == body);
    EXPECT_EQ(operation->offsetContentLength(), 1'000);
    // After a partial reply this is the last byte position of the range (1000-4999/5000), not the
    // size of 5,000 that the first, whole reply gave.
    EXPECT_EQ(operation->totalContentLength(), 4'999);
    auto requests = server.requests("/file");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("Range"), "bytes=1000-");
    EXPECT_EQ(requests[1].header("If-Range"), "\"v7\"");
}

TEST_F(CVSocialQLHTTPRequestOperationTest, PartialRepliesGiveTheirOffsetAndTotal)
{
    struct Case {
        const char* range;
        long long offset;
        long long total;
    };
    // Offset and total are taken from the header and not from the ten-byte body: 1000-1999 gives
    // 1000 and 1999. A range ending at 0 gives a total of -1. The last two headers hold no usable
    // byte range, so the offset is 0 and the total is the body's length, 10.
    const Case cases[] = {
        { "bytes 1000-1999/5000", 1000, 1999 },
        { "bytes 0-0/1", 0, -1 },
        { "bytes */5000", 0, 10 },
        { "items 1-2/3", 0, 10 },
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each case has its own path, so its reply and its operation cannot mix with those of
        // another case.
        std::string path = "/part" + std::to_string(index++);
        server.on("GET", path, Reply("0123456789", 206).header("Content-Range", c.range));
        auto operation = operationFor(path);
        EXPECT_EQ(run(operation)->body, "0123456789") << c.range;
        EXPECT_EQ(operation->offsetContentLength(), c.offset) << c.range;
        EXPECT_EQ(operation->totalContentLength(), c.total) << c.range;
    }
}

// Without a hook the sharing client's replies go into the response cache;
// a hook answering none keeps a reply out.
TEST_F(CVSocialQLHTTPRequestOperationTest, TheCacheHookDecidesWhatTheResponseCacheKeeps)
{
    // A reply left in the response cache by another test would upset the request counts below.
    testsupport::CleanNetStores clean;
    for (const char* path : { "/kept", "/refused" })
        server.on("GET", path, FakeHttpServer::Reply("{}").header("Cache-Control", "max-age=600"));
    auto refusing = operationFor("/refused");
    refusing->setCacheResponseBlock(
        [](net::URLConnection&, const net::CachedURLResponse&) { return std::optional<net::CachedURLResponse>(); });
    run(refusing);
    // The first round fetches "/kept" and stores it, and the second is served from the cache: one
    // request. "/refused" was already fetched once by the operation with the hook, is fetched
    // again in the first round and stored then: two requests.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(run(operationFor("/kept"))->body, "{}");
        EXPECT_EQ(run(operationFor("/refused"))->body, "{}");
    }
    EXPECT_EQ(server.requests("/kept").size(), 1u);
    EXPECT_EQ(server.requests("/refused").size(), 2u) << "kept only by the first operation without the hook";
}

TEST_F(CVSocialQLHTTPRequestOperationTest, TheResponseTextFollowsTheCharset)
{
    // The byte E9 is é in ISO-8859-1 and must come out as the UTF-8 pair C3 A9. The second reply
    // names no charset and its bytes, already UTF-8, come through unchanged.
    server.on("GET", "/latin", Reply("caf\xE9").type("text/plain; charset=ISO-8859-1"));
    server.on("GET", "/plain", Reply("caf\xC3\xA9").type("text/plain"));
    auto latin = operationFor("/latin");
    run(latin);
    EXPECT_EQ(latin->responseString(), "caf\xC3\xA9");
    auto plain = operationFor("/plain");
    run(plain);
    EXPECT_EQ(plain->responseString(), "caf\xC3\xA9");
    // This operation is never started, so its path needs no reply.
    EXPECT_NE(operationFor("/x")->description().find("state: isReady, cancelled: NO"), std::string::npos);
}

}  // namespace
