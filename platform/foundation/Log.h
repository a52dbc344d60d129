#pragma once
// The system log: one line per call, to stderr. Tests can capture lines.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

// Writes "2024-05-01 09:30:00.123 brenmoor[4242:4243] text" (local time,
// process name, process and thread ids) to stderr as one write. Control
// characters in the text are escaped ("\n", "\r", "\x1b", "\u0085"; tabs
// stay), so one call is always one line.
void log(std::string_view line);

// printf-style with the platform's "%@" (see Format.h).
template <typename... Args>
void logf(std::string_view fmt, const Args&... args);

// Captures log lines for the lifetime of the object (tests). While one is
// alive lines go to it instead of stderr. Thread-safe. Captures nest: every
// live capture receives every line (an inner one does not hide lines from an
// outer one), and stderr gets lines again once the last one is gone. A
// captured line is the text given to log(), escaped, without the stderr
// prefix. A capture that passes lines on leaves stderr its lines: a tool
// watches the log the application keeps writing.
class LogCapture {
public:
    enum class Mode { Divert, PassOn };

    explicit LogCapture(Mode mode = Mode::Divert);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(std::string_view fragment) const;
    void clear();

    struct State;  // shared with the log sink

private:
    std::shared_ptr<State> m_state;
};

}  // namespace ns

#include "platform/foundation/Format.h"

template <typename... Args>
void ns::logf(std::string_view fmt, const Args&... args) { ns::log(ns::format(fmt, args...)); }
