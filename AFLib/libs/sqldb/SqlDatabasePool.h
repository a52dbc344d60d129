#pragma once
// Several connections to one database file for work on several threads: each
// unit of work takes an idle connection (or opens a new one, up to the
// maximum) and gives it back afterwards. Only the pool's lists are guarded
// (on a private serial queue); units of work run on the caller's thread, at
// the same time as others on other connections.

#include "AFLib/libs/sqldb/SqlDatabase.h"
#include "AFLib/libs/sqldb/SqlDatabasePoolDelegate.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SqlDatabasePool {
public:
    static std::shared_ptr<SqlDatabasePool> databasePoolWithPath(std::optional<std::string> path);
    SqlDatabasePool(const SqlDatabasePool&) = delete;
    SqlDatabasePool& operator=(const SqlDatabasePool&) = delete;

    const std::optional<std::string>& path() const { return m_path; }
    std::string description() const;
    std::shared_ptr<SqlDatabasePoolDelegate> delegate() const;
    void setDelegate(std::weak_ptr<SqlDatabasePoolDelegate> delegate);
    // 0, the default, sets no limit.
    unsigned maximumNumberOfDatabasesToCreate() const { return m_maximumNumberOfDatabasesToCreate; }
    void setMaximumNumberOfDatabasesToCreate(unsigned maximum) { m_maximumNumberOfDatabasesToCreate = maximum; }

    // Runs the block on the lock queue and waits for it.
    void executeLocked(const std::function<void()>& block) const;
    // An open database for one unit of work, or nullptr (after logging) when
    // none can be had. Give it back with pushDatabaseBackInPool.
    std::shared_ptr<SqlDatabase> db();
    // A database that is already back in the pool is logged and ignored.
    void pushDatabaseBackInPool(const std::shared_ptr<SqlDatabase>& db);
    std::size_t countOfCheckedInDatabases() const;
    std::size_t countOfCheckedOutDatabases() const;
    std::size_t countOfOpenDatabases() const;
    // Forgets every database; each closes when its last user lets go of it.
    void releaseAllDatabases();

    // The block gets nullptr when no database could be had.
    void inDatabase(const std::function<void(SqlDatabase* db)>& block);
    void inTransaction(const SqlTransactionBlock& block);
    void inDeferredTransaction(const SqlTransactionBlock& block);
    void beginTransaction(bool deferred, const SqlTransactionBlock& block);
    std::optional<ns::Error> inSavePoint(const SqlTransactionBlock& block);

private:
    explicit SqlDatabasePool(std::optional<std::string> path);

    std::optional<std::string> m_path;
    gcd::QueuePtr m_lockQueue;
    std::vector<std::shared_ptr<SqlDatabase>> m_databaseInPool;   // on m_lockQueue only
    std::vector<std::shared_ptr<SqlDatabase>> m_databaseOutPool;  // on m_lockQueue only
    std::weak_ptr<SqlDatabasePoolDelegate> m_delegate;            // on m_lockQueue only
    std::atomic<unsigned> m_maximumNumberOfDatabasesToCreate { 0 };
};
