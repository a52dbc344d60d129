/*
 * Runs the HTTP session managers end to end against a local fake server. Each test scripts the
 * replies, starts tasks through a manager and spins the main loop until blocks and notifications
 * have delivered their results. NotificationLog records the resume, suspend and complete
 * notifications in order, so the checks cover both what callers receive and what observers hear.
 * The waits come before the checks because results arrive asynchronously, through blocks that
 * write into the test's locals. Each test invalidates its manager and cancels its tasks; the last
 * one makes that invalidation its subject.
 */
#include "AFLib/libs/http/QLHTTPSessionManager.h"

#include "AFLib/libs/http/QLURLSessionTaskNotifications.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Progress.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSessionTask.h"
#include "tests/AFLib/libs/http/SessionNotificationLog.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include <unistd.h>
#include <map>
#include <string>
#include <vector>

namespace {

using fakes::FakeHttpServer;

TEST(QLHTTPSessionManager, GETResolvesAgainstTheBaseURLAndSerialisesJSON)
{
    FakeHttpServer server;
    server.on("GET", "/api/quotes", FakeHttpServer::Reply(R"({"code":"600000"})").type("application/json"));
    // The manager adds the missing trailing slash, turning /api into /api/. Without it, relative
    // resolution would replace the last path segment and quotes would become /quotes instead of
    // /api/quotes.
    auto manager = QLHTTPSessionManager::initWithBaseURL(net::URL::fromString(server.url("/api")));
    EXPECT_EQ(manager->baseURL()->absoluteString(), server.url("/api/"));
    NotificationLog log(server);

    std::optional<ns::Value> object;
    auto task = manager->GET("quotes", ns::Value { { "n", 1 } },
        [&](const QLURLSessionManager::TaskPtr&, const QLResponseObject& o) { object = std::get<ns::Value>(o); },
        [&](const QLURLSessionManager::TaskPtr&, const ns::Error& e) { ADD_FAILURE() << e.code(); });
    ASSERT_TRUE(task);
    // Two entries mean resume and complete. Dereferencing object below relies on the success block
    // having run before the complete notification is logged.
    ASSERT_TRUE(runUntil([&] { return log.entries.size() == 2; }));
    EXPECT_EQ((*object)["code"], "600000");
    EXPECT_EQ(server.requests("/api/quotes").at(0).query, "n=1");
    EXPECT_EQ(log.names(), (std::vector<std::string> { QLURLSessionTaskNotifications::kTaskDidResumeNotification,
                                                        QLURLSessionTaskNotifications::kTaskDidCompleteNotification }));
    const ns::Value& info = log.entries[1].userInfo;
    EXPECT_TRUE(log.entries[1].onMain);
    EXPECT_EQ(log.entries[1].path, "/api/quotes");
    EXPECT_EQ(info[QLURLSessionManager::kSerializedResponseKey]["code"], "600000");
    // The raw reply travels beside the parsed value: {"code":"600000"} is 1 + 6 + 1 + 8 + 1 = 17
    // bytes.
    EXPECT_EQ(ns::dataOf(info[QLURLSessionManager::kResponseDataKey]).size(), 17u);
    // On success the error key is absent, so its presence alone tells an observer that a task
    // failed.
    EXPECT_FALSE(info.contains(QLURLSessionManager::kErrorKey));
    EXPECT_EQ(info[QLURLSessionManager::kResponseSerializerKey], true);
    EXPECT_TRUE(manager->tasks().empty());
    manager->invalidateSessionCancelingTasks(true);
}

TEST(QLHTTPSessionManager, FailuresReachTheFailureBlockAndTheNotification)
{
    FakeHttpServer server;
    server.on("GET", "/missing", FakeHttpServer::Reply("{}", 404).type("application/json"));
    server.on("GET", "/bad", FakeHttpServer::Reply("{not json").type("application/json"));
    // The five second delay keeps the reply from arriving before the cancel, which is made right
    // after the task starts.
    server.on("GET", "/slow", FakeHttpServer::Reply("{}").type("application/json").after(5));
    auto manager = QLHTTPSessionManager::initWithBaseURL(net::URL::fromString(server.url("/")));
    NotificationLog log(server);
    struct Case {
        const char* path;
        bool cancel;
    };
    std::map<std::string, long> codes;
    // Four ways to fail: an error status whose body is valid JSON, a body that does not parse, a
    // cancel in flight, and a URL that is malformed because its bracketed host is never closed.
    for (Case c : { Case { "missing", false }, Case { "bad", false }, Case { "slow", true }, Case { "http://[bad", false } }) {
        auto task = manager->GET(c.path, nullptr, [&](const QLURLSessionManager::TaskPtr&, const QLResponseObject&) { ADD_FAILURE() << c.path; },
            [&, path = std::string(c.path)](const QLURLSessionManager::TaskPtr& task, const ns::Error& e) {
                // This holds for the malformed URL too: the block is still handed a task, and that
                // task counts as completed.
                EXPECT_EQ(task->state(), net::URLSessionTask::Completed);
                codes[path] = e.code();
            });
        if (c.cancel)
            task->cancel();
    }
    // The three well-formed requests each log a resume and a complete, 3 x 2 = 6. The bound is a
    // minimum, so the malformed URL may add entries or none.
    ASSERT_TRUE(runUntil([&] { return codes.size() == 4 && log.entries.size() >= 6; }));
    EXPECT_EQ(codes["http://[bad"], net::URLError::BadURL);
    EXPECT_EQ(codes["slow"], net::URLError::Cancelled);
    // The exact codes of these two are left open. Zero is ruled out, and it is also what the map
    // would give for a path that had reported nothing.
    EXPECT_NE(codes["missing"], 0);
    EXPECT_NE(codes["bad"], 0);
    for (const auto& e : log.entries)
        if (e.name == QLURLSessionTaskNotifications::kTaskDidCompleteNotification) {
            EXPECT_TRUE(e.userInfo.contains(QLURLSessionManager::kErrorKey)) << e.path;
        }
    manager->invalidateSessionCancelingTasks(true);
}

TEST(QLURLSessionManager, SuspendAndResumeNotifyOnceEachAndCompletionRunsOnTheCompletionQueue)
{
    FakeHttpServer server;
    // Slow enough that the suspend below comes before the reply.
    server.on("GET", "/a", FakeHttpServer::Reply("[1]").type("application/json").after(0.2));
    auto manager = QLURLSessionManager::create();
    auto queue = gcd::Queue::serial("test.completion");
    manager->setCompletionQueue(queue);
    NotificationLog log(server);
    // Written on the completion queue and read on the test's thread, hence atomic.
    std::atomic<bool> ranOnQueue { false };
    auto task = manager->dataTaskWithRequest(net::URLRequest(net::URL::fromString(server.url("/a"))),
        [&](const std::optional<net::HTTPURLResponse>& response, const QLResponseObject&, const std::optional<ns::Error>& error) {
            EXPECT_FALSE(error);
            EXPECT_EQ(response->statusCode(), 200);
            ranOnQueue = gcd::Queue::current() == queue;
        });
    task->suspend();  // already suspended: nothing
    task->resume();
    task->suspend();
    task->suspend();
    task->resume();
    // Resume is logged twice here, so the wait looks for the closing notification and leaves the
    // number and order of entries to the check below.
    ASSERT_TRUE(runUntil([&] { return !log.entries.empty() && log.entries.back().name == QLURLSessionTaskNotifications::kTaskDidCompleteNotification; }));
    EXPECT_TRUE(ranOnQueue);
    EXPECT_TRUE(log.entries.back().onMain);
    // Notifications follow changes of state, not calls. The five calls give nothing, resume,
    // suspend, nothing, resume; the reply then adds complete.
    EXPECT_EQ(log.names(), (std::vector<std::string> { QLURLSessionTaskNotifications::kTaskDidResumeNotification,
                                                        QLURLSessionTaskNotifications::kTaskDidSuspendNotification,
                                                        QLURLSessionTaskNotifications::kTaskDidResumeNotification,
                                                        QLURLSessionTaskNotifications::kTaskDidCompleteNotification }));
    manager->invalidateSessionCancelingTasks(true);
}

TEST(QLURLSessionManager, UploadTaskCompletesWithTheRepliedObjectAndReportsBytesSent)
{
    FakeHttpServer server;
    server.on("POST", "/up", FakeHttpServer::Reply(R"({"ok":true})").type("application/json"));
    auto manager = QLURLSessionManager::create();
    std::atomic<std::int64_t> sent { 0 }, expected { 0 };
    // The ignored count is the size of the latest chunk. The total is cumulative, so the last call
    // leaves 5000 in sent however the body was split.
    manager->setTaskDidSendBodyDataBlock([&](net::URLSession&, net::URLSessionTask&, std::int64_t, std::int64_t total, std::int64_t e) {
        sent = total;
        expected = e;
    });
    net::URLRequest request(net::URL::fromString(server.url("/up")));
    request.setHTTPMethod("POST");
    request.setValue("application/octet-stream", "Content-Type");
    std::string body(5000, 'b');
    std::optional<ns::Value> object;
    QLURLSessionManager::ProgressPtr progress;
    // The progress object comes back through the pointer argument while the task is still
    // suspended, so a caller can observe it before any byte is sent.
    auto task = manager->uploadTaskWithRequest(request, ns::Data(body.begin(), body.end()), &progress,
        [&](const std::optional<net::HTTPURLResponse>&, const QLResponseObject& o, const std::optional<ns::Error>& error) {
            EXPECT_FALSE(error);
            object = std::get<ns::Value>(o);
        });
    // A task is tracked from its creation, not from its first resume.
    EXPECT_EQ(manager->tasks().size(), 1u);
    EXPECT_EQ(manager->uploadProgressForTask(*task), progress);
    task->resume();
    ASSERT_TRUE(runUntil([&] { return object.has_value(); }));
    EXPECT_EQ((*object)["ok"], true);
    EXPECT_EQ(server.requests("/up").at(0).body, body);
    EXPECT_EQ(sent, 5000);
    EXPECT_EQ(expected, 5000);
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->totalUnitCount(), 5000);
    EXPECT_EQ(progress->completedUnitCount(), 5000);
    manager->invalidateSessionCancelingTasks(true);
}

TEST(QLURLSessionManager, DownloadMovesTheFileToItsDestinationOrAnnouncesTheFailedMove)
{
    FakeHttpServer server;
    server.on("GET", "/file", FakeHttpServer::Reply(std::string(30'000, 'd')).type("application/octet-stream"));
    auto manager = QLURLSessionManager::create();
    NotificationLog log(server);
    // The process id keeps test processes that run at the same time out of each other's folder.
    auto folder = std::filesystem::temp_directory_path() / ("session-manager-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct Case {
        std::filesystem::path destination;
        bool moves;
    };
    // The second destination lies in a folder that is never created, so the download succeeds but
    // the move cannot.
    for (const Case& c : { Case { folder / "kept.bin", true }, Case { folder / "missing" / "kept.bin", false } }) {
        // Owned by the test: a test that ends early leaves no observer behind.
        auto moveErrors = std::make_shared<std::vector<std::string>>();
        // Each round has its own list, so an error heard in one case cannot satisfy or spoil the
        // other.
        ns::NotificationCenter::defaultCenter().addObserver(moveErrors,
            QLURLSessionManager::kDownloadFileManagerErrorNotification, nullptr,
            [](std::vector<std::string>& heard, const ns::Notification& n) {
                heard.push_back(n.userInfo["NSDestinationFilePath"]);
            });
        std::optional<ns::Value> object;
        std::string temporary;
        manager->downloadTaskWithRequest(net::URLRequest(net::URL::fromString(server.url("/file"))), nullptr,
            [&](const std::string& location, const std::optional<net::HTTPURLResponse>& response) {
                // This block receives the path of the temporary file and returns where the file
                // should go. The path is kept to check later that nothing stays behind there.
                temporary = location;
                EXPECT_EQ(response->statusCode(), 200);
                return c.destination.string();
            },
            [&](const std::optional<net::HTTPURLResponse>&, const QLResponseObject& o, const std::optional<ns::Error>& error) {
                // A failed move is not a failed download: the completion block still gets no error
                // and the intended path. The move-error notification is what tells the two cases
                // apart.
                EXPECT_FALSE(error);
                object = std::get<ns::Value>(o);
            })->resume();
        // The log spans both rounds, so its last entry may still be the complete of the first
        // download. Requiring object, which starts empty in each round, keeps that stale entry
        // from ending the wait.
        ASSERT_TRUE(runUntil([&] { return object && !log.entries.empty() && log.entries.back().name == QLURLSessionTaskNotifications::kTaskDidCompleteNotification; }));
        ASSERT_TRUE(testsupport::waitUntilIdle());  // lets a move-error notification arrive
        EXPECT_EQ(*object, c.destination.string());
        EXPECT_EQ(log.entries.back().userInfo[QLURLSessionManager::kAssetPathKey], c.destination.string());
        EXPECT_EQ(std::filesystem::exists(c.destination), c.moves);
        // The temporary file is gone after a failed move as well, so the downloaded data is not
        // kept anywhere in that case.
        EXPECT_FALSE(std::filesystem::exists(temporary));
        if (c.moves) {
            EXPECT_EQ(std::filesystem::file_size(c.destination), 30'000u);
            EXPECT_TRUE(moveErrors->empty());
        } else {
            EXPECT_EQ(*moveErrors, std::vector<std::string> { c.destination.string() });
        }
    }
    std::filesystem::remove_all(folder);
    manager->invalidateSessionCancelingTasks(true);
}

TEST(QLURLSessionManager, InvalidationWithRunningTasksCancelsThemAndPostsInvalidate)
{
    FakeHttpServer server;
    server.on("GET", "/slow", FakeHttpServer::Reply("[]").type("application/json").after(5));
    auto manager = QLURLSessionManager::create();
    std::atomic<int> invalidBlockCalls { 0 };
    manager->setSessionDidBecomeInvalidBlock([&](net::URLSession& session, const ns::Error* error) {
        EXPECT_EQ(&session, manager->session().get());
        // The invalidation was asked for, so the block is given a null error.
        EXPECT_FALSE(error);
        ++invalidBlockCalls;
    });
    // Owned by the test: a test that ends early leaves no observer behind.
    auto invalidated = std::make_shared<bool>(false);
    // The session's address serves purely as an identity to compare with the notification's
    // object, so another session's invalidation does not count. It is never dereferenced.
    ns::NotificationCenter::defaultCenter().addObserver(invalidated, QLURLSessionManager::kDidInvalidateNotification,
        nullptr, [session = static_cast<const void*>(manager->session().get())](bool& seen, const ns::Notification& n) {
            seen = seen || n.object == session;
        });
    std::vector<long> codes;
    for (int i = 0; i < 2; ++i)
        manager->dataTaskWithRequest(net::URLRequest(net::URL::fromString(server.url("/slow"))),
            [&](const std::optional<net::HTTPURLResponse>&, const QLResponseObject&, const std::optional<ns::Error>& error) {
                // Zero stands for a normal completion, which the comparison with two Cancelled
                // codes would expose.
                codes.push_back(error ? error->code() : 0);
            })->resume();
    EXPECT_EQ(manager->dataTasks().size(), 2u);
    // The replies are still seconds away, so both tasks are running when the session is told to
    // cancel them.
    manager->invalidateSessionCancelingTasks(true);
    ASSERT_TRUE(runUntil([&] { return *invalidated && codes.size() == 2; }));
    EXPECT_EQ(codes, (std::vector<long> { net::URLError::Cancelled, net::URLError::Cancelled }));
    EXPECT_EQ(invalidBlockCalls, 1);
    EXPECT_TRUE(manager->tasks().empty());
    // An invalidated session takes no new work: the manager returns a null task, which callers
    // must expect.
    EXPECT_FALSE(manager->dataTaskWithRequest(net::URLRequest(net::URL::fromString(server.url("/slow"))), nullptr));
}

}  // namespace
