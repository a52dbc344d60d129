#pragma once
// One prepared statement and the SQL it was prepared from. The statement
// finalizes its handle when closed or destroyed. Statements are always
// owned through std::shared_ptr.

#include <memory>
#include <string>

struct sqlite3_stmt;

class SqlStatement : public std::enable_shared_from_this<SqlStatement> {
public:
    // Takes ownership of the handle.
    SqlStatement(sqlite3_stmt* statement, std::string query);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    // Both answer SQLite's code (SQLITE_OK when there is no handle).
    int close();
    int reset();
    // "<SqlStatement: 0x...> 3 hit(s) for query select ..."
    std::string description() const;

    sqlite3_stmt* statement() const { return m_statement; }
    // The number of "?" and named parameters, fixed by the SQL text: read
    // once, not at every bind.
    int parameterCount() const { return m_parameterCount; }
    const std::string& query() const { return m_query; }
    void setQuery(std::string query) { m_query = std::move(query); }
    long useCount() const { return m_useCount; }
    void setUseCount(long count) { m_useCount = count; }

    // Set while a result set reads the statement: a cached statement that is
    // being read must not be reset and rebound under its reader.
    bool inUse() const { return m_inUse; }
    void setInUse(bool inUse) { m_inUse = inUse; }

private:
    sqlite3_stmt* m_statement { nullptr };
    std::string m_query;
    int m_parameterCount { 0 };
    long m_useCount { 0 };
    bool m_inUse { false };
};
