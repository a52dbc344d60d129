// Operations that wait for others, and batches of requests with one
// completion at the end, run through the queue against a fake server.
#include "AFLib/libs/http/QLOperationQueue.h"

#include "AFLib/libs/http/QLBlockOperation.h"
#include "AFLib/libs/http/QLHTTPRequestOperation.h"
#include "platform/foundation/RunLoop.h"
#include "tests/fakes/FakeHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using fakes::FakeHttpServer;
using Reply = FakeHttpServer::Reply;

// Pumps the main run loop while waiting instead of blocking the main thread, because the batch
// completion below is expected to arrive on that thread and could not run if it slept.
bool runMainUntil(const std::function<bool()>& condition)
{
    return ns::RunLoop::main().runUntil(condition, 20);
}

class QLOperationQueueTest : public ::testing::Test {
protected:
    std::shared_ptr<QLHTTPRequestOperation> operationFor(const std::string& path)
    {
        return QLHTTPRequestOperation::initWithRequest(net::URLRequest(net::URL::fromString(server.url(path))));
    }

    // Declared before the queue, so it is destroyed after it: members go in reverse order, and the
    // queued requests point at this server.
    FakeHttpServer server;
    QLOperationQueue queue;
};

TEST_F(QLOperationQueueTest, AnOperationStartsOnlyOnceWhatItDependsOnHasFinished)
{
    // The reply stalls after two of its five bytes until release(), which keeps the first
    // operation unfinished for as long as the checks need.
    server.on("GET", "/first", Reply("first").holdAt(2));
    server.on("GET", "/second", Reply("second"));
    auto first = operationFor("/first");
    auto second = operationFor("/second");
    std::atomic<bool> blockRan { false };
    auto last = QLBlockOperation::blockOperationWithBlock([&] { blockRan = true; });
    second->addDependency(first);
    last->addDependency(second);
    last->addDependency(second);  // once is enough
    last->addDependency(last);    // never itself
    EXPECT_EQ(last->dependencies().size(), 1u);

    // Queued in the reverse of the dependency order, so the order of adding cannot produce the
    // expected result by itself.
    queue.addOperation(last);
    queue.addOperation(second);
    queue.addOperation(first);
    // Two received bytes show that the first operation is running but not done. Without this wait
    // the checks below could pass merely because nothing had started yet.
    ASSERT_TRUE(runMainUntil([&] { return first->totalBytesRead() == 2; }));
    EXPECT_FALSE(second->isReady());
    EXPECT_FALSE(second->isExecuting());
    EXPECT_FALSE(blockRan);
    // Waiting operations count as well as the running one.
    EXPECT_EQ(queue.operations().size(), 3u);
    second->start();  // not ready: nothing happens
    EXPECT_FALSE(second->isExecuting());

    // Lets the whole chain go: first ends, second becomes ready and sends its request, then the
    // block runs.
    server.release();
    ASSERT_TRUE(runMainUntil([&] { return last->isFinished(); }));
    EXPECT_TRUE(blockRan);
    EXPECT_EQ(second->responseString(), "second");
    // The server's log gives the order in which requests really arrived, independent of what the
    // operations say about themselves.
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/first");
    EXPECT_EQ(requests[1].path, "/second");
    EXPECT_TRUE(queue.operations().empty());
}

TEST_F(QLOperationQueueTest, ACancelledDependencyStillLetsTheDependentRun)
{
    auto cancelled = operationFor("/never");
    auto dependent = QLBlockOperation::blockOperationWithBlock([] {});
    dependent->addDependency(cancelled);
    queue.addOperation(dependent);
    // Cancelled before it is queued, so no request goes out, yet it must still reach the finished
    // state through the queue or the dependent would wait for ever.
    cancelled->cancel();
    queue.addOperation(cancelled);
    ASSERT_TRUE(runMainUntil([&] { return dependent->isFinished(); }));
    EXPECT_TRUE(cancelled->isFinished());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(QLOperationQueueTest, ABatchReportsProgressThenCompletesAfterEveryCompletionBlock)
{
    std::vector<std::shared_ptr<QLURLConnectionOperation>> operations;
    std::vector<std::string> events;
    for (const char* path : { "/a", "/b", "/c" }) {
        server.on("GET", path, Reply(path));
        auto operation = operationFor(path);
        // The path pointer is captured by value because the loop variable changes on each pass;
        // events is shared by reference so that all blocks write to one list.
        operation->setCompletionBlockWithSuccess(
            [&events, path](QLHTTPRequestOperation&, const QLResponseObject&) { events.push_back(std::string("success ") + path); },
            nullptr);
        operations.push_back(operation);
    }
    std::vector<std::pair<unsigned long, unsigned long>> progress;
    std::vector<std::shared_ptr<QLURLConnectionOperation>> completed;
    bool completedOnMain = false;
    auto batch = QLURLConnectionOperation::batchOfRequestOperations(
        operations, [&](unsigned long finished, unsigned long total) { progress.emplace_back(finished, total); },
        [&](const std::vector<std::shared_ptr<QLURLConnectionOperation>>& all) {
            completedOnMain = ns::RunLoop::isMainThread();
            completed = all;
            events.push_back("batch done");
        });
    // Three requests plus one closing operation, at index 3, that depends on all of them.
    ASSERT_EQ(batch.size(), 4u);
    EXPECT_EQ(batch[3]->dependencies().size(), 3u);
    for (const auto& operation : batch)
        queue.addOperation(operation);

    ASSERT_TRUE(runMainUntil([&] { return !completed.empty(); }));
    EXPECT_TRUE(completedOnMain);
    EXPECT_EQ(completed, operations);
    // The three successes may come in any order; only the place of the batch entry, last, is
    // fixed.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events.back(), "batch done");
    ASSERT_EQ(progress.size(), 3u);
    for (std::size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(progress[i].second, 3u);
        // A count may run ahead of its call. If two operations end before the first report, the
        // calls can read 2, 3, 3, which still satisfies at least 1, 2, 3.
        EXPECT_GE(progress[i].first, i + 1);  // each call comes after one more operation finished
    }
    EXPECT_EQ(progress.back().first, 3u);
}

TEST_F(QLOperationQueueTest, ABatchOfNoOperationsCompletesWithAnEmptyList)
{
    // An optional tells "not called yet" from "called with zero operations", which a plain count
    // could not.
    std::optional<std::size_t> completedWith;
    auto batch = QLURLConnectionOperation::batchOfRequestOperations(
        {}, nullptr, [&](const std::vector<std::shared_ptr<QLURLConnectionOperation>>& all) { completedWith = all.size(); });
    // Even an empty batch yields its closing operation, and the completion runs only after that is
    // queued.
    ASSERT_EQ(batch.size(), 1u);
    queue.addOperation(batch[0]);
    ASSERT_TRUE(runMainUntil([&] { return completedWith.has_value(); }));
    EXPECT_EQ(*completedWith, 0u);
}

}  // namespace
