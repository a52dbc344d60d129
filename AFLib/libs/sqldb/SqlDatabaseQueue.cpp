/*
 * Runs units of work against a single connection by passing each one synchronously to a serial
 * queue. The factory opens the connection before the queue object exists; close() drops it, and
 * database() opens it again for the next unit. Transactions are held by a SqlTransaction, save
 * points by a numbered name.
 */
#include "AFLib/libs/sqldb/SqlDatabaseQueue.h"

#include "AFLib/libs/sqldb/SqlTransaction.h"
#include "platform/foundation/Log.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <optional>

namespace {
std::atomic<long> savePointCounter { 0 };
}

std::shared_ptr<SqlDatabaseQueue> SqlDatabaseQueue::databaseQueueWithPath(std::optional<std::string> path)
{
    auto db = SqlDatabase::databaseWithPath(path);
    if (!db->open()) {
        ns::logf("Could not create database queue for path %@", path.value_or("(null)"));
        return nullptr;
    }
    return std::shared_ptr<SqlDatabaseQueue>(new SqlDatabaseQueue(std::move(path), std::move(db)));
}

// The queue label can be built here because description() uses only the object's address, not a
// member still to be set.
SqlDatabaseQueue::SqlDatabaseQueue(std::optional<std::string> path, std::shared_ptr<SqlDatabase> db)
    : m_path(std::move(path))
    , m_queue(gcd::Queue::serial(ns::format("sqldb.%@", description())))
    , m_db(std::move(db))
{
}

std::string SqlDatabaseQueue::description() const
{
    char text[64];
    std::snprintf(text, sizeof text, "<SqlDatabaseQueue: %p>", static_cast<const void*>(this));
    return text;
}

void SqlDatabaseQueue::close()
{
    // Going through the queue makes close() wait for units of work already queued, so the
    // connection is not closed under a running block.
    m_queue->sync([this] {
        // A database that cannot close yet is kept rather than lost.
        if (m_db && m_db->close())
            m_db.reset();
    });
}

// Call this on m_queue only. m_db keeps ownership, and the pointer holds for the whole block
// because close() needs the same queue to reset it.
SqlDatabase* SqlDatabaseQueue::database()
{
    if (!m_db) {
        auto db = SqlDatabase::databaseWithPath(m_path);
        if (!db->open()) {
            ns::logf("SqlDatabaseQueue could not reopen database for path %@", m_path.value_or("(null)"));
            return nullptr;
        }
        m_db = std::move(db);
    }
    return m_db.get();
}

void SqlDatabaseQueue::inDatabase(const std::function<void(SqlDatabase* db)>& block)
{
    m_queue->sync([&] {
        SqlDatabase* db = database();
        block(db);
        if (db && db->hasOpenResultSets())
            ns::log("Warning: there is at least one open result set around after performing [SqlDatabaseQueue inDatabase:]");
    });
}

void SqlDatabaseQueue::inTransaction(const SqlTransactionBlock& block) { beginTransaction(false, block); }

void SqlDatabaseQueue::inDeferredTransaction(const SqlTransactionBlock& block) { beginTransaction(true, block); }

void SqlDatabaseQueue::beginTransaction(bool deferred, const SqlTransactionBlock& block)
{
    m_queue->sync([&] {
        SqlDatabase* db = database();
        std::optional<SqlTransaction> transaction;
        if (db)
            transaction.emplace(*db, deferred ? SqlTransaction::Kind::Deferred : SqlTransaction::Kind::Exclusive);
        // A block that leaves the flag alone commits. Without a database the block still runs,
        // with nullptr, and there is nothing to commit.
        bool rollback = false;
        block(db, rollback);
        if (transaction && !rollback)
            transaction->commit();
    });
}

std::optional<ns::Error> SqlDatabaseQueue::inSavePoint(const SqlTransactionBlock& block)
{
    std::optional<ns::Error> result;
    m_queue->sync([&] {
        SqlDatabase* db = database();
        if (!db) {
            result = ns::Error::make(SqlDatabase::kErrorDomain, SQLITE_CANTOPEN, "The database could not be opened");
            return;
        }
        std::string name = ns::format("savePoint%ld", savePointCounter++);
        ns::Error error;
        // Unlike beginTransaction, the block is skipped when there is no database or no save
        // point; the returned error is then the only sign.
        if (!db->startSavePointWithName(name, &error)) {
            result = error;
            return;
        }
        bool rollback = false;
        block(db, rollback);
        bool ok = rollback ? db->rollbackToSavePointWithName(name, &error) : db->releaseSavePointWithName(name, &error);
        if (!ok)
            result = error;
    });
    return result;
}
