/*
 * These tests drive a URL session against a fake HTTP server and check what its delegate hears.
 * Each test registers replies on the server, creates a session with a Recorder on the main run
 * loop, makes tasks, resumes them and turns the loop until a recorded value shows that the step is
 * over. Callbacks and checks meet only in the Recorder, so its fields are read after such a wait.
 * Between them the tests cover plain loads, suspension, cancellation, both ways of invalidating a
 * session, uploads, and downloads that continue from resume data.
 */
#include "platform/net/URLSession.h"

#include "platform/foundation/RunLoop.h"
#include "platform/net/URL.h"
#include "platform/net/URLError.h"
#include "tests/fakes/FakeHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using fakes::FakeHttpServer;
using net::URLSessionTask;

// Most fields hold the latest value reported, while the body and the list of completed identifiers
// grow. One Recorder may serve several tasks of a session, in which case their results mix.
struct Recorder final : net::URLSessionDelegate {
    ResponseDisposition didReceiveResponse(net::URLSession&, URLSessionTask&, const net::HTTPURLResponse& r) override
    {
        status = r.statusCode();
        return ResponseDisposition::Allow;
    }
    void didReceiveData(net::URLSession&, URLSessionTask&, std::span<const std::uint8_t> data) override
    {
        body.append(reinterpret_cast<const char*>(data.data()), data.size());
    }
    void didComplete(net::URLSession&, URLSessionTask& task, const ns::Error* e) override
    {
        completed.push_back(task.taskIdentifier());
        // A completion without an error leaves an earlier error in place, so a test that reuses
        // the Recorder for a second task must reset it first.
        if (e)
            error = *e;
    }
    void didSendBodyData(net::URLSession&, URLSessionTask&, std::int64_t, std::int64_t total, std::int64_t expected) override
    {
        sent = total;
        expectedToSend = expected;
    }
    void didBecomeInvalid(net::URLSession&, const ns::Error*) override { invalid = true; }

    long status { 0 };
    std::string body;
    std::vector<std::uint64_t> completed;
    std::optional<ns::Error> error;
    void didWriteData(net::URLSession&, URLSessionTask&, std::int64_t, std::int64_t total, std::int64_t expected) override
    {
        written = total;
        expectedToWrite = expected;
    }
    void didResumeAtOffset(net::URLSession&, URLSessionTask&, std::int64_t offset, std::int64_t) override { resumedAt = offset; }
    void didFinishDownloadingTo(net::URLSession&, URLSessionTask&, const std::string& location) override
    {
        // The contents are copied during the callback, so later checks don't depend on the file
        // still being there.
        std::ifstream in(location, std::ios::binary);
        downloaded.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The offset starts at -1 so that a download that never resumed differs from one resumed at
    // offset 0.
    std::int64_t written { 0 }, expectedToWrite { 0 }, resumedAt { -1 };
    std::string downloaded;
    bool invalid { false };
    std::int64_t sent { 0 }, expectedToSend { 0 };
};

net::URLRequest requestFor(const FakeHttpServer& server, const char* path)
{
    return net::URLRequest(net::URL::fromString(server.url(path)));
}

// The result must be asserted by the caller: if the wait ends with the condition unmet, later
// lines would read a half-filled Recorder.
bool runUntil(const std::function<bool()>& done) { return ns::RunLoop::main().runUntil(done, 20); }

TEST(URLSession, DataTaskStartsSuspendedLoadsOnResumeAndLeavesTheTaskLists)
{
    FakeHttpServer server;
    server.on("GET", "/a", FakeHttpServer::Reply("hello").type("text/plain"));
    auto recorder = std::make_shared<Recorder>();
    auto session = net::URLSession::create(recorder, ns::RunLoop::main());

    auto task = session->dataTaskWithRequest(requestFor(server, "/a"));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->state(), URLSessionTask::Suspended);
    EXPECT_EQ(session->tasks().dataTasks.size(), 1u);
    std::vector<std::pair<long, long>> changes;
    // Installed before resume(), since the first transition would otherwise be missed.
    task->setStateObserver([&](URLSessionTask&, URLSessionTask::State from, URLSessionTask::State to) { changes.emplace_back(from, to); });

    task->resume();
    ASSERT_TRUE(runUntil([&] { return !recorder->completed.empty(); }));
    EXPECT_EQ(recorder->status, 200);
    EXPECT_EQ(recorder->body, "hello");
    EXPECT_FALSE(recorder->error);
    EXPECT_EQ(task->state(), URLSessionTask::Completed);
    EXPECT_EQ(task->response()->statusCode(), 200);
    EXPECT_TRUE(session->tasks().dataTasks.empty());
    // The pairs are from and to: 1 is the suspended state the task was created in, 0 the state
    // while it loads, and 3 the completed state checked above. A repeated or extra transition
    // would lengthen the list and fail.
    EXPECT_EQ(changes, (std::vector<std::pair<long, long>> { { 1, 0 }, { 0, 3 } }));
    session->invalidateAndCancel();
    ASSERT_TRUE(runUntil([&] { return recorder->invalid; }));
}

TEST(URLSession, SuspendHoldsTheBodyUntilResume)
{
    FakeHttpServer server;
    std::string body(256 * 1024, 'x');
    // The server stops after 1,000 of the 262,144 bytes until release(), which leaves the task
    // surely unfinished when it is suspended.
    server.on("GET", "/big", FakeHttpServer::Reply(body).holdAt(1000));
    server.on("GET", "/a", FakeHttpServer::Reply("hello"));
    auto recorder = std::make_shared<Recorder>();
    auto session = net::URLSession::create(recorder, ns::RunLoop::main());
    auto task = session->dataTaskWithRequest(requestFor(server, "/big"));
    task->resume();
    ASSERT_TRUE(runUntil([&] { return recorder->body.size() >= 1000; }));
    // Suspending comes before release(), so the rest of the body meets a task that is already
    // suspended.
    task->suspend();
    server.release();
    std::size_t atSuspend = recorder->body.size();
    // Suspension need not stop delivery at once. Only when receiving has paused is the body size a
    // fixed mark to compare with later.
    ASSERT_TRUE(runUntil([&] { return task->isReceivingPaused(); }));
    std::size_t atPause = recorder->body.size();
    // Another exchange on the same loop: the paused transfer has had its
    // turns meanwhile and took nothing.
    auto other = std::make_shared<Recorder>();
    auto otherSession = net::URLSession::create(other, ns::RunLoop::main());
    otherSession->dataTaskWithRequest(requestFor(server, "/a"))->resume();
    ASSERT_TRUE(runUntil([&] { return !other->completed.empty(); }));
    EXPECT_EQ(other->body, "hello");
    EXPECT_EQ(recorder->body.size(), atPause);
    EXPECT_TRUE(recorder->completed.empty());
    // With 1,000 bytes at suspension the limit is 66,536, far below the full body, so a transfer
    // that ignored the suspension would exceed it.
    EXPECT_LE(recorder->body.size(), atSuspend + 64 * 1024);  // at most what was in flight
    otherSession->invalidateAndCancel();
    task->resume();
    ASSERT_TRUE(runUntil([&] { return !recorder->completed.empty(); }));
    // Comparing the whole body shows that the pause neither lost nor repeated bytes.
    EXPECT_EQ(recorder->body, body);
    session->invalidateAndCancel();
}

TEST(URLSession, CancelAndInvalidationEndRunningTasksWithCancelledOnce)
{
    FakeHttpServer server;
    // The delayed reply keeps both tasks running until they are cancelled.
    server.on("GET", "/slow", FakeHttpServer::Reply("late").after(5));
    auto recorder = std::make_shared<Recorder>();
    auto session = net::URLSession::create(recorder, ns::RunLoop::main());
    auto first = session->dataTaskWithRequest(requestFor(server, "/slow"));
    auto second = session->dataTaskWithRequest(requestFor(server, "/slow"));
    first->resume();
    second->resume();
    first->cancel();
    // Waiting for the first completion before invalidating fixes the order of the identifiers
    // compared below.
    ASSERT_TRUE(runUntil([&] { return recorder->completed.size() == 1; }));
    EXPECT_EQ(recorder->error->code(), net::URLError::Cancelled);

    session->invalidateAndCancel();
    // From invalidation on the session hands out no new task, even before the delegate has been
    // told.
    EXPECT_FALSE(session->dataTaskWithRequest(requestFor(server, "/slow")));
    ASSERT_TRUE(runUntil([&] { return recorder->invalid; }));
    // Exactly two entries: a second completion for the first task, cancelled and then caught by
    // the invalidation, would make a third.
    EXPECT_EQ(recorder->completed, (std::vector<std::uint64_t> { first->taskIdentifier(), second->taskIdentifier() }));
    EXPECT_EQ(second->state(), URLSessionTask::Completed);
}

TEST(URLSession, FinishTasksAndInvalidateWaitsForRunningTasks)
{
    FakeHttpServer server;
    // The delay leaves the task unfinished when invalidation is requested right after resume().
    server.on("GET", "/a", FakeHttpServer::Reply("ok").after(0.2));
    auto recorder = std::make_shared<Recorder>();
    auto session = net::URLSession::create(recorder, ns::RunLoop::main());
    auto task = session->dataTaskWithRequest(requestFor(server, "/a"));
    task->resume();
    session->finishTasksAndInvalidate();
    // The wait is for invalidation, not completion, so the body checked next proves that the task
    // was allowed to finish first.
    ASSERT_TRUE(runUntil([&] { return recorder->invalid; }));
    EXPECT_EQ(recorder->body, "ok");
    EXPECT_FALSE(recorder->error);
}

TEST(URLSession, UploadTaskSendsItsBodyAndReportsProgress)
{
    FakeHttpServer server;
    server.on("PUT", "/up", FakeHttpServer::Reply("stored"));
    auto recorder = std::make_shared<Recorder>();
    auto session = net::URLSession::create(recorder, ns::RunLoop::main());
    net::URLRequest request = requestFor(server, "/up");
    request.setHTTPMethod("PUT");
    request.setValue("application/octet-stream", "Content-Type");
    std::string body(20'000, 'u');
    auto task = session->uploadTaskWithRequest(request, ns::Data(body.begin(), body.end()));
    // The expected count comes from the data handed over and is known before the task is resumed.
    EXPECT_EQ(task->countOfBytesExpectedToSend(), 20'000);
    EXPECT_EQ(session->tasks().uploadTasks.size(), 1u);
    task->resume();
    ASSERT_TRUE(runUntil([&] { return !recorder->completed.empty(); }));
    // The streamed error code is evaluated only when the check fails, which is when an error is
    // present to be read.
    EXPECT_FALSE(recorder->error) << recorder->error->code();
    EXPECT_EQ(recorder->status, 200);
    ASSERT_EQ(server.requests("/up").size(), 1u);
    EXPECT_EQ(server.requests("/up")[0].body, body);
    EXPECT_EQ(recorder->sent, 20'000);
    EXPECT_EQ(recorder->body, "stored");
    session->invalidateAndCancel();
}

TEST(URLSession, DownloadCancelledWithResumeDataGoesOnWithARange)
{
    FakeHttpServer server;
    std::string body;
    // The repeating alphabet exposes a badly joined file: the byte at offset 10,000 is 'q' (10,000
    // % 26 is 16), and a resume shifted by one byte would misplace each letter after it.
    for (int i = 0; i < 40'000; ++i)
        body += static_cast<char>('a' + i % 26);
    // The ETag is what the second request must send back in If-Range, and the hold at 10,000 bytes
    // keeps the first download partial.
    server.on("GET", "/file", FakeHttpServer::Reply(body).type("application/octet-stream").header("ETag", "\"v1\"").header("Accept-Ranges", "bytes").withRanges().holdAt(10'000));
    auto recorder = std::make_shared<Recorder>();
    auto session = net::URLSession::create(recorder, ns::RunLoop::main());
    auto first = session->downloadTaskWithRequest(requestFor(server, "/file"));
    first->resume();
    ASSERT_TRUE(runUntil([&] { return recorder->written >= 10'000; }));
    std::optional<ns::Data> resumeData;
    first->cancelByProducingResumeData([&](const ns::Data& data) { resumeData = data; });
    ASSERT_TRUE(runUntil([&] { return resumeData.has_value(); }));
    // Released only once the resume data exists, so the first download cannot complete before it
    // is cancelled.
    server.release();
    ASSERT_FALSE(resumeData->empty());
    EXPECT_EQ(recorder->error->code(), net::URLError::Cancelled);
    EXPECT_TRUE(recorder->downloaded.empty());

    // The cancellation error would otherwise remain and make the second download look failed.
    recorder->error.reset();
    auto second = session->downloadTaskWithResumeData(*resumeData);
    ASSERT_TRUE(second);
    second->resume();
    ASSERT_TRUE(runUntil([&] { return recorder->completed.size() == 2; }));
    EXPECT_FALSE(recorder->error);
    EXPECT_GE(recorder->resumedAt, 10'000);
    // Progress after a resume counts the whole file: resumed at 10,000, the task fetches 30,000
    // more bytes and still reports 40,000 of 40,000.
    EXPECT_EQ(recorder->written, 40'000);
    EXPECT_EQ(recorder->expectedToWrite, 40'000);
    EXPECT_EQ(recorder->downloaded, body);
    // Index 1 is the resumed request. For an offset of 10,000 its header reads "bytes=10000-",
    // open-ended to fetch all that remains.
    auto range = server.requests("/file").at(1).header("Range");
    EXPECT_EQ(range, "bytes=" + std::to_string(recorder->resumedAt) + "-");
    EXPECT_EQ(server.requests("/file").at(1).header("If-Range"), "\"v1\"");
    // The same resume data again: its partial file is gone.
    EXPECT_FALSE(session->downloadTaskWithResumeData(*resumeData));
    // Data that parses but carries none of the needed fields yields no task either.
    EXPECT_FALSE(session->downloadTaskWithResumeData(ns::Data { '{', '}' }));
    session->invalidateAndCancel();
}

}  // namespace
