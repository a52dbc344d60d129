/*
 * Checks how a pool hands out, takes back and drops database connections, each test working on a
 * file in a new folder. The first test moves connections by hand with db() and
 * pushDatabaseBackInPool; the others mostly use inDatabase, inTransaction and inSavePoint, which
 * lend a connection to a callback. Results are judged by the pool's counts, by comparing
 * connection pointers and by row counts. Tests with threads join them before reading any of these.
 */
#include "AFLib/libs/sqldb/SqlDatabasePool.h"

#include "platform/foundation/Log.h"
#include "tests/AFLib/libs/sqldb/FreshDatabasePath.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// Stands in for the owner's veto: returning false turns down the database the pool is about to
// hand out. The flag is plain, so flip it only while no other thread uses the pool.
class Refuser : public SqlDatabasePoolDelegate {
public:
    bool databasePool(SqlDatabasePool&, SqlDatabase&) override { return !refuse; }
    bool refuse { false };
};

TEST(SqlDatabasePool, HandsOutAndReusesDatabasesWithinItsMaximum)
{
    auto pool = SqlDatabasePool::databasePoolWithPath(freshPath("limit.db"));
    pool->setMaximumNumberOfDatabasesToCreate(2);
    EXPECT_EQ(pool->countOfOpenDatabases(), 0u) << "a pool opens nothing up front";

    auto a = pool->db();
    auto b = pool->db();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->goodConnection());
    // The capture has to exist before the call whose message it should catch. With a and b both
    // out, the limit of 2 is used up and the third request gets null.
    ns::LogCapture log;
    EXPECT_EQ(pool->db(), nullptr);
    EXPECT_TRUE(log.contains("Maximum number of databases (2) has already been reached!"));

    pool->pushDatabaseBackInPool(a);
    EXPECT_EQ(pool->countOfCheckedInDatabases(), 1u);
    EXPECT_EQ(pool->countOfCheckedOutDatabases(), 1u);
    EXPECT_EQ(pool->db(), a) << "an idle database is handed out again";

    pool->pushDatabaseBackInPool(a);
    // The second return of the same database must change nothing but the log, so the idle count
    // stays at 1 rather than 2.
    pool->pushDatabaseBackInPool(a);
    EXPECT_TRUE(log.contains("The SqlDatabase being put back into the pool is already present in the pool"));
    EXPECT_EQ(pool->countOfCheckedInDatabases(), 1u);

    pool->releaseAllDatabases();
    EXPECT_EQ(pool->countOfOpenDatabases(), 0u);
    EXPECT_TRUE(b->goodConnection()) << "a database still in use stays open";
}

TEST(SqlDatabasePool, SuccessiveUnitsOfWorkOnOneThreadShareAConnection)
{
    auto pool = SqlDatabasePool::databasePoolWithPath(freshPath("share.db"));
    // These pointers are only compared after the units end, never dereferenced, since the
    // connection belongs to the pool again by then.
    SqlDatabase* first = nullptr;
    SqlDatabase* second = nullptr;
    pool->inDatabase([&](SqlDatabase* db) { first = db; });
    pool->inDatabase([&](SqlDatabase* db) { second = db; });
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(pool->countOfCheckedInDatabases(), 1u);
}

TEST(SqlDatabasePool, RefusedDatabasesLeaveThePool)
{
    auto pool = SqlDatabasePool::databasePoolWithPath(freshPath("refuse.db"));
    auto delegate = std::make_shared<Refuser>();
    pool->setDelegate(delegate);
    // Leaves one idle connection behind, so the first refusal below meets a reused database and
    // the second a newly opened one.
    pool->inDatabase([](SqlDatabase* db) { ASSERT_NE(db, nullptr); });
    ASSERT_EQ(pool->countOfCheckedInDatabases(), 1u);

    delegate->refuse = true;
    EXPECT_EQ(pool->db(), nullptr) << "the idle database is refused";
    EXPECT_EQ(pool->db(), nullptr) << "and so is a new one";
    EXPECT_EQ(pool->countOfOpenDatabases(), 0u);
    // The returned optional carries an error, so a value here means the unit failed without its
    // callback being run.
    EXPECT_TRUE(pool->inSavePoint([](SqlDatabase*, bool&) { FAIL() << "no database, no work"; }).has_value());

    // The flag is still true, so getting a database shows that the pool did not keep the delegate
    // alive.
    delegate.reset();
    EXPECT_NE(pool->db(), nullptr) << "a delegate that went away refuses nothing";
}

TEST(SqlDatabasePool, UnitsOfWorkRunAtTheSameTimeOnSeparateConnections)
{
    auto pool = SqlDatabasePool::databasePoolWithPath(freshPath("threads.db"));
    pool->inDatabase([](SqlDatabase* db) { ASSERT_TRUE(db->executeUpdate("CREATE TABLE t (v)")); });

    // Two units meet inside: each waits (a bounded while) for the other to
    // be in before it leaves, which only works if they run at once.
    {
        std::mutex mutex;
        std::condition_variable changed;
        int inside = 0;
        std::set<SqlDatabase*> connections;
        bool met[2] = { false, false };
        std::vector<std::thread> pair;
        for (int t = 0; t < 2; ++t) {
            // The index is captured by value because the loop changes it while the threads run.
            pair.emplace_back([&, t] {
                pool->inDatabase([&](SqlDatabase* db) {
                    EXPECT_EQ(db->intForQuery("SELECT count(*) FROM t"), 0);
                    std::unique_lock lock(mutex);
                    connections.insert(db);
                    ++inside;
                    changed.notify_all();
                    // Waiting releases the mutex, which lets the other unit in. The count never
                    // goes down, so a late waker still sees 2. Run one after the other, the first
                    // unit would time out with false while the second found 2 at once, so both
                    // flags must be checked.
                    met[t] = changed.wait_for(lock, std::chrono::seconds(5), [&] { return inside == 2; });
                });
            });
        }
        for (auto& thread : pair)
            thread.join();
        EXPECT_TRUE(met[0] && met[1]) << "the units ran one after the other";
        EXPECT_EQ(connections.size(), 2u);
        EXPECT_EQ(pool->countOfOpenDatabases(), 2u);
        EXPECT_EQ(pool->countOfCheckedInDatabases(), 2u);
    }

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                pool->inTransaction([&](SqlDatabase* db, bool& rollback) {
                    EXPECT_TRUE(db->executeUpdate("INSERT INTO t (v) VALUES (?)", t));
                    // Odd passes roll back: each thread keeps passes 0, 2, 4, 6 and 8, so 4
                    // threads leave 4 * 5 = 20 of 40 rows.
                    rollback = i % 2 == 1;
                });
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // An upper bound only, since threads that do not overlap can share an idle connection.
    EXPECT_LE(pool->countOfOpenDatabases(), 4u);
    EXPECT_EQ(pool->countOfCheckedOutDatabases(), 0u);

    int rows = 0;
    pool->inDatabase([&](SqlDatabase* db) { rows = db->intForQuery("SELECT count(*) FROM t"); });
    EXPECT_EQ(rows, 20) << "the rolled-back half is gone";

    // A rollback the callback asks for is not an error, so the result is empty, and the count
    // below shows the delete was undone.
    EXPECT_EQ(pool->inSavePoint([](SqlDatabase* db, bool& rollback) {
        db->executeUpdate("DELETE FROM t");
        rollback = true;
    }),
              std::nullopt);
    pool->inDatabase([&](SqlDatabase* db) { rows = db->intForQuery("SELECT count(*) FROM t"); });
    EXPECT_EQ(rows, 20);
}

}  // namespace
