#pragma once
// SIGINT and SIGTERM end the program at any point. They are blocked at once,
// before any thread starts (every thread inherits the mask), and read from a
// signal descriptor: while the program starts, a thread of its own waits on
// it and ends the program where it stands (a start may wait on a file or a
// server, and nothing it did needs saving: what it keeps is written whole or
// not at all); once the main loop runs, the loop reads it and ends the
// application the way its window's close button does.

#include <thread>

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // From the main loop's next turn on, a stop signal runs `stop` there.
    void handOverToMainLoop(void (*stop)());

private:
    void endTheStartWatch();

    int m_signals { -1 };
    int m_startDone { -1 };
    std::thread m_startWatch;
};
