#pragma once
// One SqlDatabase shared between threads: every unit of work runs, one at a
// time, on the queue's own serial dispatch queue while the caller waits.
// A block must not call its own queue again.

#include "AFLib/libs/sqldb/SqlDatabase.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class SqlDatabaseQueue {
public:
    // nullptr (after logging) when the database cannot be opened.
    static std::shared_ptr<SqlDatabaseQueue> databaseQueueWithPath(std::optional<std::string> path);
    SqlDatabaseQueue(const SqlDatabaseQueue&) = delete;
    SqlDatabaseQueue& operator=(const SqlDatabaseQueue&) = delete;

    const std::optional<std::string>& path() const { return m_path; }
    std::string description() const;

    // Closes the database; the next unit of work opens it again.
    void close();
    void inDatabase(const std::function<void(SqlDatabase* db)>& block);
    void inTransaction(const SqlTransactionBlock& block);
    void inDeferredTransaction(const SqlTransactionBlock& block);
    void beginTransaction(bool deferred, const SqlTransactionBlock& block);
    std::optional<ns::Error> inSavePoint(const SqlTransactionBlock& block);

private:
    SqlDatabaseQueue(std::optional<std::string> path, std::shared_ptr<SqlDatabase> db);
    SqlDatabase* database();

    std::optional<std::string> m_path;
    gcd::QueuePtr m_queue;
    std::shared_ptr<SqlDatabase> m_db;  // used on m_queue only
};
