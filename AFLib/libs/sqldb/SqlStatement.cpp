/*
 * Finalizes, resets and describes one SQLite statement handle; closing nulls the handle, so the
 * destructor can follow an explicit close.
 */
#include "AFLib/libs/sqldb/SqlStatement.h"

#include "platform/foundation/Format.h"

#include <sqlite3.h>

#include <cstdio>

SqlStatement::SqlStatement(sqlite3_stmt* statement, std::string query)
    : m_statement(statement)
    , m_query(std::move(query))
    , m_parameterCount(sqlite3_bind_parameter_count(statement))
{
}

SqlStatement::~SqlStatement() { close(); }

int SqlStatement::close()
{
    // sqlite3_finalize accepts a null handle and answers SQLITE_OK, so closing twice does no harm.
    int rc = sqlite3_finalize(m_statement);
    m_statement = nullptr;
    return rc;
}

int SqlStatement::reset() { return m_statement ? sqlite3_reset(m_statement) : SQLITE_OK; }

std::string SqlStatement::description() const
{
    char base[64];
    std::snprintf(base, sizeof base, "<SqlStatement: %p>", static_cast<const void*>(this));
    return ns::format("%@ %ld hit(s) for query %@", base, m_useCount, m_query);
}
