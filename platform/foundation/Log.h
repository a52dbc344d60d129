#pragma once
// The system log: one line per call, to stderr. Tests can capture lines.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

void log(std::string_view line);

// printf-style with the platform's "%@" (see Format.h).
template <typename... Args>
void logf(std::string_view fmt, const Args&... args);

// Captures log lines for the lifetime of the object (tests). While one is
// alive lines go to it instead of stderr. Thread-safe.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(std::string_view fragment) const;
    void clear();
};

}  // namespace ns

#include "platform/foundation/Format.h"

template <typename... Args>
void ns::logf(std::string_view fmt, const Args&... args) { ns::log(ns::format(fmt, args...)); }
