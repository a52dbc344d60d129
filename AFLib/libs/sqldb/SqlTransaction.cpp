/*
 * Ties a database transaction to one flag, set by the begin and dropped by whichever call ends it.
 */
#include "AFLib/libs/sqldb/SqlTransaction.h"

#include "AFLib/libs/sqldb/SqlDatabase.h"

SqlTransaction::SqlTransaction(SqlDatabase& db, Kind kind)
    : m_db(db)
    , m_active(kind == Kind::Deferred ? db.beginDeferredTransaction() : db.beginTransaction())
{
}

SqlTransaction::~SqlTransaction() { rollback(); }

bool SqlTransaction::commit()
{
    if (!m_active)
        return false;
    if (m_db.commit()) {
        m_active = false;
        return true;
    }
    rollback();
    return false;
}

bool SqlTransaction::rollback()
{
    if (!m_active)
        return false;
    // Cleared before the call, so the destructor does not roll back again.
    m_active = false;
    return m_db.rollback();
}
