#pragma once
// A transaction that ends with its scope: rolled back unless commit()
// succeeded, so an early return, an exception or a failed commit never
// leaves the connection inside a transaction.

class SqlDatabase;

class SqlTransaction {
public:
    enum class Kind { Exclusive, Deferred };

    // Begins at once; isActive() tells whether it could (a busy database
    // may refuse).
    explicit SqlTransaction(SqlDatabase& db, Kind kind = Kind::Exclusive);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;

    bool isActive() const { return m_active; }
    // False when the transaction was not active or the commit failed; the
    // changes are then rolled back.
    bool commit();
    bool rollback();

private:
    SqlDatabase& m_db;
    bool m_active;
};
