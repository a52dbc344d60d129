/*
 * Wraps one SQLite connection: opens and closes it, runs statements with bound arguments and
 * caches compiled ones by their SQL text. Queries and updates pass the same checks, an open
 * connection and a clear in-use flag, then prepare and bind; a wrong argument count refuses the
 * statement. An update is stepped at once and its statement reset or closed, while a query's
 * statement goes to a result set that steps it later and stays registered until it closes.
 * Transactions, savepoints and schema lookups build on these two paths. close() ends statements
 * and result sets before the connection.
 */
#include "AFLib/libs/sqldb/SqlDatabase.h"

#include "AFLib/libs/sqldb/SqlBusyRetry.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"

#include <sqlite3.h>

#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <utility>
#include <variant>

namespace {

// Identifiers are quoted, never pasted: embedded quotes are doubled.
std::string quotedIdentifier(std::string_view name)
{
    return '"' + ns::replaceAll(name, "\"", "\"\"") + '"';
}

// What the trace prints for an argument: its kind, never its value.
const char* kindOf(const ns::Value& value)
{
    if (value.is_null())
        return "null";
    if (value.is_string())
        return "text";
    if (value.is_number() || value.is_boolean())
        return "number";
    return value.is_object() ? "dictionary" : "array";
}

// The argument a format conversion makes from what the caller passed:
// numbers take the conversion's kind, text and values pass as they are.
ns::Value formatArgument(char conversion, char size, const ns::FormatArg& arg)
{
    const auto& storage = arg.storage();
    // A wrapped value goes through whatever the conversion says, so a null or a blob given to %d
    // stays what it is.
    if (const auto* value = std::get_if<const ns::Value*>(&storage))
        return **value;
    if (const auto* text = std::get_if<std::string>(&storage))
        return *text;
    // A number is held both as a real and as 64 integer bits, and the conversion picks the form it
    // needs. Negative numbers survive the unsigned form: -1 sets all 64 bits and reads back as -1
    // in s.
    double d = 0;
    unsigned long long u = 0;
    if (const auto* v = std::get_if<long long>(&storage)) {
        d = static_cast<double>(*v);
        u = static_cast<unsigned long long>(*v);
    } else if (const auto* v = std::get_if<unsigned long long>(&storage)) {
        d = static_cast<double>(*v);
        u = *v;
    } else if (const auto* v = std::get_if<double>(&storage)) {
        d = *v;
        // A real outside the integers' range has no integer value: 0.
        if (std::fabs(d) < 9.2e18)
            u = static_cast<unsigned long long>(static_cast<long long>(d));
    }
    auto s = static_cast<long long>(u);
    switch (conversion) {
    case 'c':
        return std::string(1, static_cast<char>(s));
    case 'f':
        return d;
    // %g narrows to float first, so 0.1 is bound as about 0.10000000149, while %f keeps the
    // double.
    case 'g':
        return static_cast<double>(static_cast<float>(d));
    case 'u':
    case 'U':
        if (size == 'h')
            return static_cast<unsigned short>(u);
        return size ? u : static_cast<unsigned>(u);
    // An object conversion has no numeric kind of its own, so the number keeps the kind the caller
    // passed.
    case '@':
        if (std::holds_alternative<double>(storage))
            return d;
        if (std::holds_alternative<unsigned long long>(storage))
            return u;
        return s;
    default:
        // The size decides how many bits remain. 5000000000 under %d is cut to 32 bits and gives
        // 705032704, while %ld keeps it whole; 65537 under %hi gives 1.
        if (size == 'h')
            return static_cast<short>(s);
        return size ? s : static_cast<int>(s);
    }
}

// Clears the in-use flag on every way out of a statement core.
class ExecutingScope {
public:
    // The flag is set without a test, so enterStatement() must have passed first: an inner scope
    // would clear the flag on its way out while the outer statement is still at work.
    explicit ExecutingScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~ExecutingScope() { m_flag = false; }
    ExecutingScope(const ExecutingScope&) = delete;
    ExecutingScope& operator=(const ExecutingScope&) = delete;

private:
    bool& m_flag;
};

// SQLite takes a plain function pointer, so the callable travels as user data. makeFunctionNamed()
// stores it in m_openFunctions, which must keep it for as long as SQLite may call it.
void trampoline(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    (*static_cast<SqlDatabase::Function*>(sqlite3_user_data(context)))(context, argc, argv);
}

// Shared by all databases of the process, so each inSavePoint() call gets its own name, nested
// calls included.
std::atomic<long> savePointCounter { 0 };

// The description is built in here, so a statement that is not refused does not pay for the
// string.
[[gnu::cold, gnu::noinline]] void logRefusal(const char* format, const SqlDatabase& database)
{
    ns::logf(format, database.description());
}

// Traces an argument by its kind, never its value: arguments may be secrets.
[[gnu::cold, gnu::noinline]] void traceArgument(const ns::Value& value)
{
    if (value.is_binary())
        ns::logf("data: %ld bytes", static_cast<long>(value.get_binary().size()));
    else
        ns::logf("obj: %@", kindOf(value));
}

}  // namespace

std::shared_ptr<SqlDatabase> SqlDatabase::databaseWithPath(std::optional<std::string> path)
{
    return std::make_shared<SqlDatabase>(std::move(path));
}

SqlDatabase::SqlDatabase(std::optional<std::string> path)
    : m_databasePath(std::move(path))
{
    // Constructing does not open anything; this only checks that the linked library was built with
    // its mutexes.
    assert(sqlite3_threadsafe());
}

SqlDatabase::~SqlDatabase() { close(); }

std::string SqlDatabase::sqliteLibVersion() { return sqlite3_libversion(); }

bool SqlDatabase::isSQLiteThreadSafe() { return sqlite3_threadsafe() != 0; }

// ---- Connection -------------------------------------------------------------

std::string SqlDatabase::sqlitePath() const { return m_databasePath.value_or(":memory:"); }

bool SqlDatabase::open()
{
    // An open connection counts as success, and the flags of a second call are not applied to it.
    if (m_db)
        return true;
    return openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

bool SqlDatabase::openWithFlags(int flags)
{
    // Opening over an open connection would lose it, locks and all.
    if (m_db)
        return true;
    int rc = sqlite3_open_v2(sqlitePath().c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        ns::logf("error opening!: %d", rc);
        // sqlite3_open_v2 usually hands out a connection even when it fails, and that one has to
        // be closed too. Setting m_db to null afterwards lets a later open try again.
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    return true;
}

bool SqlDatabase::close()
{
    // SQLite refuses to close a connection that has unfinalized statements, so the cached ones and
    // those of open result sets go first. They are gone even if this call ends in false.
    clearCachedStatements();
    closeOpenResultSets();
    if (!m_db)
        return true;

    SqlBusyRetry retry(m_busyRetryTimeout);
    bool finalizedLeaked = false;
    int rc = sqlite3_close(m_db);
    while (SqlBusyRetry::isBusy(rc)) {
        // The first busy answer is put down to statements nobody closed: they are finalized and
        // the close is tried again without a sleep. Later busy answers wait through the retry
        // until its time-out. Whoever still holds one of the finalized statements must not use it
        // again.
        if (!finalizedLeaked) {
            finalizedLeaked = true;
            // Each finalize takes the statement off the connection's list, so asking for the first
            // one again walks the whole list.
            while (sqlite3_stmt* leaked = sqlite3_next_stmt(m_db, nullptr)) {
                ns::log("Closing leaked statement");
                sqlite3_finalize(leaked);
            }
        } else if (!retry.again()) {
            ns::logf("%s:%d", "close", __LINE__);
            ns::log("Database busy, unable to close");
            return false;
        }
        rc = sqlite3_close(m_db);
    }
    if (rc != SQLITE_OK) {
        // The connection is still there: keep it, so that the caller can
        // retry instead of losing it.
        ns::logf("error closing!: %d", rc);
        return false;
    }
    m_db = nullptr;
    // SQLite rolls back an open transaction when the connection closes, so the flag goes with it.
    m_inTransaction = false;
    return true;
}

bool SqlDatabase::closeWithoutCheckpoint()
{
    // The last connection to a WAL database normally copies the log into the database file as it
    // closes; this setting leaves the log in place. It belongs to the connection and stays in
    // force if close() fails.
    if (m_db)
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return close();
}

std::string SqlDatabase::damage()
{
    // Answers the first problem found, or an empty string. Empty also covers a check that could
    // not run for another reason, such as a lock, so it does not prove the file sound.
    auto verdict = executeQuery("PRAGMA quick_check");
    if (verdict && verdict->next()) {
        std::string text = verdict->stringForColumnIndex(0).value_or("");
        return text == "ok" ? std::string() : text;
    }
    // The mask drops the extended part of the code. A file that is not a database can fail before
    // it gives a row, and the connection's message then serves as the finding.
    const int code = lastErrorCode() & 0xff;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT ? lastErrorMessage() : std::string();
}

bool SqlDatabase::goodConnection()
{
    if (!m_db)
        return false;
    // The query is prepared but never stepped; the result set closes as the temporary goes away.
    return executeQuery("select name from sqlite_master where type='table'") != nullptr;
}

std::string SqlDatabase::description() const
{
    char text[64];
    std::snprintf(text, sizeof text, "<SqlDatabase: %p>", static_cast<const void*>(this));
    return text;
}

bool SqlDatabase::setKey(std::string_view key) { return setKeyWithData(ns::Data(key.begin(), key.end())); }

bool SqlDatabase::rekey(std::string_view key) { return rekeyWithData(ns::Data(key.begin(), key.end())); }

// Keys are ignored: both calls answer false and leave the connection as it was, and the text
// variants above end here too.
bool SqlDatabase::setKeyWithData(const ns::Data&) { return false; }

bool SqlDatabase::rekeyWithData(const ns::Data&) { return false; }

// ---- Errors -------------------------------------------------------------------

std::string SqlDatabase::lastErrorMessage() const { return sqlite3_errmsg(m_db); }

int SqlDatabase::lastErrorCode() const { return sqlite3_errcode(m_db); }

bool SqlDatabase::hadError() const
{
    int code = lastErrorCode();
    // Codes from 1 to 99 are errors; SQLITE_ROW (100) and SQLITE_DONE (101) report progress.
    return code > SQLITE_OK && code < SQLITE_ROW;
}

ns::Error SqlDatabase::lastError() const { return errorWithMessage(lastErrorMessage()); }

ns::Error SqlDatabase::errorWithMessage(std::string_view message) const
{
    // The code is the connection's latest, so this has to be called before another SQLite call
    // replaces it.
    return ns::Error::make(kErrorDomain, lastErrorCode(), std::string(message));
}

long long SqlDatabase::lastInsertRowId()
{
    // Also 0 while a statement is being prepared or an update runs, for instance when called from
    // an SQL function during an update.
    if (!m_db || !enterStatement())
        return 0;
    return sqlite3_last_insert_rowid(m_db);
}

int SqlDatabase::changes()
{
    if (!m_db || !enterStatement())
        return 0;
    return sqlite3_changes(m_db);
}

// ---- Statements -----------------------------------------------------------------

std::unique_ptr<SqlResultSet> SqlDatabase::executeQueryWithArgumentsInArray(std::string_view sql, const Arguments& args)
{
    return queryCore(sql, args, nullptr);
}

std::unique_ptr<SqlResultSet> SqlDatabase::executeQueryWithParameterDictionary(std::string_view sql, const ns::Value& dict)
{
    // A non-null dictionary makes bindArguments() bind by name and ignore the array.
    return queryCore(sql, {}, &dict);
}

bool SqlDatabase::executeUpdateWithArgumentsInArray(std::string_view sql, const Arguments& args)
{
    return updateCore(sql, nullptr, args, nullptr);
}

bool SqlDatabase::executeUpdateWithParameterDictionary(std::string_view sql, const ns::Value& dict)
{
    return updateCore(sql, nullptr, {}, &dict);
}

// Both checks run before every statement: the refusal's logging is kept
// out of line so that the checks themselves inline.
bool SqlDatabase::databaseExists() const
{
    if (m_db) [[likely]]
        return true;
    logRefusal("The SqlDatabase %@ is not open.", *this);
    return false;
}

// The in-use guard catches re-entry (a callback running a statement while
// another is being prepared); it is a flag, not a lock.
bool SqlDatabase::enterStatement()
{
    if (!m_isExecutingStatement) [[likely]]
        return true;
    logRefusal("The SqlDatabase %@ is currently in use.", *this);
    return false;
}

std::unique_ptr<SqlResultSet> SqlDatabase::queryCore(std::string_view sql, const ArgumentList& array, const ns::Value* dict)
{
    if (!databaseExists() || !enterStatement())
        return nullptr;
    // The flag covers preparing and binding only. It is clear again when the result set is
    // returned, so other statements may run between its rows.
    ExecutingScope scope(m_isExecutingStatement);
    if (m_traceExecution) [[unlikely]]
        traceStatement("executeQuery", sql);

    auto prepared = prepare(sql, nullptr, "executeQuery");
    if (!prepared)
        return nullptr;
    // The result set steps after this call returns: SQLite keeps copies.
    if (bindArguments(*prepared, array, dict, false) != prepared->statement->parameterCount()) {
        ns::log("Error: the bind count is not correct for the # of variables (executeQuery)");
        discard(*prepared);
        return nullptr;
    }
    // cache() copies the shared pointer, so fresh is still set below and can move into the result
    // set while the map keeps its own share.
    if (!prepared->cached && m_shouldCacheStatements)
        cache(*prepared, sql);

    SqlStatement* statement = prepared->statement;
    // From here idleCachedStatement() passes this statement over, and the same SQL run again gets
    // one of its own.
    statement->setInUse(true);
    statement->setUseCount(statement->useCount() + 1);
    auto resultSet = SqlResultSet::resultSetWithStatement(
        prepared->fresh ? std::move(prepared->fresh) : statement->shared_from_this(), this);
    resultSet->setQuery(std::string(sql));
    // The set holds plain pointers and owns nothing: the caller owns the result set, and close()
    // uses this entry to reach it.
    m_openResultSets.insert(resultSet.get());
    return resultSet;
}

bool SqlDatabase::updateCore(std::string_view sql, ns::ErrorOut error, const ArgumentList& array, const ns::Value* dict)
{
    if (!databaseExists() || !enterStatement())
        return false;
    ExecutingScope scope(m_isExecutingStatement);
    if (m_traceExecution) [[unlikely]]
        traceStatement("executeUpdate", sql);

    auto prepared = prepare(sql, error, "executeUpdate");
    if (!prepared)
        return false;
    sqlite3_stmt* statement = prepared->statement->statement();
    int expected = prepared->statement->parameterCount();
    // Stepped to its end below, while the caller's arguments are alive.
    int bound = bindArguments(*prepared, array, dict, true);
    // Surplus positional arguments are not counted: two parameters with three arguments bind 2 of
    // 2 and run, three parameters with two arguments bind 2 of 3 and are refused.
    if (bound != expected) [[unlikely]] {
        ns::logf("Error: the bind count (%d) is not correct for the # of variables in the query (%d) (%@) (executeUpdate)",
                 bound, expected, sql);
        discard(*prepared);
        return false;
    }

    // Giving up reports the busy answer, never the reset's success.
    int rc = sqlite3_step(statement);
    if (SqlBusyRetry::isBusy(rc)) [[unlikely]]
        rc = SqlBusyRetry::stepAfterBusy(statement, rc, m_busyRetryTimeout);
    // A statement that yields a row answers SQLITE_ROW, which does not count as success here and
    // goes to the error report.
    bool succeeded = rc == SQLITE_DONE || rc == SQLITE_OK;
    if (rc != SQLITE_DONE) [[unlikely]] {
        reportUpdateStep(rc, sql, error);
        reportFileFailure(rc, sqlite3_stmt_readonly(statement) != 0);
    }

    // A statement is cached even if its step failed, since the failure lies in the run and not in
    // the compiled SQL; the reset below makes it ready for reuse.
    if (!prepared->cached && m_shouldCacheStatements)
        cache(*prepared, sql);
    int closeCode;
    if (prepared->cached) {
        prepared->statement->setUseCount(prepared->statement->useCount() + 1);
        // The reset ends the statement's hold on its locks. It repeats the code of a failed step,
        // so such a failure is logged here as well, while the answer to the caller stays that of
        // the step.
        closeCode = sqlite3_reset(statement);
    } else {
        closeCode = prepared->statement->close();
    }
    if (closeCode != SQLITE_OK) [[unlikely]]
        reportUpdateClose(closeCode, sql);
    return succeeded;
}

void SqlDatabase::traceStatement(const char* operation, std::string_view sql) const
{
    ns::logf("%@ %s: %@", description(), operation, sql);
}

// The failures of an update, kept out of its path.
void SqlDatabase::reportUpdateStep(int rc, std::string_view sql, ns::ErrorOut error) const
{
    if (SqlBusyRetry::isBusy(rc)) {
        logBusy("executeUpdate", __LINE__);
    } else {
        if (rc == SQLITE_ERROR)
            ns::logf("Error calling sqlite3_step (%d: %s) SQLITE_ERROR", rc, lastErrorMessage());
        else if (rc == SQLITE_MISUSE)
            ns::logf("Error calling sqlite3_step (%d: %s) SQLITE_MISUSE", rc, lastErrorMessage());
        else
            ns::logf("Unknown error calling sqlite3_step (%d: %s) eu", rc, lastErrorMessage());
        ns::logf("DB Query: %@", sql);
    }
    // The connection's message is used only while its latest code is still this one; otherwise it
    // may describe another call, and SQLite's general text for the code is taken.
    if (rc != SQLITE_OK)
        ns::setError(error, ns::Error::make(kErrorDomain, rc, lastErrorCode() == rc ? lastErrorMessage() : sqlite3_errstr(rc)));
}

void SqlDatabase::reportFileFailure(int rc, bool reads) const
{
    // The low byte is the primary code: SQLITE_READONLY_ROLLBACK, 776, gives 8, SQLITE_READONLY.
    const int primary = rc & 0xff;
    if (m_fileFailureReported || !m_db
        || (primary != SQLITE_READONLY && primary != SQLITE_CANTOPEN && primary != SQLITE_IOERR
            && primary != SQLITE_PERM))
        return;
    // One report per database object; later failures still reach callers through return values and
    // errors.
    m_fileFailureReported = true;
    // A hot journal or a WAL that cannot be played back, or shared memory
    // that cannot be set up, stops reading too; a plain read-only answer
    // comes to a write (a BEGIN that would lock counts as one).
    const int extended = sqlite3_extended_errcode(m_db);
    const bool cannotRead = extended == SQLITE_READONLY_ROLLBACK || extended == SQLITE_READONLY_RECOVERY
        || extended == SQLITE_READONLY_CANTINIT || (primary != SQLITE_READONLY && reads);
    ns::logf("SqlDatabase: %@ cannot be %s: %s (%d); later failures of the file are not logged", sqlitePath(),
        cannotRead ? "read" : "written", lastErrorMessage(), extended);
}

void SqlDatabase::reportUpdateClose(int closeCode, std::string_view sql) const
{
    ns::logf("Unknown error finalizing or resetting statement (%d: %s)", closeCode, lastErrorMessage());
    ns::logf("DB Query: %@", sql);
}

// A cached statement is reused unless a result set still reads it; then a
// fresh one is prepared, so the reader is never reset under its feet. A
// statement goes back to the cache already reset (after its update, or when
// its result set closes), so it is not reset again here.
inline std::optional<SqlDatabase::Prepared> SqlDatabase::prepare(
    std::string_view sql, ns::ErrorOut error, const char* operation)
{
    if (m_shouldCacheStatements) {
        if (SqlStatement* cached = idleCachedStatement(sql))
            return Prepared { cached, nullptr, true };
    }
    return prepareFresh(sql, error, operation);
}

std::optional<SqlDatabase::Prepared> SqlDatabase::prepareFresh(
    std::string_view sql, ns::ErrorOut error, const char* operation)
{
    sqlite3_stmt* statement = nullptr;
    int rc = SqlBusyRetry::prepare(m_db, sql, &statement, m_busyRetryTimeout);
    if (SqlBusyRetry::isBusy(rc))
        logBusy(operation, __LINE__);
    if (rc != SQLITE_OK) {
        // Preparing only reads the file, hence true. This report does not depend on m_logsErrors
        // and comes before that check.
        reportFileFailure(rc, true);
        if (m_logsErrors && !SqlBusyRetry::isBusy(rc)) {
            ns::logf("DB Error: %d \"%@\"", lastErrorCode(), lastErrorMessage());
            ns::logf("DB Query: %@", sql);
            ns::logf("DB Path: %@", sqlitePath());
        }
        ns::setError(error, lastError());
        sqlite3_finalize(statement);
        return std::nullopt;
    }
    auto fresh = std::make_shared<SqlStatement>(statement, std::string(sql));
    // The raw pointer is taken before the shared one moves away; both name the same statement, and
    // the Prepared keeps it alive.
    SqlStatement* handle = fresh.get();
    return Prepared { handle, std::move(fresh), false };
}

// The cached statement of the SQL, when one is there, open and not being
// read. The SQL text is compared, never only its address: a caller's
// buffer may hold other text by the next call.
inline SqlStatement* SqlDatabase::idleCachedStatement(std::string_view sql)
{
    // The last hit is tried before the map, which spares the lookup when one statement runs many
    // times in a row. The pointer leads into m_cachedStatements, so forgetLastCached() has to run
    // before that map changes.
    const Statements::value_type* entry = m_lastCached;
    if (!entry || entry->first != sql) {
        auto it = m_cachedStatements.find(sql);
        if (it == m_cachedStatements.end())
            return nullptr;
        entry = &*it;
    }
    SqlStatement* statement = entry->second.get();
    // A statement without a handle has been closed, and one in use is being read; either way the
    // caller prepares a fresh one.
    if (!statement || !statement->statement() || statement->inUse())
        return nullptr;
    m_lastCached = entry;
    return statement;
}

void SqlDatabase::cache(Prepared& prepared, std::string_view sql)
{
    setCachedStatement(prepared.fresh, sql);
    prepared.cached = true;
}

inline int SqlDatabase::bindArguments(
    const Prepared& prepared, const ArgumentList& array, const ns::Value* dict, bool inPlace) const
{
    sqlite3_stmt* statement = prepared.statement->statement();
    if (dict)
        return bindDictionary(statement, *dict, inPlace);
    int expected = prepared.statement->parameterCount();
    int bound = 0;
    while (bound < expected && bound < static_cast<int>(array.size())) {
        const ns::Value& value = array[bound];
        if (m_traceExecution) [[unlikely]]
            traceArgument(value);
        // SQLite numbers parameters from 1, the array from 0.
        bindObject(value, bound + 1, statement, inPlace);
        ++bound;
    }
    return bound;
}

int SqlDatabase::bindDictionary(sqlite3_stmt* statement, const ns::Value& dict, bool inPlace) const
{
    // Anything but a dictionary binds nothing, which fits only SQL without parameters.
    if (!dict.is_object())
        return 0;
    int bound = 0;
    for (const auto& [key, value] : dict.items()) {
        // The key id fills the parameter :id. SQL that uses :id twice still has one parameter, so
        // the count compared by the callers holds. A key the SQL does not mention is logged and
        // left out of the count.
        int index = sqlite3_bind_parameter_index(statement, (":" + key).c_str());
        if (index < 1) {
            ns::logf("Could not find index for %@", key);
            continue;
        }
        bindObject(value, index, statement, inPlace);
        ++bound;
    }
    return bound;
}

[[gnu::always_inline]] inline void SqlDatabase::bindObject(
    const ns::Value& value, int index, sqlite3_stmt* statement, bool inPlace) const
{
    // SQLITE_STATIC reads the caller's bytes at each step; SQLITE_TRANSIENT
    // has SQLite copy them now.
    auto lifetime = inPlace ? SQLITE_STATIC : SQLITE_TRANSIENT;
    // Text first, the common argument, with a plain test: a jump through a
    // table costs more when the branch predictor has forgotten it.
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        sqlite3_bind_text64(statement, index, text.data(), text.size(), lifetime, SQLITE_UTF8);
        return;
    }
    switch (value.type()) {
    case ns::Value::value_t::null: sqlite3_bind_null(statement, index); break;
    case ns::Value::value_t::binary: {
        // A null pointer would bind NULL instead of an empty blob, so a blob of no bytes gets a
        // valid address with length 0.
        static const std::uint8_t empty = 0;
        const auto& bytes = value.get_binary();
        sqlite3_bind_blob64(statement, index, bytes.empty() ? &empty : bytes.data(), bytes.size(), lifetime);
        break;
    }
    case ns::Value::value_t::boolean: sqlite3_bind_int(statement, index, value.get<bool>() ? 1 : 0); break;
    case ns::Value::value_t::number_unsigned:
        // SQLite integers are signed: a value above 9223372036854775807 keeps its bits and is
        // stored as a negative number.
        sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(value.get<std::uint64_t>()));
        break;
    case ns::Value::value_t::number_integer: sqlite3_bind_int64(statement, index, value.get<std::int64_t>()); break;
    case ns::Value::value_t::number_float: sqlite3_bind_double(statement, index, value.get<double>()); break;
    default: {
        // The description is made here and gone after the call: always copied.
        std::string text = ns::description(value);
        sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

// A statement whose arguments did not fit is finalized; a cached one leaves
// the cache with it.
void SqlDatabase::discard(const Prepared& prepared)
{
    if (prepared.cached) {
        auto it = m_cachedStatements.find(prepared.statement->query());
        if (it != m_cachedStatements.end() && it->second.get() == prepared.statement) {
            forgetLastCached();
            m_cachedStatements.erase(it);
        }
    }
    prepared.statement->close();
}

void SqlDatabase::logBusy(const char* operation, int line) const
{
    ns::logf("%s:%d Database busy (%@)", operation, line, sqlitePath());
    ns::log("Database busy");
}

SqlDatabase::ExtractedSQL SqlDatabase::extractSQL(std::string_view format, const std::vector<ns::FormatArg>& args)
{
    // Turns a printf-like format into SQL with ? parameters and a matching list of arguments. "a =
    // %@ and b = %d" with "x" and 5 gives "a = ? and b = ?" with the arguments "x" and 5.
    ExtractedSQL out;
    std::size_t next = 0;
    auto take = [&](char conversion, char size) {
        // A conversion with no argument left takes a null instead of reading past the list.
        ns::Value value = next < args.size() ? formatArgument(conversion, size, args[next]) : ns::Value();
        ++next;
        // A null object is written into the SQL as the word NULL and takes no parameter, so text
        // and argument list stay in step.
        if (conversion == '@' && value.is_null()) {
            out.sql += "NULL";
            return;
        }
        out.sql += '?';
        out.arguments.push_back(std::move(value));
    };
    // Looking ahead past the end gives '\0', which matches no conversion, so a format that ends in
    // "%l" needs no check of its own.
    auto at = [&](std::size_t i) { return i < format.size() ? format[i] : '\0'; };

    char previous = '\0';
    for (std::size_t i = 0; i < format.size(); ++i) {
        char current = format[i];
        if (previous == '%') {
            switch (current) {
            case '@': case 'c': case 's': case 'd': case 'D': case 'i': case 'u': case 'U': case 'f': case 'g':
                take(current, '\0');
                break;
            case 'h':
            case 'q':
                if (at(i + 1) == 'i' || at(i + 1) == 'u')
                    take(format[++i], current == 'h' ? 'h' : 'l');
                else
                    out.sql += current;
                break;
            case 'l':
                if (at(i + 1) == 'd' || at(i + 1) == 'u')
                    take(format[++i], 'l');
                else if (at(i + 1) == 'l' && (at(i + 2) == 'd' || at(i + 2) == 'u')) {
                    // For "%lld" the index moves from the first l to the d, and the loop goes on
                    // after it.
                    i += 2;
                    take(format[i], 'l');
                } else
                    out.sql += current;
                break;
            default:
                out.sql += current;
            }
        } else if (current != '%') {
            out.sql += current;
        }
        previous = current;
    }
    return out;
}

// ---- Transactions and savepoints --------------------------------------------------

// Runs a transaction statement and, when it succeeds, records whether a
// transaction is now open.
bool SqlDatabase::executeTransactionStatement(const char* sql, bool opensTransaction)
{
    bool ok = executeUpdate(sql);
    // A failed statement leaves the flag alone: a commit refused because the database is busy has
    // not ended the transaction.
    if (ok)
        m_inTransaction = opensTransaction;
    return ok;
}

// Exclusive takes the write lock at once, so a busy database shows here; the deferred form locks
// only when a later statement needs it.
bool SqlDatabase::beginTransaction() { return executeTransactionStatement("begin exclusive transaction", true); }

bool SqlDatabase::beginDeferredTransaction() { return executeTransactionStatement("begin deferred transaction", true); }

bool SqlDatabase::commit() { return executeTransactionStatement("commit transaction", false); }

bool SqlDatabase::rollback() { return executeTransactionStatement("rollback transaction", false); }

bool SqlDatabase::runSavePointStatement(std::string_view sql, std::string_view name, ns::ErrorOut error)
{
    if (updateCore(std::string(sql) + quotedIdentifier(name) + ";", nullptr, {}, nullptr))
        return true;
    // The update got no error slot, so the error is read from the connection right after the
    // failure.
    ns::setError(error, lastError());
    return false;
}

bool SqlDatabase::startSavePointWithName(std::string_view name, ns::ErrorOut error)
{
    return runSavePointStatement("savepoint ", name, error);
}

bool SqlDatabase::releaseSavePointWithName(std::string_view name, ns::ErrorOut error)
{
    return runSavePointStatement("release savepoint ", name, error);
}

bool SqlDatabase::rollbackToSavePointWithName(std::string_view name, ns::ErrorOut error)
{
    return runSavePointStatement("rollback transaction to savepoint ", name, error);
}

std::optional<ns::Error> SqlDatabase::inSavePoint(const std::function<void(bool& rollback)>& block)
{
    std::string name = ns::format("dbSavePoint%ld", savePointCounter++);
    ns::Error error;
    if (!startSavePointWithName(name, &error))
        return error;
    // The flag starts false, so the work of a block that never touches it is kept.
    bool shouldRollback = false;
    block(shouldRollback);
    bool ok = shouldRollback ? rollbackToSavePointWithName(name, &error) : releaseSavePointWithName(name, &error);
    // No value means that the closing statement worked, also after a rollback the block asked for.
    return ok ? std::nullopt : std::optional(error);
}

// ---- Statement cache ----------------------------------------------------------------

void SqlDatabase::setShouldCacheStatements(bool value)
{
    m_shouldCacheStatements = value;
    if (!value) {
        // Unlike clearCachedStatements(), this closes no statement itself: only the map's shares
        // go, so one that a result set also shares is not closed under its reader.
        forgetLastCached();
        m_cachedStatements.clear();
    }
}

void SqlDatabase::setCachedStatements(Statements statements)
{
    forgetLastCached();
    m_cachedStatements = std::move(statements);
}

void SqlDatabase::clearCachedStatements()
{
    forgetLastCached();
    // Statements are closed outright, including those a result set is still reading, because
    // close() needs them off the connection.
    for (auto& [query, statement] : m_cachedStatements)
        statement->close();
    m_cachedStatements.clear();
}

std::shared_ptr<SqlStatement> SqlDatabase::cachedStatementForQuery(std::string_view query) const
{
    auto it = m_cachedStatements.find(query);
    return it == m_cachedStatements.end() ? nullptr : it->second;
}

void SqlDatabase::setCachedStatement(std::shared_ptr<SqlStatement> statement, std::string_view query)
{
    forgetLastCached();
    // The statement's own text is set to the map key, since discard() looks the entry up by it.
    statement->setQuery(std::string(query));
    // An entry with the same SQL is replaced, as happens when a second one was prepared while the
    // first was being read. The map drops its share of the old one, and other owners keep theirs.
    m_cachedStatements.insert_or_assign(std::string(query), std::move(statement));
}

// ---- Open result sets -------------------------------------------------------------

void SqlDatabase::closeOpenResultSets()
{
    // The loop walks a copy because entries are erased from the set on the way.
    auto open = m_openResultSets;
    for (SqlResultSet* resultSet : open) {
        // Detached first, so that a result set which outlives this database keeps no pointer to
        // it.
        resultSet->setParentDB(nullptr);
        resultSet->close();
        m_openResultSets.erase(resultSet);
    }
}

// A result set has to report here before it is destroyed, or close() would follow a dangling
// pointer.
void SqlDatabase::resultSetDidClose(SqlResultSet* resultSet) { m_openResultSets.erase(resultSet); }

// ---- SQL functions --------------------------------------------------------------------

bool SqlDatabase::makeFunctionNamed(std::string_view name, int maximumArguments, Function block)
{
    if (!m_db)
        return false;
    // Each callable sits in its own allocation, so its address holds when the vector grows; SQLite
    // keeps that address.
    m_openFunctions.push_back(std::make_unique<Function>(std::move(block)));
    // SQLite reads maximumArguments as the exact number of arguments, with -1 for any number. The
    // function belongs to this connection and must be made again after a close and open.
    return sqlite3_create_function(m_db, std::string(name).c_str(), maximumArguments, SQLITE_UTF8,
                                   m_openFunctions.back().get(), trampoline, nullptr, nullptr)
        == SQLITE_OK;
}

// ---- Dates ------------------------------------------------------------------------------

std::shared_ptr<ns::DateFormatter> SqlDatabase::storeableDateFormat(std::string_view format)
{
    // A fixed zone and locale keep stored dates independent of the device's settings.
    return std::make_shared<ns::DateFormatter>(format, "GMT+0", "en_US");
}

std::optional<ns::Date> SqlDatabase::dateFromString(std::string_view text) const
{
    return m_dateFormat ? m_dateFormat->dateFromString(text) : std::nullopt;
}

std::string SqlDatabase::stringFromDate(const ns::Date& date) const
{
    return m_dateFormat ? m_dateFormat->stringFromDate(date) : std::string();
}

// ---- Convenience queries --------------------------------------------------------------

std::unique_ptr<SqlResultSet> SqlDatabase::firstRow(std::string_view sql, const ArgumentList& args)
{
    auto resultSet = queryCore(sql, args, nullptr);
    // A failed query and one without rows both give null; otherwise the result set already stands
    // on its first row.
    if (!resultSet || !resultSet->next())
        return nullptr;
    return resultSet;
}

bool SqlDatabase::tableExists(std::string_view tableName)
{
    // Lower-casing both sides lets "Users" find users. The sqlite_master table does not list
    // temporary tables.
    return firstRowWith("select [sql] from sqlite_master where [type] = 'table' and lower(name) = ?",
                        ns::Value(ns::lowercase(tableName)))
        != nullptr;
}

std::unique_ptr<SqlResultSet> SqlDatabase::getSchema()
{
    return executeQuery("SELECT type, name, tbl_name, rootpage, sql FROM (SELECT * FROM sqlite_master UNION ALL "
                        "SELECT * FROM sqlite_temp_master) WHERE type != 'meta' AND name NOT LIKE 'sqlite_%' "
                        "ORDER BY tbl_name, type DESC, name");
}

std::unique_ptr<SqlResultSet> SqlDatabase::getTableSchema(std::string_view tableName)
{
    // Gives one row per column, and none for an unknown table, so a column check on such a table
    // answers false.
    return executeQuery("PRAGMA table_info(" + quotedIdentifier(tableName) + ")");
}

bool SqlDatabase::columnExistsInTableWithName(std::string_view columnName, std::string_view tableName)
{
    std::string wanted = ns::lowercase(columnName);
    auto resultSet = getTableSchema(tableName);
    while (resultSet && resultSet->next()) {
        if (ns::lowercase(resultSet->stringForColumn("name").value_or("")) == wanted)
            return true;
    }
    return false;
}

bool SqlDatabase::columnExistsColumnName(std::string_view tableName, std::string_view columnName)
{
    return columnExistsInTableWithName(columnName, tableName);
}

std::uint32_t SqlDatabase::applicationID()
{
    auto resultSet = firstRow("pragma application_id", {});
    return resultSet ? static_cast<std::uint32_t>(resultSet->longLongIntForColumnIndex(0)) : 0;
}

void SqlDatabase::setApplicationID(std::uint32_t applicationID)
{
    if (auto resultSet = executeQuery(ns::format("PRAGMA application_id=%d", static_cast<int>(applicationID))))
        resultSet->next();
}

bool SqlDatabase::validateSQL(std::string_view sql, ns::ErrorOut error)
{
    if (!databaseExists())
        return false;
    sqlite3_stmt* statement = nullptr;
    // The SQL is compiled but never stepped, so it changes no data; unknown tables and columns
    // count as errors, because compiling looks them up in the schema.
    int rc = SqlBusyRetry::prepare(m_db, sql, &statement, m_busyRetryTimeout);
    if (SqlBusyRetry::isBusy(rc))
        logBusy("validateSQL", __LINE__);
    if (rc != SQLITE_OK)
        ns::setError(error, ns::Error::make(ns::Error::kCocoaDomain, lastErrorCode(), lastErrorMessage()));
    sqlite3_finalize(statement);
    return rc == SQLITE_OK;
}
