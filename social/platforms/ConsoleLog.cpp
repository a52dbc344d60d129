/*
 * Formats a message into one line and passes it to a process-wide sink or to standard output. Each
 * log guards its switch and prefix with its own mutex, while one mutex common to all logs guards
 * the sink and the output. Writing takes the two one after the other, never together.
 */
#include "social/platforms/ConsoleLog.h"

#include "platform/foundation/Format.h"
#include "social/platforms/DeviceDescription.h"

#include <unistd.h>

#include <cstdio>

namespace {

std::mutex& sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

ConsoleLog::Sink& installedSink()
{
    static ConsoleLog::Sink sink;
    return sink;
}

}  // namespace

bool ConsoleLog::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

void ConsoleLog::setOpen(bool open)
{
    std::lock_guard lock(m_mutex);
    m_open = open;
}

std::string ConsoleLog::prefix() const
{
    std::lock_guard lock(m_mutex);
    return m_prefix;
}

void ConsoleLog::setPrefix(std::string_view prefix)
{
    std::lock_guard lock(m_mutex);
    m_prefix = prefix;
}

void ConsoleLog::write(std::optional<std::string_view> message) const
{
    std::string prefix;
    {
        // The prefix is copied so that this lock is released before the line is formatted and
        // written.
        std::lock_guard lock(m_mutex);
        if (!m_open)
            return;
        prefix = m_prefix;
    }
    std::string line = ns::format("[%s(%5d)] - ", DeviceDescription::timeMSString(), int(gettid()));
    if (!message)
        line += "nil\n";
    else if (prefix.empty())
        line += ns::format("%s \n", *message);
    else
        line += ns::format("%s %s \n", prefix, *message);
    // One write per line, so lines of two threads do not interleave.
    std::lock_guard lock(sinkMutex());
    // The sink runs with the sink mutex held, so it must not call setSink or write to an open log:
    // std::mutex is not recursive.
    if (installedSink()) {
        installedSink()(line);
    } else {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
}

void ConsoleLog::setSink(Sink sink)
{
    std::lock_guard lock(sinkMutex());
    installedSink() = std::move(sink);
}
