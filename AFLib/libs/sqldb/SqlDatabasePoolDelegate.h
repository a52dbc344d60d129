#pragma once
// What a pool's owner may say about the databases it hands out.

class SqlDatabase;
class SqlDatabasePool;

class SqlDatabasePoolDelegate {
public:
    virtual ~SqlDatabasePoolDelegate() = default;

    // Asked each time a database has been opened for hand-out; false refuses
    // it (the pool closes it and hands out nothing).
    virtual bool databasePool(SqlDatabasePool& pool, SqlDatabase& database)
    {
        (void)pool;
        (void)database;
        return true;
    }
};
