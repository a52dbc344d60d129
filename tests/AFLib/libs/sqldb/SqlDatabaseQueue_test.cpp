/*
 * Checks that a queue over one SQLite connection runs blocks from many threads one at a time on a
 * thread of its own, undoes or keeps work as the block's rollback flag says, and opens its file
 * again when used after a close. Tests get a queue with an empty table t from one helper, pass in
 * blocks that receive the database, and then count rows through the same queue. Results leave a
 * block through locals captured by reference, which relies on the call returning only after the
 * block has run.
 */
#include "AFLib/libs/sqldb/SqlDatabaseQueue.h"

#include "platform/foundation/Log.h"
#include "tests/AFLib/libs/sqldb/FreshDatabasePath.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

int rowCount(SqlDatabaseQueue& queue)
{
    // Stays -1 if the block never runs, so that cannot pass for an empty table.
    int count = -1;
    queue.inDatabase([&](SqlDatabase* db) { count = db->intForQuery("SELECT count(*) FROM t"); });
    return count;
}

// A file name in the test's home, or nullopt for an in-memory database.
std::shared_ptr<SqlDatabaseQueue> queueWithTable(std::optional<std::string> name)
{
    // An in-memory table dies with its connection, so a test that closes the queue must give a
    // file name.
    auto queue = SqlDatabaseQueue::databaseQueueWithPath(name ? std::optional(freshPath(*name)) : std::nullopt);
    if (queue)
        queue->inDatabase([](SqlDatabase* db) { db->executeUpdate("CREATE TABLE t (v)"); });
    return queue;
}

TEST(SqlDatabaseQueue, IsNotCreatedForAFileThatCannotBeOpened)
{
    ns::LogCapture log;
    std::string path = freshPath("missing/x.db");
    EXPECT_EQ(SqlDatabaseQueue::databaseQueueWithPath(path), nullptr);
    EXPECT_TRUE(log.contains("Could not create database queue for path " + path));
}

TEST(SqlDatabaseQueue, RunsBlocksOneAtATimeInOrderOnItsOwnThread)
{
    auto queue = queueWithTable(std::nullopt);
    ASSERT_NE(queue, nullptr);
    std::atomic<int> running { 0 };
    std::atomic<bool> overlapped { false };
    std::atomic<bool> onCaller { false };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                auto caller = std::this_thread::get_id();
                queue->inDatabase([&](SqlDatabase* db) {
                    // The old value of running is above 0 only if another block is still inside;
                    // the flag never goes back to false.
                    overlapped = overlapped || running++ > 0;
                    onCaller = onCaller || std::this_thread::get_id() == caller;
                    // Thread 2 at i = 7 stores 207, which the reading loop splits back into 207 /
                    // 100 = 2 and 207 % 100 = 7.
                    db->executeUpdate("INSERT INTO t (v) VALUES (?)", t * 100 + i);
                    --running;
                });
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(onCaller);
    EXPECT_EQ(rowCount(*queue), 100);

    // Each caller's blocks ran in the order it queued them.
    queue->inDatabase([](SqlDatabase* db) {
        auto rs = db->executeQuery("SELECT v FROM t ORDER BY rowid");
        // Starting at -1 lets each thread's first value, 0, count as an increase.
        std::vector<int> last(4, -1);
        while (rs->next()) {
            int v = rs->intForColumnIndex(0);
            EXPECT_GT(v % 100, last[v / 100]);
            last[v / 100] = v % 100;
        }
    });
}

TEST(SqlDatabaseQueue, TransactionsAndSavepointsRollBackOnRequest)
{
    auto queue = queueWithTable("transactions.db");
    ASSERT_NE(queue, nullptr);
    auto insert = [](bool undo) {
        return [undo](SqlDatabase* db, bool& rollback) {
            db->executeUpdate("INSERT INTO t (v) VALUES (1)");
            rollback = undo;
        };
    };
    queue->inTransaction(insert(true));
    EXPECT_EQ(rowCount(*queue), 0);
    queue->inDeferredTransaction(insert(false));
    EXPECT_EQ(rowCount(*queue), 1);
    EXPECT_EQ(queue->inSavePoint(insert(true)), std::nullopt);
    EXPECT_EQ(rowCount(*queue), 1);
    EXPECT_EQ(queue->inSavePoint(insert(false)), std::nullopt);
    EXPECT_EQ(rowCount(*queue), 2);
}

TEST(SqlDatabaseQueue, WorkAfterCloseOpensTheFileAgain)
{
    auto queue = queueWithTable("reopen.db");
    ASSERT_NE(queue, nullptr);
    queue->inDatabase([](SqlDatabase* db) {
        db->executeUpdate("INSERT INTO t (v) VALUES (1)");
        // A temp table belongs to its connection, so its absence after the close proves that the
        // connection is new.
        db->executeUpdate("CREATE TEMP TABLE connection (v)");
        EXPECT_TRUE(db->validateSQL("SELECT v FROM connection"));
    });
    queue->close();

    ns::LogCapture log;
    // Declared outside the block so that the result set is still open when the block ends, which
    // triggers the warning.
    std::unique_ptr<SqlResultSet> leftOpen;
    queue->inDatabase([&](SqlDatabase* db) {
        ASSERT_NE(db, nullptr);
        EXPECT_FALSE(db->validateSQL("SELECT v FROM connection")) << "a new connection";
        EXPECT_EQ(db->intForQuery("SELECT count(*) FROM t"), 1);
        leftOpen = db->executeQuery("SELECT v FROM t");
    });
    EXPECT_TRUE(log.contains(
        "Warning: there is at least one open result set around after performing [SqlDatabaseQueue inDatabase:]"));
    leftOpen.reset();
}

}  // namespace
