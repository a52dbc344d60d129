/*
 * Follows a single request operation through its life against a loopback server: start, pause,
 * resume, cancel, completion, archive and copy. Most tests attach an observer to an operation,
 * start it and run the main loop until a success or failure is recorded, while small streams and
 * serializers defined here show what happens on the way. Replies that the server holds at a chosen
 * byte let a test act at a known point of the transfer. Where a test changes state shared by the
 * process, such as the notification center or the application, it puts that state back at its end.
 */
#include "AFLib/libs/http/QLHTTPRequestOperation.h"

#include "AFLib/libs/http/QLCompoundResponseSerializer.h"
#include "AFLib/libs/http/QLHTTPRequestSerializer.h"
#include "AFLib/libs/http/QLJSONResponseSerializer.h"
#include "AFLib/libs/http/QLMultipartFormData.h"
#include "AFLib/libs/http/views/QLImageResponseSerializer.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/CurlEngine.h"
#include "platform/net/URLError.h"
#include "platform/uikit/Application.h"
#include "tests/AFLib/libs/http/TestImages.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/support/CleanNetStores.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <tuple>

namespace {

using fakes::FakeHttpServer;
using Reply = FakeHttpServer::Reply;

// Success and failure are separate flags, so a test can tell which block ran and done() can wait
// for either.
struct Outcome {
    bool succeeded { false };
    bool failed { false };
    bool onMainThread { false };
    QLResponseObject object;
    std::optional<ns::Error> error;

    bool done() const { return succeeded || failed; }
};

std::string text(const ns::Data& data)
{
    return std::string(data.begin(), data.end());
}

// The byte at each position is known, so lost or shifted data shows. Position 1,000 holds 'm',
// since 1,000 % 26 is 12, and a body resumed there has to go on with that letter.
std::string alphabet(std::size_t size)
{
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        body[i] = static_cast<char>('a' + i % 26);
    return body;
}

// Returns false when the limit of 20 passes first, so callers have to check the result.
bool runMainUntil(const std::function<bool()>& condition)
{
    return ns::RunLoop::main().runUntil(condition, 20);
}

class QLHTTPRequestOperationTest : public ::testing::Test {
protected:
    std::shared_ptr<QLHTTPRequestOperation> operationFor(const std::string& path)
    {
        return QLHTTPRequestOperation::initWithRequest(net::URLRequest(net::URL::fromString(server.url(path))));
    }

    // The blocks hold the outcome and not the operation. The outcome can thus outlive the
    // operation, and observing an operation does not keep it alive, which the ownership test
    // depends on.
    std::shared_ptr<Outcome> observe(QLHTTPRequestOperation& operation)
    {
        auto outcome = std::make_shared<Outcome>();
        operation.setCompletionBlockWithSuccess(
            [outcome](QLHTTPRequestOperation&, const QLResponseObject& object) {
                outcome->succeeded = true;
                outcome->onMainThread = ns::RunLoop::isMainThread();
                outcome->object = object;
            },
            [outcome](QLHTTPRequestOperation&, const ns::Error& error) {
                outcome->failed = true;
                outcome->onMainThread = ns::RunLoop::isMainThread();
                outcome->error = error;
            });
        return outcome;
    }

    // Says only that the operation ended. Callers still have to check whether it succeeded or
    // failed.
    std::shared_ptr<Outcome> run(const std::shared_ptr<QLHTTPRequestOperation>& operation)
    {
        auto outcome = observe(*operation);
        operation->start();
        EXPECT_TRUE(runMainUntil([&] { return outcome->done(); }));
        return outcome;
    }

    FakeHttpServer server;
};

TEST_F(QLHTTPRequestOperationTest, AGetSucceedsOnTheMainQueueWithTheNotifications)
{
    server.on("GET", "/list.php", Reply("[{\"Code\":\"AU\"}]").type("text/plain"));
    auto operation = operationFor("/list.php?excode=SGE");
    // Owned by the test: a test that ends early leaves no observer behind.
    auto notifications = std::make_shared<std::vector<std::string>>();
    auto& center = ns::NotificationCenter::defaultCenter();
    // Registered for this operation as the sender, so notifications about other operations do not
    // reach the list.
    for (const char* name : { QLURLConnectionOperation::kDidStartNotification, QLURLConnectionOperation::kDidFinishNotification })
        center.addObserver(
            notifications, name, operation.get(), [](std::vector<std::string>& heard, const ns::Notification& n) {
                EXPECT_TRUE(ns::RunLoop::isMainThread());
                heard.push_back(n.name);
            });

    auto outcome = run(operation);
    ASSERT_TRUE(outcome->succeeded) << (outcome->error ? outcome->error->debugDescription() : "");
    EXPECT_TRUE(outcome->onMainThread);
    EXPECT_EQ(text(std::get<ns::Data>(outcome->object)), "[{\"Code\":\"AU\"}]");
    EXPECT_EQ(operation->responseString(), "[{\"Code\":\"AU\"}]");
    // The reply names no charset, and the encoding is then UTF-8.
    EXPECT_EQ(operation->responseStringEncoding(), net::TextEncoding::UTF8);
    EXPECT_EQ(operation->response()->statusCode(), 200);
    EXPECT_TRUE(operation->isFinished());
    EXPECT_NE(operation->description().find("state: isFinished, cancelled: NO"), std::string::npos);
    // The finish notification is not bound to arrive before the success block, so it is waited for
    // separately.
    ASSERT_TRUE(runMainUntil([&] { return notifications->size() == 2; }));
    EXPECT_EQ((*notifications)[0], QLURLConnectionOperation::kDidStartNotification);
    EXPECT_EQ((*notifications)[1], QLURLConnectionOperation::kDidFinishNotification);
    center.removeAllObservers();
}

// Notes the queue the reply is judged on.
class QueueNotingSerializer final : public QLHTTPResponseSerializer {
public:
    QLResponseObject responseObjectForResponse(const net::HTTPURLResponse* response, const ns::Data& data,
                                               QLErrorSlot error) const override
    {
        // A thread that runs outside a queue has no current one, so the pointer is checked before
        // its label is read.
        auto queue = gcd::Queue::current();
        judgedOn = queue ? queue->label() : "(none)";
        // Handing on to the base keeps its verdict, so the 404 still ends in the failure block.
        return QLHTTPResponseSerializer::responseObjectForResponse(response, data, error);
    }
    // Mutable because the serializing method is const. It is written on the processing queue and
    // read by the test once the answer has arrived.
    mutable std::string judgedOn;
};

TEST_F(QLHTTPRequestOperationTest, TheReplyIsJudgedOnTheProcessingQueueAndAnsweredOnTheCompletionQueue)
{
    server.on("GET", "/ok", Reply("fine"));
    server.on("GET", "/missing", Reply("gone", 404));
    // Success and failure are answered through different blocks, so both paths have to keep to the
    // queues.
    for (const char* path : { "/ok", "/missing" }) {
        SCOPED_TRACE(path);
        auto operation = operationFor(path);
        auto serializer = std::make_shared<QueueNotingSerializer>();
        operation->setResponseSerializer(serializer);
        auto answerQueue = gcd::Queue::serial("test.answers");
        auto group = gcd::Group::create();
        // Set on the answer queue while the main thread polls it, hence atomic.
        std::atomic<bool> answered { false };
        std::atomic<bool> onAnswerQueue { false };
        auto answer = [&] {
            onAnswerQueue = answerQueue->isCurrent();
            answered = true;
        };
        operation->setCompletionBlockWithSuccess([&](QLHTTPRequestOperation&, const QLResponseObject&) { answer(); },
                                                 [&](QLHTTPRequestOperation&, const ns::Error&) { answer(); });
        operation->setCompletionQueue(answerQueue);
        operation->setCompletionGroup(group);
        operation->start();
        ASSERT_TRUE(runMainUntil([&] { return answered.load(); }));
        // The answer is marked from within the block. Waiting on the group afterwards shows that
        // the operation leaves nothing entered in it.
        EXPECT_TRUE(group->wait(20));
        EXPECT_TRUE(onAnswerQueue);
        EXPECT_EQ(serializer->judgedOn, "com.marrowfen.networking.http-request.processing");
    }
}

TEST_F(QLHTTPRequestOperationTest, AnotherCompletionQueueIsAnsweredWhileTheMainThreadIsBusy)
{
    server.on("GET", "/ok", Reply("fine"));
    server.on("GET", "/missing", Reply("gone", 404));
    for (const char* path : { "/ok", "/missing" }) {
        SCOPED_TRACE(path);
        auto operation = operationFor(path);
        // The main thread will block on this promise and not run its loop. A second set_value
        // would throw, so the test also relies on exactly one of the two blocks being called once.
        std::promise<void> answered;
        operation->setCompletionBlockWithSuccess([&](QLHTTPRequestOperation&, const QLResponseObject&) { answered.set_value(); },
                                                 [&](QLHTTPRequestOperation&, const ns::Error&) { answered.set_value(); });
        operation->setCompletionQueue(gcd::Queue::serial("test.answers"));
        operation->start();
        // The main loop does not run meanwhile: nothing on the way may wait for it.
        EXPECT_EQ(answered.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
        // Work that was queued for the main thread during the wait runs here and does not spill
        // over into the next path.
        testsupport::drainMainQueue();
    }
}

TEST_F(QLHTTPRequestOperationTest, CompletionBlocksDoNotKeepTheirOperationAlive)
{
    server.on("GET", "/quote", Reply("ok").type("text/plain"));

    // Never started: letting go of it frees it, blocks and all.
    std::weak_ptr<QLHTTPRequestOperation> unstarted;
    {
        auto operation = operationFor("/quote");
        observe(*operation);
        // A strong pointer to the operation inside its own completion block would form a cycle,
        // and the weak pointer would then not expire after this scope.
        unstarted = operation;
    }
    EXPECT_TRUE(unstarted.expired());

    // Started and let go: it still reports, and is freed once it has.
    std::weak_ptr<QLHTTPRequestOperation> started;
    std::shared_ptr<Outcome> outcome;
    {
        auto operation = operationFor("/quote");
        outcome = observe(*operation);
        operation->start();
        // The test gives up its only strong pointer right after the start, so from here on the
        // running transfer itself has to keep the operation alive.
        started = operation;
    }
    ASSERT_TRUE(runMainUntil([&] { return outcome->done(); }));
    EXPECT_TRUE(outcome->succeeded) << (outcome->error ? outcome->error->debugDescription() : "");
    // The last reference may be dropped only after the block has returned, so the release is
    // waited for and not checked at once.
    EXPECT_TRUE(runMainUntil([&] { return started.expired(); }));
}

TEST_F(QLHTTPRequestOperationTest, RefusedRepliesAndBrokenBodiesReachTheFailureBlock)
{
    struct Case {
        const char* what;
        Reply reply;
        // A factory and not an object, so that each case gets a serializer of its own.
        std::function<std::shared_ptr<QLHTTPResponseSerializer>()> serializer;
        const char* domain;
        long code;
    };
    auto json = [] { return std::shared_ptr<QLHTTPResponseSerializer>(QLJSONResponseSerializer::serializer()); };
    auto image = [] { return std::shared_ptr<QLHTTPResponseSerializer>(QLImageResponseSerializer::serializer()); };
    const char* serialization = QLHTTPResponseSerializer::kErrorDomain;
    // The domain shows which stage refused. A bad status, a wrong content type and an undecodable
    // body are turned down by the serializer in its own domain, the latter two with the same code.
    // The last body stops at 20,000 of its 50,000 bytes and fails as a transport error, whatever
    // the serializer would have said.
    const Case cases[] = {
        { "404 with a JSON body", Reply(R"({"error":"no such code"})", 404).type("application/json"), json, serialization, -1011 },
        { "HTML to the JSON serializer", Reply("<html></html>").type("text/html"), json, serialization, -1016 },
        { "garbage as JSON", Reply(FakeHttpServer::garbage(4096)).type("application/json"), json, serialization, -1016 },
        { "garbage as an image", Reply(FakeHttpServer::garbage(4096)).type("image/png"), image, serialization, -1016 },
        { "a body cut off", Reply(alphabet(50'000)).type("application/json").cutAt(20'000), json, "NSURLErrorDomain", -1005 },
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each case gets its own path, so that one reply cannot stand in for another.
        std::string path = "/case" + std::to_string(index++);
        server.on("GET", path, c.reply);
        auto operation = operationFor(path);
        operation->setResponseSerializer(c.serializer());
        auto outcome = run(operation);
        ASSERT_TRUE(outcome->failed) << c.what;
        EXPECT_TRUE(outcome->onMainThread);
        EXPECT_EQ(outcome->error->domain(), c.domain) << c.what;
        EXPECT_EQ(outcome->error->code(), c.code) << c.what;
    }

    // The 404's JSON body is still there to read.
    server.on("GET", "/missing", Reply(R"({"error":"no such code"})", 404).type("application/json"));
    auto operation = operationFor("/missing");
    operation->setResponseSerializer(QLJSONResponseSerializer::serializer());
    auto outcome = run(operation);
    ASSERT_TRUE(outcome->failed);
    EXPECT_EQ(outcome->error->localizedDescription(), "Request failed: not found (404)");
    // A refused status does not discard the parsed body. The error and the response object are
    // available together, so callers can read the server's explanation.
    EXPECT_EQ(std::get<ns::Value>(operation->responseObject())["error"], "no such code");
}

TEST_F(QLHTTPRequestOperationTest, CancelBeforeOrDuringTheTransferFailsAsCancelled)
{
    auto early = operationFor("/anything");
    early->cancel();
    EXPECT_TRUE(early->isReady());
    EXPECT_TRUE(early->isCancelled());
    // Cancelling left the operation ready and not finished. Starting it is what takes it to the
    // finished state and delivers the failure.
    auto outcome = run(early);
    ASSERT_TRUE(outcome->failed);
    EXPECT_EQ(outcome->error->domain(), "NSURLErrorDomain");
    EXPECT_EQ(outcome->error->code(), net::URLError::Cancelled);
    EXPECT_EQ(outcome->error->userInfo()[ns::Error::kFailingURLKey], server.url("/anything"));
    EXPECT_TRUE(early->isFinished());
    // A cancelled operation must fail without ever reaching the server.
    EXPECT_TRUE(server.requests().empty());

    // The server stops after 1,000 of 100,000 bytes, so the transfer cannot complete before the
    // test cancels it.
    server.on("GET", "/held", Reply(alphabet(100'000)).holdAt(1'000));
    auto during = operationFor("/held");
    auto held = observe(*during);
    during->start();
    ASSERT_TRUE(runMainUntil([&] { return during->totalBytesRead() == 1'000; }));
    during->cancel();
    ASSERT_TRUE(runMainUntil([&] { return held->done(); }));
    ASSERT_TRUE(held->failed);
    EXPECT_EQ(held->error->code(), net::URLError::Cancelled);

    // Finished is final: cancel, pause and resume change nothing.
    during->cancel();
    during->pause();
    during->resume();
    EXPECT_TRUE(during->isFinished());
}

// Run as a background task, a transfer is cancelled when the background
// allowance runs out, after the caller's handler; the task does not keep the
// operation alive, and an operation that goes away ends its task.
TEST_F(QLHTTPRequestOperationTest, ABackgroundTaskTransferIsCancelledWhenTheAllowanceRunsOut)
{
    // The application object is shared by the process, so the count of live tasks below needs a
    // fresh one.
    ui::Application::resetShared();
    auto& app = ui::Application::shared();
    // With an allowance of 0 the time is up as soon as the application goes to the background.
    ns::Configuration::shared().set("application.backgroundTaskAllowance", 0);
    server.on("GET", "/held", Reply(alphabet(100'000)).holdAt(1'000));
    auto operation = operationFor("/held");
    auto outcome = observe(*operation);
    std::vector<bool> cancelledWhenTold;
    // The handler is stored with the operation, so a strong pointer in it would keep the operation
    // alive. Locking the weak one succeeds here because the test still holds the operation.
    operation->setShouldExecuteAsBackgroundTaskWithExpirationHandler(
        [&, weak = std::weak_ptr(operation)] { cancelledWhenTold.push_back(weak.lock()->isCancelled()); });
    auto token = operation->backgroundTaskIdentifier();
    EXPECT_NE(token, ui::kBackgroundTaskInvalid);
    operation->setShouldExecuteAsBackgroundTaskWithExpirationHandler(nullptr);  // one at a time
    // The second request for a background task is ignored: the token and the count of tasks stay
    // the same, and the first handler is the one that is called later.
    EXPECT_EQ(operation->backgroundTaskIdentifier(), token);
    EXPECT_EQ(app.liveBackgroundTaskCount(), 1u);

    operation->start();
    ASSERT_TRUE(runMainUntil([&] { return operation->totalBytesRead() == 1'000; }));
    app.enterBackground();
    ASSERT_TRUE(runMainUntil([&] { return outcome->done(); }));
    // One entry means that the handler ran once, and its value means that the operation was not
    // yet cancelled at that time.
    EXPECT_EQ(cancelledWhenTold, std::vector<bool> { false });
    ASSERT_TRUE(outcome->failed);
    EXPECT_EQ(outcome->error->code(), net::URLError::Cancelled);
    // The end of the operation also gives back its background task. A task left open would still
    // be counted by the application.
    EXPECT_EQ(operation->backgroundTaskIdentifier(), ui::kBackgroundTaskInvalid);
    EXPECT_EQ(app.liveBackgroundTaskCount(), 0u);

    app.enterForeground();
    auto dropped = operationFor("/held");
    dropped->setShouldExecuteAsBackgroundTaskWithExpirationHandler(nullptr);
    EXPECT_EQ(app.liveBackgroundTaskCount(), 1u);
    // This operation was never started, so only its destruction can end the task.
    dropped.reset();
    EXPECT_EQ(app.liveBackgroundTaskCount(), 0u);
    // The allowance and the application's state are shared by the process and must not carry over
    // into later tests.
    ns::Configuration::shared().reload();
    ui::Application::resetShared();
}

TEST_F(QLHTTPRequestOperationTest, PauseAsksForTheRestAndResumeCompletesTheBody)
{
    std::string body = alphabet(5'000);
    // Resuming needs both the tag and the support for ranges: the tag lets the client ask for the
    // rest of this very version.
    server.on("GET", "/file", Reply(body).header("ETag", "\"v7\"").withRanges().holdAt(1'000));
    auto operation = operationFor("/file");
    auto finishNotifications = std::make_shared<int>(0);
    ns::NotificationCenter::defaultCenter().addObserver(finishNotifications,
        QLURLConnectionOperation::kDidFinishNotification, operation.get(),
        [](int& count, const ns::Notification&) { ++count; });
    auto outcome = observe(*operation);
    operation->start();
    ASSERT_TRUE(runMainUntil([&] { return operation->totalBytesRead() == 1'000; }));

    operation->pause();
    EXPECT_TRUE(operation->isPaused());
    // The 1,000 bytes already read are numbers 0 to 999, so the rest begins at 1000. "If-Range"
    // asks for that part only if the tag still matches, and otherwise for the whole body.
    EXPECT_EQ(operation->request().valueForHTTPHeaderField("Range"), "bytes=1000-");
    EXPECT_EQ(operation->request().valueForHTTPHeaderField("If-Range"), "\"v7\"");
    // Pausing posts the finish notification although the operation has not finished, so listeners
    // cannot take it as proof of a complete body.
    ASSERT_TRUE(runMainUntil([&] { return *finishNotifications == 1; }));
    operation->pause();
    EXPECT_TRUE(operation->isPaused());

    // The hold is lifted before the operation resumes, so the second reply can run to its end.
    server.release();
    operation->resume();
    ASSERT_TRUE(runMainUntil([&] { return outcome->done(); }));
    ASSERT_TRUE(outcome->succeeded) << outcome->error->debugDescription();
    std::string received = text(std::get<ns::Data>(outcome->object));
    // The size is compared first because the comparison of the contents would not say where they
    // differ.
    EXPECT_EQ(received.size(), body.size());
    EXPECT_TRUE(received == body);
    auto requests = server.requests("/file");
    ASSERT_EQ(requests.size(), 2u);
    // The first request went out before there was anything to continue, so it must not ask for a
    // range.
    EXPECT_FALSE(requests[0].header("Range"));
    EXPECT_EQ(requests[1].header("Range"), "bytes=1000-");
    EXPECT_EQ(requests[1].header("If-Range"), "\"v7\"");
    ns::NotificationCenter::defaultCenter().removeAllObservers();
}

// A sink that takes bytes but can never give them back.
class AppendOnlyStream final : public net::OutputStream {
public:
    // Every write is reported as complete, so the first part of the transfer goes through without
    // trouble.
    long write(const std::uint8_t*, std::size_t length) override { return static_cast<long>(length); }
    // This error matters when the kept bytes have to be dropped. The test expects it as the
    // failure of the whole operation.
    std::optional<ns::Error> streamError() const override { return ns::Error(ns::Error::kPOSIXDomain, ESPIPE); }
};

TEST_F(QLHTTPRequestOperationTest, AResumedBodyThatChangedReplacesTheKeptPart)
{
    std::filesystem::create_directories(ns::AppHome::temporaryDirectory());
    std::filesystem::path file = ns::AppHome::temporaryDirectory() / "resume.bin";
    struct Case {
        const char* sink;
        std::function<std::shared_ptr<net::OutputStream>()> stream;
    };
    // A null stream leaves the operation with its default one in memory. The two file sinks differ
    // only in the append flag, and both must end up with the new body alone.
    const Case cases[] = {
        { "memory", [] { return nullptr; } },
        { "new file", [&] { return net::OutputStream::toFile(file, false); } },
        { "appended file", [&] { return net::OutputStream::toFile(file, true); } },
        { "sink that cannot drop", [] { return std::make_shared<AppendOnlyStream>(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sink);
        // The cases share one file, and the appending sink would otherwise start behind the
        // previous case's bytes.
        std::filesystem::remove(file);
        // The second reply is a new version: "If-Range" no longer matches,
        // so the whole new body comes with 200.
        FakeHttpServer changing;
        int served = 0;
        changing.on("GET", "/changing", [&served](const FakeHttpServer::Request&) {
            // The first request gets 3,000 bytes held at 1,000. The second gets 2,000 bytes with
            // the hold at their very end, so it runs through.
            bool first = served++ == 0;
            return Reply(first ? alphabet(3'000) : std::string(2'000, 'N'))
                .header("ETag", first ? "\"old\"" : "\"new\"")
                .withRanges()
                .holdAt(first ? 1'000 : 2'000);
        });
        auto operation = QLHTTPRequestOperation::initWithRequest(net::URLRequest(net::URL::fromString(changing.url("/changing"))));
        if (auto stream = c.stream())
            operation->setOutputStream(stream);
        auto outcome = observe(*operation);
        operation->start();
        ASSERT_TRUE(runMainUntil([&] { return operation->totalBytesRead() == 1'000; }));
        operation->pause();
        // The operation asks for the rest of the old version. It learns that the version has
        // changed only from the reply to this request.
        ASSERT_TRUE(operation->request().valueForHTTPHeaderField("Range"));
        changing.release();
        operation->resume();
        ASSERT_TRUE(runMainUntil([&] { return outcome->done(); }));
        // The new body cannot replace bytes that are already gone, so failing is the only right
        // end. Appending would mix two versions.
        if (std::string(c.sink) == "sink that cannot drop") {
            ASSERT_TRUE(outcome->failed);
            EXPECT_EQ(outcome->error->code(), ESPIPE);
            continue;
        }
        ASSERT_TRUE(outcome->succeeded) << outcome->error->debugDescription();
        std::string received;
        // Only the memory sink leaves its body with the operation. For the file sinks this is
        // empty and the bytes are read back from disk.
        if (auto data = operation->responseData()) {
            received = text(*data);
        } else {
            std::ifstream in(file, std::ios::binary);
            received.assign(std::istreambuf_iterator<char>(in), {});
        }
        // Keeping the old part would give 1,000 + 2,000 = 3,000 bytes.
        EXPECT_EQ(received.size(), 2'000u);
        EXPECT_TRUE(received == std::string(2'000, 'N'));
    }
    std::filesystem::remove(file);
}

TEST_F(QLHTTPRequestOperationTest, AServerAskingForAPasswordGetsTheCredentialOnce)
{
    server.on("GET", "/private", [](const FakeHttpServer::Request& request) {
        if (request.header("Authorization") == "Basic dXNlcjpzZWNyZXQ=")
            return Reply("welcome");
        return Reply("denied", 401).header("WWW-Authenticate", "Basic realm=\"brenmoor\"");
    });
    using Credential = net::URLCredential;
    struct Case {
        const char* what;
        std::optional<Credential> credential;
        bool cancelChallenge;
        std::size_t requests;
        long status;     // of the response
        long errorCode;  // 0: success
    };
    // A credential is tried once after the server's first 401, which makes two requests, and a
    // second 401 is final. Without a credential that first 401 is already the result and is
    // refused like any other bad status. Cancelling the challenge leaves no response at all, which
    // the table writes as status 0.
    const Case cases[] = {
        { "right password", Credential::credentialWithUser("user", "secret", Credential::Persistence::None), false, 2, 200, 0 },
        { "no credential", std::nullopt, false, 1, 401, -1011 },
        { "wrong password: asked once", Credential::credentialWithUser("user", "guess", Credential::Persistence::None), false, 2,
          401, -1011 },
        { "challenge cancelled", std::nullopt, true, 1, 0, net::URLError::UserCancelledAuthentication },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one server and one path, so only the requests added since this point
        // belong to the current case.
        std::size_t before = server.requests("/private").size();
        auto operation = operationFor("/private");
        operation->setCredential(c.credential);
        if (c.cancelChallenge) {
            operation->setWillSendRequestForAuthenticationChallengeBlock(
                [&](net::URLConnection&, net::AuthenticationChallenge& challenge) { challenge.cancel(); });
        }
        auto outcome = run(operation);
        ASSERT_TRUE(outcome->done());
        EXPECT_EQ(server.requests("/private").size() - before, c.requests);
        if (c.errorCode == 0) {
            ASSERT_TRUE(outcome->succeeded) << outcome->error->debugDescription();
            EXPECT_EQ(text(std::get<ns::Data>(outcome->object)), "welcome");
        } else {
            ASSERT_TRUE(outcome->failed);
            EXPECT_EQ(outcome->error->code(), c.errorCode);
        }
        // A cancelled challenge leaves the response null, so the pointer is tested before the
        // status is read.
        EXPECT_EQ(operation->response() ? operation->response()->statusCode() : 0, c.status);
    }
    auto requests = server.requests("/private");
    // This is the very first request, from the case with the right password. Even that one goes
    // out without the credential.
    EXPECT_FALSE(requests[0].header("Authorization")) << "nothing is sent before the server asks";
}

TEST_F(QLHTTPRequestOperationTest, ProgressAddsUpToTheBodySizes)
{
    server.on("POST", "/upload", Reply(alphabet(700'000)));
    net::URLRequest request(net::URL::fromString(server.url("/upload")));
    request.setHTTPMethod("POST");
    request.setValue("application/octet-stream", "Content-Type");
    // The parentheses matter: this makes 250,000 bytes of 'u', where braces would make a list of
    // two bytes.
    request.setHTTPBody(ns::Data(250'000, 'u'));
    auto operation = QLHTTPRequestOperation::initWithRequest(request);

    unsigned long long downloaded = 0, uploaded = 0;
    long long lastTotal = 0, expected = 0, lastUploadTotal = 0;
    // Each call gives the bytes since the previous call, the running total and the expected total.
    // The increments are added up here and have to arrive at the same figure as the last total.
    operation->setDownloadProgressBlock([&](unsigned long long bytes, long long total, long long totalExpected) {
        EXPECT_TRUE(ns::RunLoop::isMainThread());
        downloaded += bytes;
        lastTotal = total;
        expected = totalExpected;
    });
    operation->setUploadProgressBlock([&](unsigned long long bytes, long long total, long long) {
        uploaded += bytes;
        lastUploadTotal = total;
    });
    auto outcome = run(operation);
    ASSERT_TRUE(outcome->succeeded);
    // The last progress report may come after the success block, so the test waits for it before
    // it adds up.
    ASSERT_TRUE(runMainUntil([&] { return lastTotal == 700'000; }));
    EXPECT_EQ(downloaded, 700'000u);
    EXPECT_EQ(expected, 700'000);
    EXPECT_EQ(uploaded, 250'000u);
    EXPECT_EQ(lastUploadTotal, 250'000);
}

// A sink that takes bytes only up to its room, like a consumer that has
// fallen behind.
class NarrowSink final : public net::OutputStream {
public:
    bool hasSpaceAvailable() const override
    {
        // The transfer writes on the network thread while the test reads the size on the main
        // thread, so every access to the data takes the lock.
        std::lock_guard lock(m_mutex);
        return m_data.size() < m_room;
    }
    long write(const std::uint8_t* bytes, std::size_t length) override
    {
        std::lock_guard lock(m_mutex);
        // Takes only what fits and reports that count. With 60,000 bytes stored and 65,536 of
        // room, a chunk of 10,000 is cut to 5,536, and the caller has to keep the other 4,464 for
        // later.
        std::size_t count = std::min(length, m_room - m_data.size());
        m_data.insert(m_data.end(), bytes, bytes + count);
        return static_cast<long>(count);
    }
    // The room must not be set below the size already stored, since write() subtracts one from the
    // other as unsigned values.
    void makeRoom(std::size_t room)
    {
        {
            std::lock_guard lock(m_mutex);
            m_room = room;
        }
        // Called after the lock is released. A listener that asked for space at once would
        // otherwise wait for a mutex its own thread holds.
        notifySpaceAvailable();
    }
    std::size_t size() const
    {
        std::lock_guard lock(m_mutex);
        return m_data.size();
    }
    ns::Data data() const
    {
        std::lock_guard lock(m_mutex);
        // Returns a copy made under the lock, so the caller's bytes do not change with later
        // writes.
        return m_data;
    }

private:
    mutable std::mutex m_mutex;
    ns::Data m_data;
    std::size_t m_room { 64 * 1024 };
};

// How often the network thread's loop has woken its transfer engine.
std::uint64_t networkThreadWakeups()
{
    // get() below blocks until the posted block has run on the network thread, which also keeps
    // this local valid for the reference captured there.
    std::promise<std::uint64_t> count;
    // The engine belongs to a loop and is found through the current one, so the question has to be
    // asked on the network thread itself.
    QLURLConnectionOperation::networkRequestThread().post(
        [&] { count.set_value(net::CurlEngine::forLoop(ns::RunLoop::current()).wakeups()); });
    return count.get_future().get();
}

TEST_F(QLHTTPRequestOperationTest, ASinkWithoutSpacePausesTheTransferWhileTheNetworkThreadRests)
{
    // Far more than the sink's first 65,536 bytes, so the transfer is certain to run into a full
    // sink.
    std::string body = alphabet(3'000'000);
    server.on("GET", "/stream", Reply(body));
    auto operation = operationFor("/stream");
    auto sink = std::make_shared<NarrowSink>();
    operation->setOutputStream(sink);
    auto outcome = observe(*operation);
    operation->start();
    // Only when the sink is exactly full is the transfer known to be waiting, and the count of
    // wakeups can begin.
    ASSERT_TRUE(runMainUntil([&] { return sink->size() == 64 * 1024; }));

    // The sink stays full: the transfer waits, and nothing on the network
    // thread keeps checking meanwhile. A throttled upload on that thread
    // spans the check: while it pauses between its parts, the engine wakes
    // for the upload's own steps only.
    server.on("POST", "/upload", Reply("ok"));
    auto request = QLHTTPRequestSerializer::serializer()->multipartFormRequestWithMethod(
        "POST", server.url("/upload"), nullptr, [](QLMultipartFormData& formData) {
            // The part holds 200 bytes and a packet 100, so the part alone takes more than one
            // step, with a pause of 0.1 between steps.
            formData.appendPartWithFormData(ns::Data(200, 'u'), "part");
            formData.throttleBandwidthWithPacketSize(100, 0.1);
        });
    ASSERT_TRUE(request);
    // Taken after the sink has filled up, so the wakeups of the first 64 KiB are not counted.
    std::uint64_t before = networkThreadWakeups();
    auto uploaded = run(QLHTTPRequestOperation::initWithRequest(*request));
    ASSERT_TRUE(uploaded->succeeded);
    EXPECT_LE(networkThreadWakeups() - before, 20u);  // a handful; a spinning loop makes thousands
    // The stalled transfer must neither end nor fail for waiting, and nothing may have been
    // written past the room.
    EXPECT_FALSE(outcome->done());
    EXPECT_EQ(sink->size(), 64u * 1024);

    // The room now equals the whole body. The notice from the sink has to restart the transfer,
    // since nothing polls for space.
    sink->makeRoom(body.size());
    ASSERT_TRUE(runMainUntil([&] { return outcome->done(); }));
    ASSERT_TRUE(outcome->succeeded);
    EXPECT_EQ(sink->size(), body.size());
    EXPECT_TRUE(text(sink->data()) == body);
}

TEST_F(QLHTTPRequestOperationTest, ImagesPastTheInflationLimitComeBackAsDecoded)
{
    server.on("GET", "/big.png", Reply(text(httptest::grayPNG(2000, 1000))).type("image/png"));
    server.on("GET", "/small.png", Reply(text(httptest::grayPNG(100, 100))).type("image/png"));
    // Both images are gray. The small one comes back as RGB because it was redrawn, while the
    // large one keeps its gray pixels, so the color space tells which way an image went.
    for (const auto& [path, width, colorSpace] : { std::tuple { "/big.png", 2000, cg::Image::ColorSpace::Gray },
                                                   std::tuple { "/small.png", 100, cg::Image::ColorSpace::RGB } }) {
        auto operation = operationFor(path);
        operation->setResponseSerializer(QLImageResponseSerializer::serializer());
        auto outcome = run(operation);
        ASSERT_TRUE(outcome->succeeded) << path;
        const cg::Image& image = std::get<cg::Image>(outcome->object);
        EXPECT_EQ(image.pixelWidth(), width);
        EXPECT_EQ(image.colorSpace(), colorSpace) << path;
    }
}

// Counts the serializer's runs.
class CountingSerializer final : public QLHTTPResponseSerializer {
public:
    QLResponseObject responseObjectForResponse(const net::HTTPURLResponse* response, const ns::Data& data,
                                               QLErrorSlot error) const override
    {
        // A plain counter is enough, since the test reads it only after a run has ended.
        ++calls;
        return QLHTTPResponseSerializer::responseObjectForResponse(response, data, error);
    }
    mutable int calls { 0 };
};

TEST_F(QLHTTPRequestOperationTest, TheSerializerRunsOnlyForAFinishedTransfer)
{
    server.on("GET", "/cut", Reply(alphabet(10'000)).cutAt(100));
    server.on("GET", "/ok", Reply("fine"));
    auto counting = std::make_shared<CountingSerializer>();

    auto failing = operationFor("/cut");
    failing->setResponseSerializer(counting);
    // The object can be asked for at any time. Before the end it is empty, and asking must not set
    // the serializer to work on an incomplete body.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(failing->responseObject()));  // not finished yet
    run(failing);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(failing->responseObject()));  // transport error
    // Neither the two questions nor the failed run may have called the serializer: 100 of 10,000
    // bytes are not a body to judge.
    EXPECT_EQ(counting->calls, 0);

    auto fine = operationFor("/ok");
    fine->setResponseSerializer(counting);
    run(fine);
    // Asking again after completion must return the kept result. The count stays at 1.
    fine->responseObject();
    EXPECT_EQ(counting->calls, 1);
}

// Makes an object of its own from the body.
class ReversingSerializer final : public QLHTTPResponseSerializer {
public:
    QLResponseObject responseObjectForResponse(const net::HTTPURLResponse*, const ns::Data& data, QLErrorSlot) const override
    {
        // Neither the status nor the error slot is used, so this always yields an object, and its
        // bytes differ from the body.
        return ns::Data(data.rbegin(), data.rend());
    }
};

// The default memory stream, noting where its bytes live when it hands
// them over, and letting go of its share as the stream does when it ends.
class AddressNotingStream final : public net::OutputStream {
public:
    long write(const std::uint8_t* bytes, std::size_t length) override { return m_memory->write(bytes, length); }
    std::optional<ns::Data> dataWrittenToMemory() const override { return m_memory->dataWrittenToMemory(); }
    std::shared_ptr<ns::Data> sharedDataWrittenToMemory() override
    {
        // The address has to be noted before the bytes are given away, because the caller may do
        // as it likes with them afterwards.
        std::shared_ptr<ns::Data> shared = m_memory->sharedDataWrittenToMemory();
        *handedOver = shared->data();
        // A fresh stream takes the old one's place, so this class no longer owns the bytes that
        // were handed over.
        m_memory = net::OutputStream::toMemory();
        return shared;
    }
    // Held by a shared pointer of its own, so the test can read the address after it has given the
    // stream away.
    std::shared_ptr<const std::uint8_t*> handedOver = std::make_shared<const std::uint8_t*>(nullptr);

private:
    std::shared_ptr<net::OutputStream> m_memory { net::OutputStream::toMemory() };
};

TEST_F(QLHTTPRequestOperationTest, TheSuccessBlockGetsTheBytesTheStreamHandedOver)
{
    server.on("GET", "/large", Reply(alphabet(300'000)).type("application/octet-stream"));
    auto operation = operationFor("/large");
    auto stream = std::make_shared<AddressNotingStream>();
    std::shared_ptr<const std::uint8_t*> handedOver = stream->handedOver;
    // Moved in, so the test keeps no reference that would prolong the stream's life.
    operation->setOutputStream(std::move(stream));
    const std::uint8_t* received = nullptr;
    bool done = false;
    operation->setCompletionBlockWithSuccess(
        [&](QLHTTPRequestOperation&, const QLResponseObject& object) {
            // Only the address of the bytes is kept. It stays null when the failure block runs,
            // and the check below catches that.
            received = std::get<ns::Data>(object).data();
            done = true;
        },
        [&](QLHTTPRequestOperation&, const ns::Error&) { done = true; });
    operation->start();
    ASSERT_TRUE(runMainUntil([&] { return done; }));
    ASSERT_NE(received, nullptr);
    // Equal addresses show that 300,000 bytes went from the stream to the success block without
    // being copied.
    EXPECT_EQ(received, *handedOver);
    EXPECT_EQ(text(*operation->responseData()), alphabet(300'000));
}

TEST_F(QLHTTPRequestOperationTest, TheKeptBodyStaysTheBodyWhateverTheSerializerMakes)
{
    const std::string body = alphabet(70'000);
    server.on("GET", "/body", Reply(body).type("text/plain"));
    server.on("GET", "/missing", Reply(body, 404).type("text/plain"));
    const std::string reversed(body.rbegin(), body.rend());
    struct Case {
        const char* what;
        const char* path;
        std::function<std::shared_ptr<QLHTTPResponseSerializer>()> serializer;
        bool holdStream;
        bool succeeds;
        // An empty string means that the kind of object is not checked, as for the JSON case,
        // where parsing fails.
        std::string object;  // empty: not raw bytes
    };
    auto plain = [] { return QLHTTPResponseSerializer::serializer(); };
    // The object varies with the serializer, but the kept body must be the received one in every
    // row, also for a refused status and a failed parse.
    const Case cases[] = {
        { "plain", "/body", plain, false, true, body },
        { "plain, stream still held", "/body", plain, true, true, body },
        { "plain, refused status", "/missing", plain, false, false, body },
        { "subclass passing the body on", "/body", [] { return std::make_shared<QueueNotingSerializer>(); }, false, true, body },
        { "subclass making other bytes", "/body", [] { return std::make_shared<ReversingSerializer>(); }, false, true, reversed },
        { "JSON", "/body", [] {
              auto json = QLJSONResponseSerializer::serializer();
              // With the check of the content type switched off, the text/plain reply reaches the
              // parser, and the failure comes from the body itself.
              json->setAcceptableContentTypes(std::nullopt);
              return std::shared_ptr<QLHTTPResponseSerializer>(json);
          }, false, false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto operation = operationFor(c.path);
        operation->setResponseSerializer(c.serializer());
        std::shared_ptr<net::OutputStream> stream;
        if (c.holdStream) {
            // The test keeps a share in this stream, so the operation may not empty it when it
            // takes the body over.
            stream = net::OutputStream::toMemory();
            operation->setOutputStream(stream);
        }
        auto outcome = run(operation);
        EXPECT_EQ(outcome->succeeded, c.succeeds);
        QLResponseObject object = operation->responseObject();
        if (!c.object.empty()) {
            ASSERT_TRUE(std::holds_alternative<ns::Data>(object));
            EXPECT_TRUE(text(std::get<ns::Data>(object)) == c.object);
        }
        ASSERT_TRUE(operation->responseData());
        EXPECT_TRUE(text(*operation->responseData()) == body);
        EXPECT_EQ(operation->responseString()->size(), body.size());
        if (stream) {
            // The stream that the test still holds can hand out its bytes after the operation has
            // used them.
            EXPECT_TRUE(text(*stream->dataWrittenToMemory()) == body);
        }
    }
}

// The response cache keeps what the hook answers (a copy carries the hook);
// a hook answering none keeps nothing, so the next request goes out.
TEST_F(QLHTTPRequestOperationTest, TheCacheHookDecidesWhatTheResponseCacheKeeps)
{
    // The counts of requests below hold only if no reply cached earlier answers one of them.
    testsupport::CleanNetStores clean;
    for (const char* path : { "/list.php", "/news.php" })
        server.on("GET", path, Reply("[1]").header("Cache-Control", "max-age=600"));
    std::atomic<int> asked { 0 };
    auto replacing = operationFor("/list.php");
    replacing->setCacheResponseBlock([&](net::URLConnection&, const net::CachedURLResponse& proposed) {
        ++asked;
        EXPECT_EQ(text(proposed.data), "[1]");
        net::CachedURLResponse kept = proposed;
        // The server says [1] and the hook stores [2], so the body shows whether a reply came from
        // the server or from the cache.
        kept.data = { '[', '2', ']' };
        return std::optional(kept);
    });
    // The copy is run and not the original, so the hook takes effect only if copying carried it
    // along.
    ASSERT_TRUE(run(std::dynamic_pointer_cast<QLHTTPRequestOperation>(replacing->copy()))->succeeded);
    auto cached = run(operationFor("/list.php"));
    ASSERT_TRUE(cached->succeeded);
    EXPECT_EQ(text(std::get<ns::Data>(cached->object)), "[2]");
    // Two runs but one request: the second was answered from the cache, and the hook was not asked
    // again for it.
    EXPECT_EQ(server.requests("/list.php").size(), 1u);
    EXPECT_EQ(asked, 1);

    auto refusing = operationFor("/news.php");
    // The reply would be cacheable for 600 seconds by its header, yet an empty answer from the
    // hook keeps it out, so the server sees both requests.
    refusing->setCacheResponseBlock(
        [](net::URLConnection&, const net::CachedURLResponse&) { return std::optional<net::CachedURLResponse>(); });
    ASSERT_TRUE(run(refusing)->succeeded);
    ASSERT_TRUE(run(operationFor("/news.php"))->succeeded);
    EXPECT_EQ(server.requests("/news.php").size(), 2u);
}

TEST_F(QLHTTPRequestOperationTest, TheTextEncodingComesFromTheCharset)
{
    const ns::Data gbk = { 0xD6, 0xD0, 0xCE, 0xC4 };  // 中文
    server.on("GET", "/gbk", Reply(text(gbk)).type("text/plain; charset=gbk"));
    server.on("GET", "/unknown", Reply("plain").type("text/plain; charset=x-unheard-of"));
    auto operation = operationFor("/gbk");
    run(operation);
    // A known charset sets the encoding. The unknown one below falls back to UTF-8 and still
    // yields text.
    EXPECT_EQ(operation->responseStringEncoding(), 0x80000421u);
    EXPECT_EQ(operation->responseString(), "中文");

    auto unknown = operationFor("/unknown");
    run(unknown);
    EXPECT_EQ(unknown->responseStringEncoding(), net::TextEncoding::UTF8);
    EXPECT_EQ(unknown->responseString(), "plain");
}

TEST_F(QLHTTPRequestOperationTest, ArchivesRestoreAsReadyAndCopiesStartAfresh)
{
    server.on("GET", "/archived", Reply(alphabet(4'000)).header("ETag", "\"e\"").withRanges().holdAt(500));
    auto operation = operationFor("/archived");
    operation->setResponseSerializer(QLJSONResponseSerializer::serializer());
    operation->start();
    ASSERT_TRUE(runMainUntil([&] { return operation->totalBytesRead() == 500; }));

    // Archiving a running operation pauses it first.
    auto archive = ns::KeyedArchiver::archivedData(*operation);
    ASSERT_TRUE(archive);
    EXPECT_TRUE(operation->isPaused());
    auto restored = ns::KeyedUnarchiver::unarchivedObjectOfClass<QLHTTPRequestOperation>(*archive);
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->isReady());
    // The 500 bytes already read are numbers 0 to 499, so the restored operation asks from 500 on.
    // It goes back to ready although the archived one was paused.
    EXPECT_EQ(restored->request().valueForHTTPHeaderField("Range"), "bytes=500-");
    EXPECT_EQ(restored->response()->statusCode(), 200);
    EXPECT_TRUE(std::dynamic_pointer_cast<QLJSONResponseSerializer>(restored->responseSerializer()));

    auto copied = std::dynamic_pointer_cast<QLHTTPRequestOperation>(operation->copy());
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->isReady());
    // The copy of the paused operation is ready too, for the same address.
    EXPECT_EQ(copied->request().url(), operation->request().url());
    // The serializer is copied as well and keeps its type, so a change to one operation's
    // serializer does not affect the other.
    EXPECT_NE(copied->responseSerializer(), operation->responseSerializer());
    EXPECT_TRUE(std::dynamic_pointer_cast<QLJSONResponseSerializer>(copied->responseSerializer()));
    // The server is still holding the first reply at byte 500, so it is released before the
    // fixture is torn down.
    server.release();
}

}  // namespace
