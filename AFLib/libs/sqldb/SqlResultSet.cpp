/*
 * Steps a prepared statement row by row and reads the current row's columns by index, by name or
 * as a whole. next() moves to a row and closes the set on anything else, which frees the statement
 * and cuts the tie to the database. Reads by name turn the name into an index through a small
 * cache of names already asked, backed by a lower-cased map of all columns. Reads by index pass
 * hasColumn first, so an unknown name, a bad index or a closed set gives NULL, zero or an empty
 * value.
 */
#include "AFLib/libs/sqldb/SqlResultSet.h"

#include "AFLib/libs/sqldb/SqlBusyRetry.h"
#include "AFLib/libs/sqldb/SqlDatabase.h"
#include "AFLib/libs/sqldb/SqlStatement.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>

namespace {
template <class Word>
Word wordAt(const char* bytes)
{
    Word word;
    // Copying the bytes avoids a misaligned read, since a name can start at any address.
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Column names are a few bytes long: two overlapping word loads compare
// them without a call to memcmp.
[[gnu::always_inline]] inline bool sameShortText(std::string_view a, std::string_view b)
{
    std::size_t size = a.size();
    if (size != b.size())
        return false;
    // Two loads cover the whole name, overlapping when it is shorter than 16. With 10 bytes they
    // read bytes 0 to 7 and 2 to 9; the size check keeps both loads inside the text.
    if (size >= 8 && size <= 16) {
        return wordAt<std::uint64_t>(a.data()) == wordAt<std::uint64_t>(b.data())
            && wordAt<std::uint64_t>(a.data() + size - 8) == wordAt<std::uint64_t>(b.data() + size - 8);
    }
    // The same with half the width: 5 bytes are read as 0 to 3 and 1 to 4. Shorter names, and
    // those over 16 bytes, take the plain comparison below.
    if (size >= 4 && size < 8) {
        return wordAt<std::uint32_t>(a.data()) == wordAt<std::uint32_t>(b.data())
            && wordAt<std::uint32_t>(a.data() + size - 4) == wordAt<std::uint32_t>(b.data() + size - 4);
    }
    return a == b;
}
}  // namespace

std::unique_ptr<SqlResultSet> SqlResultSet::resultSetWithStatement(std::shared_ptr<SqlStatement> statement,
                                                                   SqlDatabase* parentDatabase)
{
    return std::unique_ptr<SqlResultSet>(new SqlResultSet(std::move(statement), parentDatabase));
}

SqlResultSet::SqlResultSet(std::shared_ptr<SqlStatement> statement, SqlDatabase* parentDatabase)
    : m_parentDB(parentDatabase)
    , m_statement(std::move(statement))
{
}

SqlResultSet::~SqlResultSet() { close(); }

bool SqlResultSet::next()
{
    sqlite3_stmt* statement = handle();
    if (!statement || !m_parentDB)
        return false;
    int rc = sqlite3_step(statement);
    // stepAfterBusy gets the first busy code and the connection's timeout, and its answer replaces
    // rc. If that is still busy, the set is closed below like any other end.
    if (SqlBusyRetry::isBusy(rc)) [[unlikely]]
        rc = SqlBusyRetry::stepAfterBusy(statement, rc, m_parentDB->busyRetryTimeout());
    if (SqlBusyRetry::isBusy(rc)) {
        ns::logf("%s:%d Database busy (%@)", "next", __LINE__, m_parentDB->sqlitePath());
        ns::log("Database busy");
    } else if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        logStepError(rc, rc == SQLITE_ERROR || rc == SQLITE_MISUSE);
        m_parentDB->reportFileFailure(rc, sqlite3_stmt_readonly(statement) != 0);
    }
    if (rc != SQLITE_ROW) {
        // This comes after the logging and reporting, which need the statement and m_parentDB;
        // close() clears both. A further next() then returns false at the top.
        close();
        return false;
    }
    // Counted once, on the first row, so that the bounds check before each column read need not
    // ask SQLite again.
    if (m_rowColumnCount < 0)
        m_rowColumnCount = sqlite3_column_count(statement);
    return true;
}

void SqlResultSet::logStepError(int code, bool known) const
{
    // SQLite keeps the message for the connection's latest failed call, so it has to be fetched
    // before anything else uses the connection.
    const char* message = m_parentDB ? sqlite3_errmsg(m_parentDB->sqliteHandle()) : "";
    if (known)
        ns::logf("Error calling sqlite3_step (%d: %s) rs", code, message);
    else
        ns::logf("Unknown error calling sqlite3_step (%d: %s) rs", code, message);
}

bool SqlResultSet::hasAnotherRow() const
{
    // Looks at the connection's latest result code and does not step, so the current row stays
    // where it is.
    return m_parentDB && m_parentDB->sqliteHandle() && sqlite3_errcode(m_parentDB->sqliteHandle()) == SQLITE_ROW;
}

// May run more than once: next() calls it at the end of the rows and the destructor calls it
// again. Each part is skipped once its pointer is cleared, so the database is told of the closing
// a single time.
void SqlResultSet::close()
{
    m_rowColumnCount = -1;
    if (m_statement) {
        // The reset comes before the statement is marked free, so whoever uses it next does not
        // find it halfway through these rows.
        m_statement->reset();
        m_statement->setInUse(false);
        m_statement.reset();
    }
    if (m_parentDB) {
        m_parentDB->resultSetDidClose(this);
        m_parentDB = nullptr;
    }
}

sqlite3_stmt* SqlResultSet::handle() const { return m_statement ? m_statement->statement() : nullptr; }

int SqlResultSet::columnCount() const
{
    // A closed cached statement (its cache cleared under the reader) has
    // no columns left.
    if (m_rowColumnCount >= 0 && handle())
        return m_rowColumnCount;
    return sqlite3_column_count(handle());
}

// Reading outside the columns would set an error on the connection; such a
// read answers NULL instead.
bool SqlResultSet::hasColumn(int index) const { return index >= 0 && index < columnCount(); }

const std::map<std::string, int>& SqlResultSet::columnNameToIndexMap() const
{
    // Built on first use and kept. When two columns share a name apart from case, the later index
    // overwrites the earlier one: for "id" and "ID" at 0 and 2, the key "id" gives 2.
    if (!m_columnNameToIndexMap) {
        m_columnNameToIndexMap.emplace();
        for (int i = 0; i < columnCount(); ++i)
            (*m_columnNameToIndexMap)[ns::lowercase(columnNameForIndex(i))] = i;
    }
    return *m_columnNameToIndexMap;
}

int SqlResultSet::columnIndexForName(std::string_view name) const { return indexOf(name); }

[[gnu::always_inline]] inline int SqlResultSet::indexOf(std::string_view name) const
{
    // Rows are read by the same few names over and over: a name met before
    // answers without lower-casing it and searching the map again. Each row
    // asks them in the same order, so the name after the one met last is
    // tried alone first.
    std::size_t at = m_nextAskedName;
    if (at < m_columnsByAskedName.size()) {
        const auto& [asked, index] = m_columnsByAskedName[at];
        if (sameShortText(asked, name)) {
            // The position wraps to follow the next row. With id, name and size remembered, a
            // match on size at 2 sets it back to 0, where id is expected.
            m_nextAskedName = at + 1 == m_columnsByAskedName.size() ? 0 : at + 1;
            return index;
        }
    }
    return indexForNameMetOutOfTurn(name);
}

int SqlResultSet::indexForNameMetOutOfTurn(std::string_view name) const
{
    std::size_t count = m_columnsByAskedName.size();
    for (std::size_t at = 0; at < count; ++at) {
        const auto& [asked, index] = m_columnsByAskedName[at];
        if (sameShortText(asked, name)) {
            // Finding the name here also moves the expected position behind it, so a reader that
            // skipped a column is back in step with its next name.
            m_nextAskedName = at + 1 == count ? 0 : at + 1;
            return index;
        }
    }
    return indexForNewName(name);
}

int SqlResultSet::indexForNewName(std::string_view name) const
{
    std::string key = ns::lowercase(name);
    const auto& map = columnNameToIndexMap();
    auto it = map.find(key);
    if (it == map.end()) {
        // A miss is not remembered, so each further request for it searches and logs again. The -1
        // fails hasColumn, and the read answers as for NULL.
        ns::logf("Warning: I could not find the column named '%@'.", key);
        return -1;
    }
    // The name is stored as the caller spelled it, because later lookups compare exact bytes; "Id"
    // and "id" become two entries with one index.
    m_columnsByAskedName.emplace_back(std::string(name), it->second);
    return it->second;
}

std::string SqlResultSet::columnNameForIndex(int index) const
{
    // SQLite may give no name, for instance when memory runs out, and a std::string must not be
    // built from a null pointer.
    const char* name = hasColumn(index) ? sqlite3_column_name(handle(), index) : nullptr;
    return name ? name : "";
}

int SqlResultSet::intForColumnIndex(int index) const
{
    // SQLite converts other types, and NULL reads as 0. Integers wider than 32 bits lose their
    // upper part, so 4294967297 reads as 1; longLongIntForColumnIndex keeps the whole value.
    return hasColumn(index) ? sqlite3_column_int(handle(), index) : 0;
}

long long SqlResultSet::longLongIntForColumnIndex(int index) const
{
    return hasColumn(index) ? sqlite3_column_int64(handle(), index) : 0;
}

long SqlResultSet::longForColumnIndex(int index) const { return static_cast<long>(longLongIntForColumnIndex(index)); }

unsigned long long SqlResultSet::unsignedLongLongIntForColumnIndex(int index) const
{
    // The 64 bits are kept and only read differently: a stored -1 comes back as
    // 18446744073709551615.
    return static_cast<unsigned long long>(longLongIntForColumnIndex(index));
}

bool SqlResultSet::boolForColumnIndex(int index) const { return intForColumnIndex(index) != 0; }

double SqlResultSet::doubleForColumnIndex(int index) const
{
    return hasColumn(index) ? sqlite3_column_double(handle(), index) : 0.0;
}

bool SqlResultSet::columnIndexIsNull(int index) const
{
    // Counting a missing column as NULL lets the date and data readers rely on this one check.
    return !hasColumn(index) || sqlite3_column_type(handle(), index) == SQLITE_NULL;
}

// SQLite answers no text for a NULL column, so its type need not be asked
// first (each such call takes the connection's lock).
inline const char* SqlResultSet::textAt(int index) const
{
    if (!hasColumn(index))
        return nullptr;
    return reinterpret_cast<const char*>(sqlite3_column_text(handle(), index));
}

// The text belongs to SQLite: it is gone after the next step or close(), and converting the same
// column to another type may also move it. stringForColumnIndex gives a copy to keep.
const char* SqlResultSet::UTF8StringForColumnIndex(int index) const { return textAt(index); }

// The text and its length are asked of one statement handle, read once.
inline std::optional<std::string> SqlResultSet::stringAt(int index) const
{
    if (!hasColumn(index))
        return std::nullopt;
    sqlite3_stmt* statement = handle();
    // Text comes before its length, so that the length is that of the UTF-8 form. Using the length
    // also keeps text that has a zero byte inside whole.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    if (!text)
        return std::nullopt;
    // Built in place: a string made first and then moved in costs a second copy.
    return std::optional<std::string>(
        std::in_place, text, static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
}

std::optional<std::string> SqlResultSet::stringForColumnIndex(int index) const { return stringAt(index); }

std::optional<ns::Date> SqlResultSet::dateForColumnIndex(int index) const
{
    if (columnIndexIsNull(index))
        return std::nullopt;
    // With a formatter set on the database the column is read as text and parsed; otherwise it is
    // taken as a number.
    if (m_parentDB && m_parentDB->hasDateFormatter())
        return m_parentDB->dateFromString(stringForColumnIndex(index).value_or(""));
    return ns::Date(doubleForColumnIndex(index));
}

std::optional<std::span<const std::uint8_t>> SqlResultSet::dataNoCopyForColumnIndex(int index) const
{
    if (columnIndexIsNull(index))
        return std::nullopt;
    // The blob first, then its length: asking in this order keeps SQLite from
    // converting the value between the two calls.
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(handle(), index));
    auto size = static_cast<std::size_t>(sqlite3_column_bytes(handle(), index));
    // SQLite gives a null pointer for a blob of zero length, so that becomes an empty span,
    // distinct from the nullopt of a NULL column. The bytes are SQLite's own and last only until
    // the next step or close().
    return std::span<const std::uint8_t>(bytes, bytes ? size : 0);
}

std::optional<ns::Data> SqlResultSet::dataForColumnIndex(int index) const
{
    auto bytes = dataNoCopyForColumnIndex(index);
    if (!bytes)
        return std::nullopt;
    // Copied out, so unlike the span it outlives the row.
    return ns::Data(bytes->begin(), bytes->end());
}

ns::Value SqlResultSet::objectForColumnIndex(int index) const
{
    if (!hasColumn(index))
        return nullptr;
    // The stored type is asked before any value is read, since a converting read can leave it
    // undefined.
    switch (sqlite3_column_type(handle(), index)) {
    case SQLITE_INTEGER:
        return longLongIntForColumnIndex(index);
    case SQLITE_FLOAT:
        return doubleForColumnIndex(index);
    case SQLITE_BLOB:
        // The dereference holds because a column of type SQLITE_BLOB is never NULL, so
        // dataForColumnIndex has a value even for an empty blob.
        return ns::makeData(*dataForColumnIndex(index));
    default: {
        auto text = stringForColumnIndex(index);
        return text ? ns::Value(*text) : ns::Value();
    }
    }
}

int SqlResultSet::intForColumn(std::string_view name) const { return intForColumnIndex(indexOf(name)); }
long SqlResultSet::longForColumn(std::string_view name) const { return longForColumnIndex(indexOf(name)); }
long long SqlResultSet::longLongIntForColumn(std::string_view name) const
{
    return longLongIntForColumnIndex(indexOf(name));
}
unsigned long long SqlResultSet::unsignedLongLongIntForColumn(std::string_view name) const
{
    return unsignedLongLongIntForColumnIndex(indexOf(name));
}
bool SqlResultSet::boolForColumn(std::string_view name) const { return boolForColumnIndex(indexOf(name)); }
double SqlResultSet::doubleForColumn(std::string_view name) const { return doubleForColumnIndex(indexOf(name)); }
std::optional<std::string> SqlResultSet::stringForColumn(std::string_view name) const
{
    return stringAt(indexOf(name));
}
std::optional<ns::Date> SqlResultSet::dateForColumn(std::string_view name) const
{
    return dateForColumnIndex(indexOf(name));
}
std::optional<ns::Data> SqlResultSet::dataForColumn(std::string_view name) const
{
    return dataForColumnIndex(indexOf(name));
}
std::optional<std::span<const std::uint8_t>> SqlResultSet::dataNoCopyForColumn(std::string_view name) const
{
    return dataNoCopyForColumnIndex(indexOf(name));
}
const char* SqlResultSet::UTF8StringForColumnName(std::string_view name) const
{
    return UTF8StringForColumnIndex(indexOf(name));
}
bool SqlResultSet::columnIsNull(std::string_view name) const { return columnIndexIsNull(indexOf(name)); }
ns::Value SqlResultSet::objectForColumnName(std::string_view name) const { return objectForColumnIndex(indexOf(name)); }

ns::Value SqlResultSet::resultDictionary() const
{
    // The count is zero unless the latest step gave a row, so this also catches a call before
    // next() or after the last row.
    if (sqlite3_data_count(handle()) == 0) {
        ns::log("Warning: There seem to be no columns in this set.");
        return nullptr;
    }
    ns::Value row = ns::Value::object();
    for (int i = 0; i < columnCount(); ++i)
        row[columnNameForIndex(i)] = objectForColumnIndex(i);
    return row;
}

ns::Value SqlResultSet::resultDict() const
{
    if (sqlite3_data_count(handle()) == 0) {
        ns::log("Warning: There seem to be no columns in this set.");
        return nullptr;
    }
    ns::Value row = ns::Value::object();
    // Keys come from the map and are in lower case, whereas resultDictionary keeps the names as
    // SQLite reports them: a column "UserId" is found here under "userid".
    for (const auto& [name, index] : columnNameToIndexMap())
        row[name] = objectForColumnIndex(index);
    return row;
}

void SqlResultSet::kvcMagic(const std::function<void(const std::string& key, const std::string& value)>& setValueForKey) const
{
    for (int i = 0; i < columnCount(); ++i) {
        // NULL columns are skipped, so the receiver's old value for that key stays. Other types
        // arrive as text, the integer 42 as "42".
        if (auto text = stringForColumnIndex(i))
            setValueForKey(columnNameForIndex(i), *text);
    }
}
