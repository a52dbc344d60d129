#pragma once
// The retries of one operation on a busy or locked database. Another process
// holding a lock must never freeze the caller: tries are spaced by short
// sleeps and stop once the database's busy time-out has passed.

#include <chrono>
#include <optional>

class SqlBusyRetry {
public:
    // Seconds of real time; 0 or less gives no retry at all.
    explicit SqlBusyRetry(double timeout);

    // Sleeps before the next try; false once the time-out has passed. The
    // time-out runs from the first busy answer, so an operation that is
    // never busy does not read the clock.
    bool again();

    static bool isBusy(int code);  // SQLITE_BUSY or SQLITE_LOCKED

private:
    // The lock is held by a real process, so this waits on the real clock,
    // not on the installed (possibly virtual) one.
    double m_timeout;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
};
