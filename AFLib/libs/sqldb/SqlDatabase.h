#pragma once
// One SQLite connection. Runs statements with bound arguments (a list of
// values, a dictionary of named parameters, a variable argument list or a
// printf-like format), caches prepared statements by their SQL, retries a
// busy or locked database for a bounded time and hands out result sets.
//
// A connection is used by one thread at a time; SqlDatabaseQueue and
// SqlDatabasePool share connections between threads. Failures answer
// nullptr, false or 0 (with an error where the call takes one) and are
// logged; nothing throws. A file that cannot be written or read (a
// read-only database, journal, WAL, shared memory or folder, a disk error)
// is named in the log once per connection, with what fails, whatever
// logsErrors says: every statement after it fails the same way.
//
// Values cross as ns::Value: null, booleans (bound 0 or 1), integers, reals,
// text, data (ns::makeData) and anything else as its description text. Dates
// are numbers (seconds since 1970) and bind as reals; with a date formatter,
// bind stringFromDate(date) instead. An update reads bound text and data in
// place while it runs; a query, whose result set steps after the call, has
// SQLite copy them. Either way the caller's values may change or go away
// once the call returns.

#include "AFLib/libs/sqldb/SqlResultSet.h"
#include "AFLib/libs/sqldb/SqlStatement.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

class SqlDatabase;

// The work of a transaction or savepoint; setting `rollback` undoes it. The
// database is nullptr when none could be had.
using SqlTransactionBlock = std::function<void(SqlDatabase* db, bool& rollback)>;

class SqlDatabase {
public:
    using Arguments = std::vector<ns::Value>;
    using Function = std::function<void(sqlite3_context* context, int argc, sqlite3_value** argv)>;
    using Statements = std::map<std::string, std::shared_ptr<SqlStatement>, std::less<>>;

    static constexpr const char* kErrorDomain = "SqlDatabase";
    static constexpr double kDefaultBusyRetryTimeout = 2.0;

    // A closed connection object; nullopt is an in-memory database, the empty
    // text a temporary one.
    static std::shared_ptr<SqlDatabase> databaseWithPath(std::optional<std::string> path);
    explicit SqlDatabase(std::optional<std::string> path);
    ~SqlDatabase();
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;

    static std::string sqliteLibVersion();
    static bool isSQLiteThreadSafe();

    // ---- Connection
    std::string sqlitePath() const;
    bool open();
    bool openWithFlags(int flags);
    // Closes result sets and cached statements, then the connection. False,
    // with the connection still open, when SQLite cannot close it.
    bool close();
    // The same, leaving a WAL and its shared memory as they are: the last
    // connection's close would otherwise play the WAL into the database and
    // remove both (a damaged file goes aside with them untouched).
    bool closeWithoutCheckpoint();
    bool goodConnection();
    // Why SQLite cannot use the open database: the file is not a database,
    // or its pages are damaged (SQLite's quick check reads every page).
    // Empty when it can, or when the check itself could not run for another
    // reason (a busy file is not a damaged one).
    std::string damage();
    const std::optional<std::string>& databasePath() const { return m_databasePath; }
    sqlite3* sqliteHandle() const { return m_db; }
    std::string description() const;

    // Databases are never encrypted: these answer false.
    bool setKey(std::string_view key);
    bool rekey(std::string_view key);
    bool setKeyWithData(const ns::Data& key);
    bool rekeyWithData(const ns::Data& key);

    // ---- Errors
    std::string lastErrorMessage() const;
    int lastErrorCode() const;
    bool hadError() const;
    ns::Error lastError() const;
    ns::Error errorWithMessage(std::string_view message) const;
    // Names the file and what fails in the log, the first time a statement
    // fails for the file itself; `reads` when the statement only reads (a
    // prepare, whose failure is one to read the schema, counts as one).
    void reportFileFailure(int rc, bool reads) const;
    long long lastInsertRowId();
    int changes();

    // ---- Queries: a result set, or nullptr on failure
    template <typename... Args>
    std::unique_ptr<SqlResultSet> executeQuery(std::string_view sql, const Args&... args)
    {
        return queryWith(sql, argument(args)...);
    }
    std::unique_ptr<SqlResultSet> executeQueryWithArgumentsInArray(std::string_view sql, const Arguments& args);
    // Named parameters ":name" bound from the dictionary's keys.
    std::unique_ptr<SqlResultSet> executeQueryWithParameterDictionary(std::string_view sql, const ns::Value& dict);
    template <typename... Args>
    std::unique_ptr<SqlResultSet> executeQueryWithFormat(std::string_view format, const Args&... args)
    {
        auto [sql, bound] = extractSQL(format, { ns::FormatArg(args)... });
        return queryCore(sql, bound, nullptr);
    }

    // ---- Updates: true when the statement ran to its end
    template <typename... Args>
    bool executeUpdate(std::string_view sql, const Args&... args)
    {
        return updateWith(sql, nullptr, argument(args)...);
    }
    bool executeUpdateWithArgumentsInArray(std::string_view sql, const Arguments& args);
    bool executeUpdateWithParameterDictionary(std::string_view sql, const ns::Value& dict);
    template <typename... Args>
    bool executeUpdateWithFormat(std::string_view format, const Args&... args)
    {
        auto [sql, bound] = extractSQL(format, { ns::FormatArg(args)... });
        return updateCore(sql, nullptr, bound, nullptr);
    }
    template <typename... Args>
    bool update(std::string_view sql, ns::ErrorOut error, const Args&... args)
    {
        return updateWith(sql, error, argument(args)...);
    }

    // A printf-like format made into SQL with "?" marks and the arguments
    // the conversions took ("%@" of a null value writes NULL).
    struct ExtractedSQL {
        std::string sql;
        Arguments arguments;
    };
    static ExtractedSQL extractSQL(std::string_view format, const std::vector<ns::FormatArg>& args);

    // ---- Transactions and savepoints
    bool beginTransaction();
    bool beginDeferredTransaction();
    bool commit();
    bool rollback();
    bool inTransaction() const { return m_inTransaction; }
    // Savepoint names are quoted, so any text is a valid name.
    bool startSavePointWithName(std::string_view name, ns::ErrorOut error = nullptr);
    bool releaseSavePointWithName(std::string_view name, ns::ErrorOut error = nullptr);
    bool rollbackToSavePointWithName(std::string_view name, ns::ErrorOut error = nullptr);
    std::optional<ns::Error> inSavePoint(const std::function<void(bool& rollback)>& block);

    // ---- Statement cache
    bool shouldCacheStatements() const { return m_shouldCacheStatements; }
    void setShouldCacheStatements(bool value);
    const Statements& cachedStatements() const { return m_cachedStatements; }
    void setCachedStatements(Statements statements);
    void clearCachedStatements();
    std::shared_ptr<SqlStatement> cachedStatementForQuery(std::string_view query) const;
    void setCachedStatement(std::shared_ptr<SqlStatement> statement, std::string_view query);

    // ---- Open result sets
    bool hasOpenResultSets() const { return !m_openResultSets.empty(); }
    void closeOpenResultSets();
    void resultSetDidClose(SqlResultSet* resultSet);

    // ---- SQL functions
    bool makeFunctionNamed(std::string_view name, int maximumArguments, Function block);

    // ---- Dates stored as text
    static std::shared_ptr<ns::DateFormatter> storeableDateFormat(std::string_view format);
    void setDateFormat(std::shared_ptr<ns::DateFormatter> formatter) { m_dateFormat = std::move(formatter); }
    bool hasDateFormatter() const { return m_dateFormat != nullptr; }
    std::optional<ns::Date> dateFromString(std::string_view text) const;
    std::string stringFromDate(const ns::Date& date) const;

    // ---- Properties
    bool logsErrors() const { return m_logsErrors; }
    void setLogsErrors(bool value) { m_logsErrors = value; }
    bool crashOnErrors() const { return m_crashOnErrors; }
    void setCrashOnErrors(bool value) { m_crashOnErrors = value; }
    // Logs every statement and the kind of every bound argument (never its
    // value: arguments may be secrets).
    bool traceExecution() const { return m_traceExecution; }
    void setTraceExecution(bool value) { m_traceExecution = value; }
    bool checkedOut() const { return m_checkedOut; }
    void setCheckedOut(bool value) { m_checkedOut = value; }
    // Seconds of real time an operation keeps retrying a busy or locked
    // database before it gives up and reports SQLITE_BUSY; 0 gives up at once.
    double busyRetryTimeout() const { return m_busyRetryTimeout; }
    void setBusyRetryTimeout(double seconds) { m_busyRetryTimeout = seconds; }

    // ---- Convenience queries: column 0 of the first row, or the type's zero
    template <typename... Args>
    std::optional<std::string> stringForQuery(std::string_view sql, const Args&... args)
    {
        auto rs = firstRowWith(sql, argument(args)...);
        return rs ? rs->stringForColumnIndex(0) : std::nullopt;
    }
    template <typename... Args>
    int intForQuery(std::string_view sql, const Args&... args)
    {
        auto rs = firstRowWith(sql, argument(args)...);
        return rs ? rs->intForColumnIndex(0) : 0;
    }
    template <typename... Args>
    long longForQuery(std::string_view sql, const Args&... args)
    {
        auto rs = firstRowWith(sql, argument(args)...);
        return rs ? rs->longForColumnIndex(0) : 0;
    }
    template <typename... Args>
    bool boolForQuery(std::string_view sql, const Args&... args)
    {
        auto rs = firstRowWith(sql, argument(args)...);
        return rs ? rs->boolForColumnIndex(0) : false;
    }
    template <typename... Args>
    double doubleForQuery(std::string_view sql, const Args&... args)
    {
        auto rs = firstRowWith(sql, argument(args)...);
        return rs ? rs->doubleForColumnIndex(0) : 0.0;
    }
    template <typename... Args>
    std::optional<ns::Data> dataForQuery(std::string_view sql, const Args&... args)
    {
        auto rs = firstRowWith(sql, argument(args)...);
        return rs ? rs->dataForColumnIndex(0) : std::nullopt;
    }
    template <typename... Args>
    std::optional<ns::Date> dateForQuery(std::string_view sql, const Args&... args)
    {
        auto rs = firstRowWith(sql, argument(args)...);
        return rs ? rs->dateForColumnIndex(0) : std::nullopt;
    }

    bool tableExists(std::string_view tableName);
    std::unique_ptr<SqlResultSet> getSchema();
    std::unique_ptr<SqlResultSet> getTableSchema(std::string_view tableName);
    bool columnExistsInTableWithName(std::string_view columnName, std::string_view tableName);
    bool columnExistsColumnName(std::string_view tableName, std::string_view columnName);  // older order
    std::uint32_t applicationID();
    void setApplicationID(std::uint32_t applicationID);
    bool validateSQL(std::string_view sql, ns::ErrorOut error = nullptr);

private:
    bool executeTransactionStatement(const char* sql, bool opensTransaction);
    // A statement ready to bind. A cached one is held by the cache, so it
    // is used through a plain pointer (no reference count per call); a
    // fresh one is owned here until it is cached or closed.
    struct Prepared {
        SqlStatement* statement { nullptr };
        std::shared_ptr<SqlStatement> fresh;
        bool cached { false };
    };

    // The arguments of one call, read where they are: the caller's vector or
    // the values of a variadic call.
    class ArgumentList {
    public:
        ArgumentList() = default;
        ArgumentList(const Arguments& values)
            : m_values(values.data())
            , m_size(values.size())
        {
        }
        ArgumentList(const ns::Value* const* pointers, std::size_t size)
            : m_pointers(pointers)
            , m_size(size)
        {
        }
        std::size_t size() const { return m_size; }
        const ns::Value& operator[](std::size_t i) const { return m_pointers ? *m_pointers[i] : m_values[i]; }

    private:
        const ns::Value* m_values { nullptr };
        const ns::Value* const* m_pointers { nullptr };
        std::size_t m_size { 0 };
    };

    // A value argument is used as it is; anything else becomes a value that
    // lives until the end of the caller's statement.
    template <typename T>
    static decltype(auto) argument(const T& value)
    {
        if constexpr (std::is_same_v<T, ns::Value>)
            return (value);
        else if constexpr (std::is_same_v<T, ns::Data>)
            return ns::makeData(value);
        else
            return ns::Value(value);
    }
    template <typename... Values>
    std::unique_ptr<SqlResultSet> queryWith(std::string_view sql, const Values&... values)
    {
        const ns::Value* list[] = { &values..., nullptr };
        return queryCore(sql, ArgumentList(list, sizeof...(Values)), nullptr);
    }
    template <typename... Values>
    bool updateWith(std::string_view sql, ns::ErrorOut error, const Values&... values)
    {
        const ns::Value* list[] = { &values..., nullptr };
        return updateCore(sql, error, ArgumentList(list, sizeof...(Values)), nullptr);
    }
    template <typename... Values>
    std::unique_ptr<SqlResultSet> firstRowWith(std::string_view sql, const Values&... values)
    {
        const ns::Value* list[] = { &values..., nullptr };
        return firstRow(sql, ArgumentList(list, sizeof...(Values)));
    }

    std::unique_ptr<SqlResultSet> queryCore(std::string_view sql, const ArgumentList& array, const ns::Value* dict);
    bool updateCore(std::string_view sql, ns::ErrorOut error, const ArgumentList& array, const ns::Value* dict);
    bool databaseExists() const;
    bool enterStatement();
    std::optional<Prepared> prepare(std::string_view sql, ns::ErrorOut error, const char* operation);
    std::optional<Prepared> prepareFresh(std::string_view sql, ns::ErrorOut error, const char* operation);
    SqlStatement* idleCachedStatement(std::string_view sql);
    void cache(Prepared& prepared, std::string_view sql);
    void forgetLastCached() { m_lastCached = nullptr; }
    // Text and data bind in place (no copy) when `inPlace`: only for a
    // statement that is stepped to its end before the arguments go away.
    int bindArguments(const Prepared& prepared, const ArgumentList& array, const ns::Value* dict, bool inPlace) const;
    int bindDictionary(sqlite3_stmt* statement, const ns::Value& dict, bool inPlace) const;
    void bindObject(const ns::Value& value, int index, sqlite3_stmt* statement, bool inPlace) const;
    void discard(const Prepared& prepared);
    std::unique_ptr<SqlResultSet> firstRow(std::string_view sql, const ArgumentList& args);
    bool runSavePointStatement(std::string_view sql, std::string_view name, ns::ErrorOut error);
    void logBusy(const char* operation, int line) const;
    [[gnu::cold, gnu::noinline]] void traceStatement(const char* operation, std::string_view sql) const;
    [[gnu::cold, gnu::noinline]] void reportUpdateStep(int rc, std::string_view sql, ns::ErrorOut error) const;
    [[gnu::cold, gnu::noinline]] void reportUpdateClose(int closeCode, std::string_view sql) const;

    sqlite3* m_db { nullptr };
    std::optional<std::string> m_databasePath;
    bool m_logsErrors { false };
    bool m_crashOnErrors { false };
    bool m_traceExecution { false };
    bool m_checkedOut { false };
    bool m_shouldCacheStatements { false };
    bool m_isExecutingStatement { false };
    bool m_inTransaction { false };
    mutable bool m_fileFailureReported { false };
    double m_busyRetryTimeout { kDefaultBusyRetryTimeout };
    Statements m_cachedStatements;
    // The cached statement handed out last: a statement run again and again
    // is found by comparing its SQL once instead of searching the cache.
    // Every change to the cache forgets it.
    const Statements::value_type* m_lastCached { nullptr };
    std::set<SqlResultSet*> m_openResultSets;  // not owned: each leaves when it closes
    std::vector<std::unique_ptr<Function>> m_openFunctions;
    std::shared_ptr<ns::DateFormatter> m_dateFormat;
};
