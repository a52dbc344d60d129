#pragma once
// The switchable diagnostic log of a client: off by default; when on, each
// message is written to standard output as one line
// "[HH:mm:ss.SSS(  tid)] - <prefix> <message> ". The push and sharing clients
// each keep one, with their own switch and prefix. Any thread.
//
// Callers never pass secrets (tokens, identifiers) unredacted.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class ConsoleLog {
public:
    bool isOpen() const;
    void setOpen(bool open);
    std::string prefix() const;
    void setPrefix(std::string_view prefix);

    // Writes the message (nullopt prints "nil") when the log is open.
    void write(std::optional<std::string_view> message) const;

    // Where lines go: standard output unless a test installs a sink.
    using Sink = std::function<void(std::string_view line)>;
    static void setSink(Sink sink);

private:
    mutable std::mutex m_mutex;
    bool m_open { false };
    std::string m_prefix;
};
