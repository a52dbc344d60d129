/*
 * Keeps two lists of connections, idle and handed out, and moves a connection between them around
 * each unit of work. db() takes one out under the lock, creating it if none is idle, and
 * pushDatabaseBackInPool returns it. inDatabase, beginTransaction and inSavePoint put a block
 * between those two calls and run it outside the lock.
 */
#include "AFLib/libs/sqldb/SqlDatabasePool.h"

#include "AFLib/libs/sqldb/SqlTransaction.h"
#include "platform/foundation/Log.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// Shared by all pools and raised on the callers' own threads, hence atomic.
std::atomic<long> savePointCounter { 0 };

bool contains(const std::vector<std::shared_ptr<SqlDatabase>>& list, const std::shared_ptr<SqlDatabase>& db)
{
    return std::find(list.begin(), list.end(), db) != list.end();
}

void remove(std::vector<std::shared_ptr<SqlDatabase>>& list, const std::shared_ptr<SqlDatabase>& db)
{
    // Pointer identity decides. A database that is not listed leaves the list as it was, which
    // db() relies on when a new connection fails to open.
    list.erase(std::remove(list.begin(), list.end(), db), list.end());
}

}  // namespace

std::shared_ptr<SqlDatabasePool> SqlDatabasePool::databasePoolWithPath(std::optional<std::string> path)
{
    return std::shared_ptr<SqlDatabasePool>(new SqlDatabasePool(std::move(path)));
}

SqlDatabasePool::SqlDatabasePool(std::optional<std::string> path)
    : m_path(std::move(path))
    , m_lockQueue(gcd::Queue::serial(ns::format("sqldb.%@", description())))
{
}

std::string SqlDatabasePool::description() const
{
    char text[64];
    std::snprintf(text, sizeof text, "<SqlDatabasePool: %p>", static_cast<const void*>(this));
    return text;
}

std::shared_ptr<SqlDatabasePoolDelegate> SqlDatabasePool::delegate() const
{
    std::shared_ptr<SqlDatabasePoolDelegate> delegate;
    executeLocked([&] { delegate = m_delegate.lock(); });
    return delegate;
}

void SqlDatabasePool::setDelegate(std::weak_ptr<SqlDatabasePoolDelegate> delegate)
{
    executeLocked([&] { m_delegate = std::move(delegate); });
}

// The queue is serial and the caller waits, so a block that calls another method built on this one
// would wait for itself for ever.
void SqlDatabasePool::executeLocked(const std::function<void()>& block) const { m_lockQueue->sync(block); }

std::shared_ptr<SqlDatabase> SqlDatabasePool::db()
{
    std::shared_ptr<SqlDatabase> db;
    executeLocked([&] {
        if (!m_databaseInPool.empty()) {
            db = m_databaseInPool.back();
            m_databaseInPool.pop_back();
            m_databaseOutPool.push_back(db);
        } else {
            unsigned maximum = m_maximumNumberOfDatabasesToCreate;
            // The idle list is empty on this branch, so the handed-out connections alone use up
            // the maximum: with a maximum of 2 and two out, count is 2 and the caller gets
            // nullptr.
            std::size_t count = m_databaseInPool.size() + m_databaseOutPool.size();
            if (maximum && count >= maximum) {
                ns::logf("Maximum number of databases (%ld) has already been reached!", static_cast<long>(count));
                return;
            }
            db = SqlDatabase::databaseWithPath(m_path);
        }
        // Reused connections pass through here too. A new one is not listed yet and so never
        // counted if it fails; a reused one has to come off the handed-out list.
        if (!db->open()) {
            ns::logf("Could not open up the database at path %@", m_path.value_or("(null)"));
            remove(m_databaseOutPool, db);
            db.reset();
            return;
        }
        // The delegate is asked on the lock queue, so it must not call db(), the counts or
        // setDelegate on this pool from there.
        auto delegate = m_delegate.lock();
        if (delegate && !delegate->databasePool(*this, *db)) {
            // A refused database leaves the pool altogether: kept in the
            // handed-out list it would count against the maximum for ever.
            db->close();
            remove(m_databaseOutPool, db);
            db.reset();
            return;
        }
        // A reused connection was listed when it left the idle list; this adds a new one, once
        // accepted.
        if (!contains(m_databaseOutPool, db))
            m_databaseOutPool.push_back(db);
    });
    return db;
}

void SqlDatabasePool::pushDatabaseBackInPool(const std::shared_ptr<SqlDatabase>& db)
{
    if (!db)
        return;
    executeLocked([&] {
        // A second entry for one connection would let db() hand it to two callers at once.
        if (contains(m_databaseInPool, db)) {
            ns::log("Database already in pool: The SqlDatabase being put back into the pool is already present in the pool");
            return;
        }
        m_databaseInPool.push_back(db);
        remove(m_databaseOutPool, db);
    });
}

std::size_t SqlDatabasePool::countOfCheckedInDatabases() const
{
    std::size_t count = 0;
    executeLocked([&] { count = m_databaseInPool.size(); });
    return count;
}

std::size_t SqlDatabasePool::countOfCheckedOutDatabases() const
{
    std::size_t count = 0;
    executeLocked([&] { count = m_databaseOutPool.size(); });
    return count;
}

std::size_t SqlDatabasePool::countOfOpenDatabases() const
{
    std::size_t count = 0;
    // Both sizes are read in one locked step, so a connection moving between the lists is not
    // counted twice or missed.
    executeLocked([&] { count = m_databaseInPool.size() + m_databaseOutPool.size(); });
    return count;
}

void SqlDatabasePool::releaseAllDatabases()
{
    executeLocked([&] {
        m_databaseInPool.clear();
        m_databaseOutPool.clear();
    });
}

void SqlDatabasePool::inDatabase(const std::function<void(SqlDatabase* db)>& block)
{
    auto db = this->db();
    block(db.get());
    pushDatabaseBackInPool(db);
}

void SqlDatabasePool::inTransaction(const SqlTransactionBlock& block) { beginTransaction(false, block); }

void SqlDatabasePool::inDeferredTransaction(const SqlTransactionBlock& block) { beginTransaction(true, block); }

void SqlDatabasePool::beginTransaction(bool deferred, const SqlTransactionBlock& block)
{
    auto db = this->db();
    {
        // The inner scope destroys the transaction object before the connection goes back, so no
        // other thread can take the connection while that object still exists.
        std::optional<SqlTransaction> transaction;
        if (db)
            transaction.emplace(*db, deferred ? SqlTransaction::Kind::Deferred : SqlTransaction::Kind::Exclusive);
        bool rollback = false;
        block(db.get(), rollback);
        if (transaction && !rollback)
            transaction->commit();
    }
    pushDatabaseBackInPool(db);
}

std::optional<ns::Error> SqlDatabasePool::inSavePoint(const SqlTransactionBlock& block)
{
    auto db = this->db();
    if (!db)
        return ns::Error::make(SqlDatabase::kErrorDomain, SQLITE_CANTOPEN, "No database could be had from the pool");
    std::string name = ns::format("savePoint%ld", savePointCounter++);
    ns::Error error;
    if (!db->startSavePointWithName(name, &error)) {
        // The block has not run, but the connection must still go back, or it would go on counting
        // against the maximum.
        pushDatabaseBackInPool(db);
        return error;
    }
    bool rollback = false;
    block(db.get(), rollback);
    bool ok = rollback ? db->rollbackToSavePointWithName(name, &error) : db->releaseSavePointWithName(name, &error);
    pushDatabaseBackInPool(db);
    return ok ? std::nullopt : std::optional(error);
}
