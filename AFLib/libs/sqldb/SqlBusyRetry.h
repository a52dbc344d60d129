#pragma once
// The retries of one operation on a busy or locked database. Another process
// holding a lock must never freeze the caller: tries are spaced by short
// sleeps and stop once the database's busy time-out has passed.

#include <chrono>
#include <optional>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class SqlBusyRetry {
public:
    // Seconds of real time; 0 or less gives no retry at all.
    explicit SqlBusyRetry(double timeout);

    // Sleeps before the next try; false once the time-out has passed. The
    // time-out runs from the first busy answer, so an operation that is
    // never busy does not read the clock.
    bool again();

    // SQLITE_BUSY or SQLITE_LOCKED; asked after every step, so inline.
    static constexpr bool isBusy(int code) { return code == kBusy || code == kLocked; }

    // Runs `attempt` (answering an SQLite code) until it answers neither
    // busy nor locked, or the time-out has passed; answers its last code.
    template <class Attempt>
    static int untilNotBusy(double timeout, Attempt&& attempt)
    {
        SqlBusyRetry retry(timeout);
        int rc;
        while (isBusy(rc = attempt()) && retry.again()) { }
        return rc;
    }
    // The retries of a step whose first try, made by the caller (steps run
    // once per row, so that try is a plain sqlite3_step), answered `code`,
    // busy or locked. A locked statement is reset before it is stepped again.
    static int stepAfterBusy(sqlite3_stmt* statement, int code, double timeout);
    static int prepare(sqlite3* db, std::string_view sql, sqlite3_stmt** statement, double timeout);

private:
    static constexpr int kBusy = 5;  // SQLITE_BUSY
    static constexpr int kLocked = 6;  // SQLITE_LOCKED
    // The lock is held by a real process, so this waits on the real clock,
    // not on the installed (possibly virtual) one.
    double m_timeout;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
};
