/*
 * Spaces out the tries of a busy SQLite operation until its time-out ends. untilNotBusy()
 * alternates a try with again(), which sleeps or gives up.
 */
#include "AFLib/libs/sqldb/SqlBusyRetry.h"

#include "platform/foundation/Log.h"

#include <sqlite3.h>

#include <algorithm>
#include <thread>

namespace {
constexpr std::chrono::milliseconds kPause { 2 };
}

SqlBusyRetry::SqlBusyRetry(double timeout)
    : m_timeout(timeout)
{
}

bool SqlBusyRetry::again()
{
    auto now = std::chrono::steady_clock::now();
    // The deadline is set once, at the first busy answer. A negative time-out counts as 0.
    if (!m_deadline)
        m_deadline = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(std::max(m_timeout, 0.0)));
    auto left = *m_deadline - now;
    if (left <= left.zero())
        return false;
    // The last sleep is cut to the time left: a time-out of 5 ms sleeps about 2, 2 and 1 ms.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, kPause));
    return true;
}

// The header spells the two codes as plain numbers; this ties them to SQLite's own.
static_assert(
    SqlBusyRetry::isBusy(SQLITE_BUSY) && SqlBusyRetry::isBusy(SQLITE_LOCKED) && !SqlBusyRetry::isBusy(SQLITE_OK));

namespace {
// A locked statement is reset before it is stepped again.
int resetIfLocked(sqlite3_stmt* statement, int rc)
{
    if (rc == SQLITE_LOCKED) {
        if (int reset = sqlite3_reset(statement); reset != SQLITE_LOCKED)
            ns::logf("Unexpected result from sqlite3_reset (%d)", reset);
    }
    return rc;
}
}  // namespace

int SqlBusyRetry::stepAfterBusy(sqlite3_stmt* statement, int code, double timeout)
{
    bool first = true;
    return untilNotBusy(timeout, [&] {
        // The caller's answer stands in for the first try, so the loop sleeps before it steps
        // again.
        if (first) {
            first = false;
            return resetIfLocked(statement, code);
        }
        return resetIfLocked(statement, sqlite3_step(statement));
    });
}

int SqlBusyRetry::prepare(sqlite3* db, std::string_view sql, sqlite3_stmt** statement, double timeout)
{
    return untilNotBusy(timeout, [&] {
        // A failed try leaves no statement, so none is leaked between tries.
        return sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), statement, nullptr);
    });
}
