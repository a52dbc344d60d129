#pragma once
// A cursor over the rows of one query. Columns are read by index (from 0) or
// by name, case-insensitively; an unknown name or an index out of range reads
// as NULL (zero, empty optional or the null value).
//
// The result set closes itself when next() runs past the last row, when it
// is destroyed and when its database closes.

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SqlDatabase;
class SqlStatement;
struct sqlite3_stmt;

class SqlResultSet {
public:
    static std::unique_ptr<SqlResultSet> resultSetWithStatement(std::shared_ptr<SqlStatement> statement,
                                                                SqlDatabase* parentDatabase);
    ~SqlResultSet();
    SqlResultSet(const SqlResultSet&) = delete;
    SqlResultSet& operator=(const SqlResultSet&) = delete;

    // Steps to the next row; false at the end (or on an error), which closes
    // the result set.
    bool next();
    bool hasAnotherRow() const;
    void close();
    int columnCount() const;

    int columnIndexForName(std::string_view name) const;  // -1 when unknown
    std::string columnNameForIndex(int index) const;
    const std::map<std::string, int>& columnNameToIndexMap() const;

    int intForColumnIndex(int index) const;
    int intForColumn(std::string_view name) const;
    long longForColumnIndex(int index) const;
    long longForColumn(std::string_view name) const;
    long long longLongIntForColumnIndex(int index) const;
    long long longLongIntForColumn(std::string_view name) const;
    unsigned long long unsignedLongLongIntForColumnIndex(int index) const;
    unsigned long long unsignedLongLongIntForColumn(std::string_view name) const;
    bool boolForColumnIndex(int index) const;
    bool boolForColumn(std::string_view name) const;
    double doubleForColumnIndex(int index) const;
    double doubleForColumn(std::string_view name) const;
    std::optional<std::string> stringForColumnIndex(int index) const;
    std::optional<std::string> stringForColumn(std::string_view name) const;
    // Through the database's date formatter when it has one, else the column
    // read as seconds since 1970.
    std::optional<ns::Date> dateForColumnIndex(int index) const;
    std::optional<ns::Date> dateForColumn(std::string_view name) const;
    std::optional<ns::Data> dataForColumnIndex(int index) const;
    std::optional<ns::Data> dataForColumn(std::string_view name) const;
    // SQLite's own bytes: valid until the next step, reset or close.
    std::optional<std::span<const std::uint8_t>> dataNoCopyForColumnIndex(int index) const;
    std::optional<std::span<const std::uint8_t>> dataNoCopyForColumn(std::string_view name) const;
    const char* UTF8StringForColumnIndex(int index) const;  // nullptr for NULL
    const char* UTF8StringForColumnName(std::string_view name) const;
    bool columnIndexIsNull(int index) const;
    bool columnIsNull(std::string_view name) const;
    // By the column's type: an integer, a real, data, text or the null value.
    ns::Value objectForColumnIndex(int index) const;
    ns::Value objectForColumnName(std::string_view name) const;
    ns::Value operator[](int index) const { return objectForColumnIndex(index); }
    ns::Value operator[](std::string_view name) const { return objectForColumnName(name); }

    // The row as a dictionary keyed by the columns' own names; the null value
    // (after a warning) when the row has no columns.
    ns::Value resultDictionary() const;
    // The older form, keyed by the lower-cased names.
    ns::Value resultDict() const;
    // Hands every non-NULL column's text to the setter under the column's name.
    void kvcMagic(const std::function<void(const std::string& key, const std::string& value)>& setValueForKey) const;

    const std::string& query() const { return m_query; }
    void setQuery(std::string query) { m_query = std::move(query); }
    const std::shared_ptr<SqlStatement>& statement() const { return m_statement; }
    void setParentDB(SqlDatabase* parent) { m_parentDB = parent; }

private:
    SqlResultSet(std::shared_ptr<SqlStatement> statement, SqlDatabase* parentDatabase);
    sqlite3_stmt* handle() const;
    bool hasColumn(int index) const;
    // The per-row readers, inlined into the public ones.
    int indexOf(std::string_view name) const;
    const char* textAt(int index) const;
    std::optional<std::string> stringAt(int index) const;
    // The searches past the name asked after the last one, kept out of the
    // per-row path.
    [[gnu::noinline]] int indexForNameMetOutOfTurn(std::string_view name) const;
    [[gnu::noinline]] int indexForNewName(std::string_view name) const;
    void logStepError(int code, bool known) const;

    SqlDatabase* m_parentDB { nullptr };  // not owned; cleared when either side closes
    std::shared_ptr<SqlStatement> m_statement;
    std::string m_query;
    mutable std::optional<std::map<std::string, int>> m_columnNameToIndexMap;
    // The names callers asked for, as they wrote them, and their columns.
    mutable std::vector<std::pair<std::string, int>> m_columnsByAskedName;
    mutable std::size_t m_nextAskedName { 0 };  // where the next name search starts
    // Known once the first row is read: from then on the statement cannot
    // be prepared again under the reader, so its columns stay the same.
    int m_rowColumnCount { -1 };
};
