/*
 * Drives the session managers against fake servers and checks what the handlers, the progress
 * objects, the server's request log and the disk show afterwards. The tests that send requests
 * share one path: register a reply, build a task with a completion handler, resume it, and spin
 * the main run loop with runUntil until the expected calls have come. The fixture gives each test
 * its own server, manager and temporary folder. Blocks set on a manager stay in force for its
 * later tasks, so the order of cases and the resetting of blocks matter. The archiving tests at
 * the end send nothing and only compare objects.
 */
#include "AFLib/libs/http/QLHTTPSessionManager.h"

#include "AFLib/libs/http/QLHTTPRequestSerializer.h"
#include "AFLib/libs/http/QLHTTPResponseSerializer.h"
#include "AFLib/libs/http/QLJSONResponseSerializer.h"
#include "AFLib/libs/http/QLMultipartFormData.h"
#include "AFLib/libs/http/QLSecurityPolicy.h"
#include "platform/dispatch/Group.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Progress.h"
#include "platform/net/AuthenticationChallenge.h"
#include "platform/net/InputStream.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSessionTask.h"
#include "tests/AFLib/libs/http/SessionNotificationLog.h"
#include "tests/fakes/FakeHttpsServer.h"
#include "tests/support/CleanNetStores.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

namespace {

using Task = net::URLSessionTask;
using TaskPtr = QLURLSessionManager::TaskPtr;

net::URLRequest requestFor(const FakeHttpServer& server, const char* path, const char* method = "GET")
{
    net::URLRequest request(net::URL::fromString(server.url(path)));
    request.setHTTPMethod(method);
    return request;
}

// Binary mode keeps the bytes as they are. A missing file gives an empty string rather than an
// exception, so a comparison with an expected non-empty body fails cleanly.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The outcome of one task: set once by its completion handler.
struct Outcome {
    // The handler holds a bare pointer to this Outcome, so the Outcome must outlive the task. The
    // atomic member already prevents copying or moving it, which would leave the pointer behind.
    QLURLSessionManager::CompletionHandler handler()
    {
        return [this](const std::optional<net::HTTPURLResponse>& r, const QLResponseObject& o, const std::optional<ns::Error>& e) {
            ++calls;
            response = r;
            object = o;
            error = e;
        };
    }
    // Atomic because the handler may run off the main thread while a test polls the count, as
    // happens when a completion queue is set.
    std::atomic<int> calls { 0 };
    std::optional<net::HTTPURLResponse> response;
    QLResponseObject object;
    std::optional<ns::Error> error;
};

class QLURLSessionManagerTest : public ::testing::Test {
protected:
    // The session ends before the folder goes, because a task still running could otherwise read
    // from or write to a folder that is being removed.
    void TearDown() override
    {
        manager->invalidateSessionCancelingTasks(true);
        std::filesystem::remove_all(folder);
    }

    // Declared before the manager and therefore destroyed after it.
    FakeHttpServer server;
    std::shared_ptr<QLURLSessionManager> manager = QLURLSessionManager::create();
    std::filesystem::path folder = ns::AppHome::makeTemporaryFolder("session-manager");
};

// Each source of an upload body reaches the server whole, and the
// progress counts against what is known of its size.
TEST_F(QLURLSessionManagerTest, UploadsFromFileDataAndStreamReportTheirProgress)
{
    server.on("POST", "/up", FakeHttpServer::Reply(R"({"ok":1})").type("application/json"));
    std::string body(48'000, 'f');
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before any task opens it.
    std::ofstream(folder / "body.bin", std::ios::binary) << body;
    ns::Data bytes(body.begin(), body.end());
    struct Case {
        const char* name;
        // Builds the task for one kind of body source. The progress comes back through the
        // pointer, and the handler is taken from the Outcome of the current round.
        std::function<TaskPtr(QLURLSessionManager&, net::URLRequest, QLURLSessionManager::ProgressPtr*, Outcome&)> make;
        // The total expected both before the task starts and after it ends; -1 means unknown.
        std::int64_t total;
    };
    const Case cases[] = {
        { "file", [&](auto& m, auto request, auto* progress, auto& outcome) {
             return m.uploadTaskWithRequest(request, folder / "body.bin", progress, outcome.handler());
         }, 48'000 },
        { "data", [&](auto& m, auto request, auto* progress, auto& outcome) {
             return m.uploadTaskWithRequest(request, bytes, progress, outcome.handler());
         }, 48'000 },
        { "stream with a length", [&](auto& m, auto request, auto* progress, auto& outcome) {
             request.setHTTPBodyStream(net::InputStream::withData(bytes));
             // A stream does not tell its size, so the total is taken from this header: "48000"
             // gives 48'000, while the next case leaves the header out and gets -1.
             request.setValue("48000", "Content-Length");
             return m.uploadTaskWithStreamedRequest(request, progress, outcome.handler());
         }, 48'000 },
        // Sent chunked; the total stays unknown.
        { "stream without a length", [&](auto& m, auto request, auto* progress, auto& outcome) {
             request.setHTTPBodyStream(net::InputStream::withData(bytes));
             return m.uploadTaskWithStreamedRequest(request, progress, outcome.handler());
         }, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        QLURLSessionManager::ProgressPtr progress;
        auto request = requestFor(server, "/up", "POST");
        request.setValue("application/octet-stream", "Content-Type");
        // The task does not run before resume(), so the checks up to there see the progress as it
        // is before any byte is sent.
        auto task = c.make(*manager, request, &progress, outcome);
        ASSERT_TRUE(task);
        ASSERT_TRUE(progress);
        EXPECT_EQ(manager->uploadProgressForTask(*task), progress);
        // Exactly one also shows that the previous round's task had left the manager by now.
        EXPECT_EQ(manager->uploadTasks().size(), 1u);
        EXPECT_EQ(progress->totalUnitCount(), c.total);
        task->resume();
        ASSERT_TRUE(runUntil([&] { return outcome.calls == 1; }));
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(std::get<ns::Value>(outcome.object)["ok"], 1);
        // The four cases post to the same path, so the latest request is the one of this round.
        EXPECT_EQ(server.requests("/up").back().body, body);
        // For the chunked stream the total is still -1 here, although all 48'000 bytes are counted
        // as completed on the next line.
        EXPECT_EQ(progress->totalUnitCount(), c.total);
        EXPECT_EQ(progress->completedUnitCount(), 48'000);
    }
}

// A file that cannot be read makes no task, also for a background session
// asked to try again.
TEST_F(QLURLSessionManagerTest, AnUnreadableUploadFileMakesNoTask)
{
    auto background = QLURLSessionManager::create(net::URLSessionConfiguration::backgroundSessionConfiguration("com.example.up"));
    background->setAttemptsToRecreateUploadTasksForBackgroundSessions(true);
    for (const auto& m : { manager, background }) {
        QLURLSessionManager::ProgressPtr progress;
        EXPECT_FALSE(m->uploadTaskWithRequest(requestFor(server, "/up", "POST"), folder / "missing.bin", &progress, nullptr));
        // The folder itself exists but cannot be read as a file, so existence alone must not be
        // enough to make a task.
        EXPECT_FALSE(m->uploadTaskWithRequest(requestFor(server, "/up", "POST"), folder, &progress, nullptr));
        // On failure the caller's progress pointer is left unset, so it can be tested just like
        // the missing task.
        EXPECT_FALSE(progress);
        EXPECT_TRUE(m->tasks().empty());
    }
    // The fixture's TearDown ends only its own manager; a further one has to be ended by the test
    // that made it.
    background->invalidateSessionCancelingTasks(true);
}

// Pausing an upload's progress suspends its task; cancelling it cancels
// the task, and the cancelling state posts no notification.
TEST_F(QLURLSessionManagerTest, AnUploadProgressPausesAndCancelsItsTask)
{
    // The delayed reply keeps the task unfinished while it is paused and cancelled.
    server.on("PUT", "/slow", FakeHttpServer::Reply("{}").type("application/json").after(5));
    // Created before resume(), since the resume notification is the first one the log has to
    // catch.
    NotificationLog log(server);
    Outcome outcome;
    QLURLSessionManager::ProgressPtr progress;
    auto task = manager->uploadTaskWithRequest(requestFor(server, "/slow", "PUT"), ns::Data(10, 'p'), &progress, outcome.handler());
    task->resume();
    progress->pause();
    // Checked without spinning the run loop: the task must already be suspended when pause()
    // returns.
    EXPECT_EQ(task->state(), Task::Suspended);
    EXPECT_TRUE(progress->isPaused());
    progress->cancel();
    // Waits for both the handler and the third notification, so the test does not depend on which
    // of them arrives first.
    ASSERT_TRUE(runUntil([&] { return outcome.calls == 1 && log.entries.size() == 3; }));
    EXPECT_EQ(outcome.error->code(), net::URLError::Cancelled);
    EXPECT_EQ(log.names(), (std::vector<std::string> { QLURLSessionTaskNotifications::kTaskDidResumeNotification,
                                                        QLURLSessionTaskNotifications::kTaskDidSuspendNotification,
                                                        QLURLSessionTaskNotifications::kTaskDidCompleteNotification }));
    // The completion notification carries the same error as the handler, here as a value with its
    // code.
    EXPECT_EQ(log.entries.back().userInfo[QLURLSessionManager::kErrorKey]["code"], net::URLError::Cancelled);
}

// A download cancelled with resume data goes on from where it stopped:
// the progress, the write and resume blocks follow it, and the file ends
// at the destination whole.
TEST_F(QLURLSessionManagerTest, ADownloadPausedWithResumeDataFinishesAtItsDestination)
{
    std::string body;
    // The pattern repeats every 23 bytes, so a body joined at a wrong offset no longer matches
    // unless the error is a multiple of 23. For instance 20'000 is 869 * 23 + 13, so the byte
    // there is 'n'; starting again from the beginning would put an 'a' in its place.
    for (int i = 0; i < 60'000; ++i)
        body += static_cast<char>('a' + i % 23);
    // Resuming needs an entity tag, which shows that the file is unchanged, and a server that
    // serves ranges. Holding the reply at 20'000 bytes makes sure that the cancel meets a download
    // in the middle.
    server.on("GET", "/file", FakeHttpServer::Reply(body).type("application/octet-stream").header("ETag", "\"v2\"")
                                  .header("Accept-Ranges", "bytes").withRanges().holdAt(20'000));
    // Atomic because the session's blocks may run on another thread than the one polling here. The
    // offset starts at -1, since 0 would look like a resume from the beginning.
    std::atomic<std::int64_t> written { 0 }, resumedAt { -1 }, resumeExpected { 0 };
    manager->setDownloadTaskDidWriteDataBlock([&](net::URLSession&, Task&, std::int64_t, std::int64_t total, std::int64_t) { written = total; });
    manager->setDownloadTaskDidResumeBlock([&](net::URLSession&, Task&, std::int64_t offset, std::int64_t expected) {
        resumedAt = offset;
        resumeExpected = expected;
    });
    // Used by both tasks, so the resumed download ends at the path that was meant for the first
    // one.
    auto destination = [&](const std::string&, const std::optional<net::HTTPURLResponse>&) { return (folder / "quotes.bin").string(); };

    Outcome first;
    QLURLSessionManager::ProgressPtr progress;
    auto task = manager->downloadTaskWithRequest(requestFor(server, "/file"), &progress, destination, first.handler());
    EXPECT_EQ(manager->downloadProgressForTask(*task), progress);
    EXPECT_EQ(manager->downloadTasks().size(), 1u);
    task->resume();
    ASSERT_TRUE(runUntil([&] { return written >= 20'000; }));
    EXPECT_EQ(progress->totalUnitCount(), 60'000);
    EXPECT_GE(progress->completedUnitCount(), 20'000);
    ns::Guarded<std::optional<ns::Data>> producedResumeData;  // given on the network thread
    task->cancelByProducingResumeData([&](const ns::Data& data) { producedResumeData.set(data); });
    // The resume data and the cancelled completion are delivered separately, and both must have
    // arrived: the data is needed below, and the handler writes into first.
    ASSERT_TRUE(runUntil([&] { return producedResumeData.get() && first.calls == 1; }));
    const std::optional<ns::Data> resumeData = producedResumeData.get();
    // Released only after the cancel has gone through. Earlier, the first download could have
    // finished; without it, the rest of the body would stay held back.
    server.release();
    EXPECT_EQ(first.error->code(), net::URLError::Cancelled);

    Outcome second;
    // Cleared so that the checks below can only see the progress of the resumed task.
    progress.reset();
    auto resumed = manager->downloadTaskWithResumeData(*resumeData, &progress, destination, second.handler());
    ASSERT_TRUE(resumed);
    resumed->resume();
    ASSERT_TRUE(runUntil([&] { return second.calls == 1; }));
    EXPECT_FALSE(second.error);
    // At least, not exactly: the offset is whatever had been written when the cancel took effect.
    EXPECT_GE(resumedAt, 20'000);
    EXPECT_EQ(resumeExpected, 60'000);
    // The count includes what the first task fetched. Resumed at 20'000, the second task adds
    // 40'000 and ends at 60'000.
    EXPECT_EQ(progress->completedUnitCount(), 60'000);
    EXPECT_EQ(std::get<ns::Value>(second.object), (folder / "quotes.bin").string());
    EXPECT_EQ(readFile(folder / "quotes.bin"), body);
    // A single byte is no valid resume data, so there is no task, and the null handler is never
    // needed.
    EXPECT_FALSE(manager->downloadTaskWithResumeData(ns::Data { 'x' }, nullptr, nullptr, nullptr));
}

// The manager-wide destination takes precedence over the task's; when it
// names none the task's own chooser decides, and without one the file is
// left at its temporary location.
TEST_F(QLURLSessionManagerTest, TheManagerWideDownloadDestinationComesFirst)
{
    server.on("GET", "/a", FakeHttpServer::Reply("first").type("application/octet-stream"));
    server.on("GET", "/b", FakeHttpServer::Reply("second").type("application/octet-stream"));
    manager->setResponseSerializer(QLHTTPResponseSerializer::serializer());
    // Called for each download of this manager. Returning nullopt hands the choice on to the
    // task's own chooser, which is how the two "/b" cases get past it.
    manager->setDownloadTaskDidFinishDownloadingBlock([&](net::URLSession&, Task& task, const std::string&) -> std::optional<std::string> {
        if (task.originalRequest().url()->path() == "/a")
            return (folder / "manager.bin").string();
        return std::nullopt;
    });
    struct Case {
        const char* path;
        QLURLSessionManager::Destination destination;
        // Empty when neither the manager nor the task names a place.
        std::optional<std::filesystem::path> expected;  // where the file is kept
    };
    const Case cases[] = {
        { "/a", [&](auto&&...) { return (folder / "task-a.bin").string(); }, folder / "manager.bin" },
        { "/b", [&](auto&&...) { return (folder / "task-b.bin").string(); }, folder / "task-b.bin" },
        { "/b", nullptr, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Outcome outcome;
        auto task = manager->downloadTaskWithRequest(requestFor(server, c.path), nullptr, c.destination, outcome.handler());
        task->resume();
        ASSERT_TRUE(runUntil([&] { return outcome.calls == 1; }));
        EXPECT_FALSE(outcome.error);
        // The name of the expected file tells which of the two choosers should have won.
        if (c.expected && c.expected->filename() == "manager.bin") {
            EXPECT_EQ(readFile(*c.expected), "first");
            // A file here would mean that the task's chooser had been used in spite of the
            // manager-wide one.
            EXPECT_FALSE(std::filesystem::exists(folder / "task-a.bin"));
            // The task's chooser was not asked, so there is no file URL.
            EXPECT_FALSE(std::holds_alternative<ns::Value>(outcome.object) && std::get<ns::Value>(outcome.object).is_string());
        } else if (c.expected) {
            EXPECT_EQ(readFile(*c.expected), "second");
            EXPECT_EQ(std::get<ns::Value>(outcome.object), c.expected->string());
        } else {
            // The temporary file, which the session removes afterwards.
            std::string location = std::get<ns::Value>(outcome.object);
            EXPECT_TRUE(location.starts_with(std::filesystem::temp_directory_path().string()));
            EXPECT_FALSE(std::filesystem::exists(location));
        }
    }
}

// The response block decides what happens to the body: cancel, or go on
// as a download task that takes over the data task's delegate.
TEST_F(QLURLSessionManagerTest, TheResponseBlockCancelsOrTurnsADataTaskIntoADownload)
{
    std::string body(70'000, 'z');
    server.on("GET", "/report", FakeHttpServer::Reply(body).type("application/octet-stream"));
    server.on("GET", "/refused", FakeHttpServer::Reply("no").type("text/plain"));
    // The report is application/octet-stream, so the serializer that parses JSON in the other
    // tests is replaced by the plain HTTP one.
    manager->setResponseSerializer(QLHTTPResponseSerializer::serializer());
    // Runs when the headers have arrived and before any of the body is passed on, so neither
    // answer lets the data block see a byte.
    manager->setDataTaskDidReceiveResponseBlock([](net::URLSession&, Task& task, const net::HTTPURLResponse&) {
        return task.originalRequest().url()->path() == "/refused" ? QLURLSessionManager::ResponseDisposition::Cancel
                                                                  : QLURLSessionManager::ResponseDisposition::BecomeDownload;
    });
    // The identifiers of the data task and of the download that replaces it, in this order.
    std::pair<std::uint64_t, std::uint64_t> becameDownload;
    std::atomic<int> received { 0 };
    manager->setDataTaskDidBecomeDownloadTaskBlock([&](net::URLSession&, Task& data, Task& download) {
        becameDownload = { data.taskIdentifier(), download.taskIdentifier() };
        EXPECT_EQ(download.kind(), Task::Kind::Download);
    });
    manager->setDataTaskDidReceiveDataBlock([&](net::URLSession&, Task&, std::span<const std::uint8_t>) { ++received; });
    // A data task is created without a destination chooser, so this block alone can say where the
    // converted download is kept.
    manager->setDownloadTaskDidFinishDownloadingBlock([&](net::URLSession&, Task&, const std::string&) {
        return std::optional((folder / "report.bin").string());
    });

    Outcome refused, report;
    auto refusedTask = manager->dataTaskWithRequest(requestFor(server, "/refused"), refused.handler());
    auto dataTask = manager->dataTaskWithRequest(requestFor(server, "/report"), report.handler());
    refusedTask->resume();
    dataTask->resume();
    // The report handler was given to the data task, yet it is the end of the download that calls
    // it. A delegate that did not move over would leave this wait to time out.
    ASSERT_TRUE(runUntil([&] { return refused.calls == 1 && report.calls == 1; }));
    EXPECT_EQ(refused.error->code(), net::URLError::Cancelled);
    EXPECT_FALSE(report.error);
    EXPECT_EQ(becameDownload.first, dataTask->taskIdentifier());
    // The download is a new task with its own identifier, not the data task under another kind.
    EXPECT_NE(becameDownload.second, dataTask->taskIdentifier());
    // Still zero: the refused body is dropped, and the report's 70'000 bytes go to the download.
    EXPECT_EQ(received, 0);
    EXPECT_EQ(readFile(folder / "report.bin"), body);
    EXPECT_EQ(dataTask->state(), Task::Completed);
    // Both the data task and the download that followed it must be gone from the manager, as must
    // the refused task.
    EXPECT_TRUE(manager->tasks().empty());
}

// A multipart POST streams its parts; a redirect that keeps the method
// sends them again from a fresh copy of the body stream, unless the
// client's block gives no stream.
TEST_F(QLURLSessionManagerTest, MultipartPOSTStreamsItsPartsAndSurvivesARedirect)
{
    server.on("POST", "/upload", FakeHttpServer::Reply(R"({"stored":2})").type("application/json"));
    // A 307 obliges the client to repeat the POST with its body. The stream has already been read
    // for the first request, so a new one is needed for "/upload".
    server.on("POST", "/moved", FakeHttpServer::Reply("", 307).header("Location", "/upload"));
    auto http = QLHTTPSessionManager::initWithBaseURL(net::URL::fromString(server.url("/")));
    auto fill = [](QLMultipartFormData& form) { form.appendPartWithFileData(ns::Data(3000, 'k'), "chart", "chart.png", "image/png"); };
    // The order matters: the refusing block stays set on the manager, so the round without it has
    // to come first.
    for (bool refuseStream : { false, true }) {
        SCOPED_TRACE(refuseStream);
        if (refuseStream)
            http->setTaskNeedNewBodyStreamBlock([](net::URLSession&, Task&) { return nullptr; });
        std::optional<ns::Value> object;
        std::optional<ns::Error> failure;
        // The requests from earlier rounds stay in the server's log. The refusing round starts
        // with the one that the first round left and must add none.
        auto before = server.requests("/upload").size();
        // The relative path is resolved against the base URL. Exactly one of the two blocks is
        // expected to run, and the wait below ends with either.
        auto task = http->POST("moved", ns::Value { { "code", "600000" } }, fill,
            [&](const TaskPtr&, const QLResponseObject& o) { object = std::get<ns::Value>(o); },
            [&](const TaskPtr&, const ns::Error& e) { failure = e; });
        ASSERT_TRUE(task);
        EXPECT_EQ(task->kind(), Task::Kind::Upload);
        ASSERT_TRUE(runUntil([&] { return object || failure; }));
        if (refuseStream) {
            // The 307 reply itself comes back, and is no success.
            EXPECT_TRUE(failure);
            EXPECT_EQ(server.requests("/upload").size(), before);
            continue;
        }
        ASSERT_TRUE(object) << failure->code();
        EXPECT_EQ((*object)["stored"], 2);
        auto parts = server.requests("/upload").back().parts;
        ASSERT_EQ(parts.size(), 2u);
        // The plain parameter comes first and the file added by fill follows it.
        EXPECT_EQ(parts[0].name, "code");
        EXPECT_EQ(parts[0].content, "600000");
        EXPECT_EQ(parts[1].filename, "chart.png");
        EXPECT_EQ(parts[1].content, std::string(3000, 'k'));
    }
    http->invalidateSessionCancelingTasks(true);
}

// Server trust goes to the session-level callback: the client's block
// when set, else the security policy; the task-level block never sees it.
TEST_F(QLURLSessionManagerTest, ServerTrustIsJudgedAtSessionLevel)
{
    // The certificate covers both the name and the address of the local server, so the name check
    // has nothing to object to and only the missing trusted issuer is left to judge.
    auto selfSigned = sec::testing::makeServer("localhost", "DNS:localhost,IP:127.0.0.1", nullptr);
    fakes::FakeHttpsServer tls(selfSigned);
    tls.on("GET", "/secure", FakeHttpServer::Reply(R"(["sealed"])").type("application/json"));
    std::atomic<int> taskChallenges { 0 };
    // Should never run in this test. It still answers the challenge, so that a call by mistake
    // shows up in the count rather than as a task waiting for an answer.
    manager->setTaskDidReceiveAuthenticationChallengeBlock([&](net::URLSession&, Task&, net::AuthenticationChallenge& c) {
        ++taskChallenges;
        c.performDefaultHandling();
    });
    auto relaxed = QLSecurityPolicy::defaultPolicy();
    relaxed->setAllowInvalidCertificates(true);
    struct Case {
        const char* name;
        std::shared_ptr<QLSecurityPolicy> policy;
        // When empty, the decision is left to the policy.
        std::function<void(net::URLSession&, net::AuthenticationChallenge&)> block;
        bool succeeds;
    };
    // The blocks are paired with the policy that would decide the other way: the accepting one
    // with the strict policy, the refusing one with the relaxed policy. The result can therefore
    // only come from the block.
    const Case cases[] = {
        { "default policy", QLSecurityPolicy::defaultPolicy(), nullptr, false },
        { "policy allowing invalid certificates", relaxed, nullptr, true },
        { "block accepting", QLSecurityPolicy::defaultPolicy(),
          [](net::URLSession&, net::AuthenticationChallenge& c) { c.useCredentialForTrust(); }, true },
        { "block refusing", relaxed, [](net::URLSession&, net::AuthenticationChallenge& c) { c.cancel(); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->setSecurityPolicy(c.policy);
        // Set in each round, also to null, because the block of the previous round would otherwise
        // stay and overrule the policy.
        manager->setSessionDidReceiveAuthenticationChallengeBlock(c.block);
        Outcome outcome;
        // The test keeps no pointer to the task; once resumed, it has to live on without one until
        // its handler is called.
        manager->dataTaskWithRequest(net::URLRequest(net::URL::fromString(tls.url("/secure"))), outcome.handler())->resume();
        ASSERT_TRUE(runUntil([&] { return outcome.calls == 1; }));
        EXPECT_EQ(!outcome.error, c.succeeds);
        if (c.succeeds) {
            EXPECT_EQ(std::get<ns::Value>(outcome.object)[0], "sealed");
        } else {
            // Refused trust ends the task as cancelled, whether the policy or the block refused
            // it.
            EXPECT_EQ(outcome.error->code(), net::URLError::Cancelled);
        }
    }
    EXPECT_EQ(taskChallenges, 0);
}

// Suspending the queue holds the handler back, which makes both settings visible: the group stays
// busy while the handler waits, and empties once the queue has run it.
TEST_F(QLURLSessionManagerTest, CompletionsRunInTheManagersGroupOnItsQueue)
{
    server.on("GET", "/quotes", FakeHttpServer::Reply("[1]").type("application/json"));
    auto group = gcd::Group::create();
    auto queue = gcd::Queue::serial("completions");
    // Suspended before the task starts, so that a quick reply cannot get its completion through
    // first.
    queue->suspend();
    manager->setCompletionGroup(group);
    manager->setCompletionQueue(queue);
    Outcome outcome;
    manager->dataTaskWithRequest(requestFor(server, "/quotes"), outcome.handler())->resume();
    // Held by the suspended queue, the completion keeps the group busy.
    ASSERT_TRUE(runUntil([&] { return !group->wait(0); }));
    EXPECT_EQ(outcome.calls, 0);
    queue->resume();
    // This blocks the main thread, which works only because the handler runs on the given queue
    // and needs no turn of the main run loop.
    ASSERT_TRUE(group->wait(10));
    EXPECT_EQ(outcome.calls, 1);
}

// With no block set and no credential at hand, the challenge must neither stop the task nor hide
// the server's 401 from the caller.
TEST_F(QLURLSessionManagerTest, AnAuthenticationChallengeWithoutABlockGetsDefaultHandling)
{
    server.on(
        "GET", "/private", FakeHttpServer::Reply("denied", 401).header("WWW-Authenticate", "Basic realm=\"quotes\""));
    Outcome outcome;
    manager->dataTaskWithRequest(requestFor(server, "/private"), outcome.handler())->resume();
    ASSERT_TRUE(runUntil([&] { return outcome.calls == 1; }));
    ASSERT_TRUE(outcome.response) << "no credential: the reply comes as it is, the task is not cancelled";
    EXPECT_EQ(outcome.response->statusCode(), 401);
    // An error is allowed here, since a 401 may be turned down as a response; only a cancelled
    // task would be wrong.
    EXPECT_FALSE(outcome.error && outcome.error->code() == net::URLError::Cancelled);
}

// The response cache keeps the block's answer; without a block the reply
// as it came; with a block answering none, nothing.
TEST_F(QLURLSessionManagerTest, TheWillCacheBlockDecidesWhatTheResponseCacheKeeps)
{
    // The request counts at the end hold only if no stored reply answers the first fetches.
    testsupport::CleanNetStores clean;
    // Fresh for 600 seconds, so a stored reply can answer a second fetch without the server being
    // asked.
    for (const char* path : { "/quotes", "/news", "/plain" })
        server.on(
            "GET", path, FakeHttpServer::Reply("[1]").type("application/json").header("Cache-Control", "max-age=600"));
    // Does not return before the handler has run, since the handler writes into the local Outcome.
    auto fetch = [&](const char* path) {
        Outcome outcome;
        manager->dataTaskWithRequest(requestFor(server, path), outcome.handler())->resume();
        EXPECT_TRUE(runUntil([&] { return outcome.calls == 1; }));
        EXPECT_FALSE(outcome.error);
        return outcome.object;
    };
    auto answer = [&](std::optional<std::string> kept) {
        // The kept text is captured by value because the block stays on the manager after answer()
        // has returned.
        manager->setDataTaskWillCacheResponseBlock(
            [kept](net::URLSession&, Task&, const QLURLSessionManager::CachedResponse& proposed) {
                if (!kept)
                    return std::optional<QLURLSessionManager::CachedResponse>();
                QLURLSessionManager::CachedResponse replaced = proposed;
                replaced.data.assign(kept->begin(), kept->end());
                return std::optional(replaced);
            });
    };
    answer("[2]");
    fetch("/quotes");
    answer(std::nullopt);
    fetch("/news");
    // Taking the block away restores the default, so the reply for "/plain" is stored as proposed.
    manager->setDataTaskWillCacheResponseBlock(nullptr);
    fetch("/plain");
    // The second round shows what was stored: "/quotes" and "/plain" come from the cache and stay
    // at one request, while "/news" was not kept and goes to the server again.
    for (const char* path : { "/quotes", "/news", "/plain" })
        fetch(path);
    EXPECT_EQ(server.requests("/quotes").size(), 1u);
    EXPECT_EQ(server.requests("/news").size(), 2u);
    EXPECT_EQ(server.requests("/plain").size(), 1u);
    QLResponseObject kept = fetch("/quotes");
    ASSERT_TRUE(std::holds_alternative<ns::Value>(kept));
    // The server only ever sent [1], so a 2 proves that the reply came from the cache with the
    // block's data in it.
    EXPECT_EQ(std::get<ns::Value>(kept), ns::Value::array({ 2 }));
}

// An archived or copied manager is made anew with the same configuration,
// base URL and serializer settings; a copy's serializers are its own.
TEST(QLHTTPSessionManagerArchiving, ArchiveAndCopyKeepConfigurationBaseURLAndSerializers)
{
    // Nothing has to listen at this address, as no request is sent.
    auto original = QLHTTPSessionManager::initWithBaseURL(net::URL::fromString("http://127.0.0.1:9/api"),
                                                          net::URLSessionConfiguration::backgroundSessionConfiguration("com.example.sync"));
    original->requestSerializer()->setValue("zh-CN", "Accept-Language");
    auto json = QLJSONResponseSerializer::serializer();
    // An unusual set, so that a serializer made anew with default settings cannot pass for a
    // faithful copy.
    json->setAcceptableStatusCodes(std::set<long> { 200, 299 });
    original->setResponseSerializer(json);

    auto data = ns::KeyedArchiver::archivedData(*original);
    ASSERT_TRUE(data);
    auto decoded = ns::KeyedUnarchiver::unarchivedObjectOfClass<QLHTTPSessionManager>(*data);
    ASSERT_TRUE(decoded);
    // copy() hands back a more general type; the cast gives null unless the copy is a
    // QLHTTPSessionManager again.
    auto copied = std::dynamic_pointer_cast<QLHTTPSessionManager>(original->copy());
    ASSERT_TRUE(copied);
    for (const auto& m : { decoded, copied }) {
        EXPECT_NE(m->session(), original->session());
        // The slash at the end was added by the manager. Without it a relative path would replace
        // the last segment: "items" would resolve to /items rather than /api/items.
        EXPECT_EQ(m->baseURL()->absoluteString(), "http://127.0.0.1:9/api/");
        EXPECT_EQ(m->sessionConfiguration().identifier(), "com.example.sync");
        EXPECT_EQ(m->requestSerializer()->valueForHTTPHeaderField("Accept-Language"), "zh-CN");
        auto serializer = std::dynamic_pointer_cast<QLJSONResponseSerializer>(m->responseSerializer());
        ASSERT_TRUE(serializer);
        // Equal settings but another object, so a later change to the original's serializer does
        // not reach this manager.
        EXPECT_NE(serializer, json);
        EXPECT_EQ(serializer->acceptableStatusCodes(), (std::set<long> { 200, 299 }));
        EXPECT_NE(m->requestSerializer(), original->requestSerializer());
        // Each manager has a session of its own, so ending the original's session would not end
        // these.
        m->invalidateSessionCancelingTasks(true);
    }
    original->invalidateSessionCancelingTasks(true);
}

// A description names the session and the queue its callbacks arrive on.
TEST(QLHTTPSessionManagerArchiving, DescriptionNamesSessionAndOperationQueue)
{
    auto plain = QLURLSessionManager::create();
    auto http = QLHTTPSessionManager::initWithBaseURL(net::URL::fromString("http://127.0.0.1:9/api"));
    const std::string pointer = "0x[0-9a-f]+";
    // Addresses differ from run to run, so they are matched by pattern. The first closing bracket
    // ends the run loop's description, the second the manager's.
    const std::string tail = ", session: <URLSession: " + pointer + ">, operationQueue: <RunLoop: " + pointer + ">>";
    EXPECT_TRUE(std::regex_match(plain->description(), std::regex("<QLURLSessionManager: " + pointer + tail)))
        << plain->description();
    EXPECT_TRUE(std::regex_match(
        http->description(), std::regex("<QLHTTPSessionManager: " + pointer + ", baseURL: http://127.0.0.1:9/api/" + tail)))
        << http->description();
    plain->invalidateSessionCancelingTasks(true);
    http->invalidateSessionCancelingTasks(true);
}

}  // namespace
