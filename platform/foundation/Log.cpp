/*
 * Delivers each message as one escaped line: log() hands it to the live captures under the sink's
 * lock, then writes it to stderr behind a prefix unless a diverting capture took it. A capture
 * adds its state to the sink when built and withdraws it when destroyed. Locks nest in one order,
 * the sink's first and a capture's second; the reading methods take only the capture's own, so
 * they cannot deadlock with a running log().
 */
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include <sys/syscall.h>
#include <unistd.h>

extern char* program_invocation_short_name;  // glibc

namespace ns {

struct LogCapture::State {
    explicit State(Mode mode)
        : mode(mode)
    {
    }
    const Mode mode;
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

namespace {

// One lock orders stderr writes and guards the list of live captures; a line
// is delivered to every capture while it is held, so a capture that is being
// destroyed never receives half a line.
struct Sink {
    std::mutex mutex;
    // Not owned: a capture's destructor takes its pointer out before its state is released.
    std::vector<LogCapture::State*> captures;
};

Sink& sink()
{
    static Sink* s = new Sink;  // never destroyed: threads may log during exit
    return *s;
}

std::string prefix()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local {};
    localtime_r(&secs, &local);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    // A long program name is cut to fit, which can drop the ids and the closing space.
    char head[160];
    std::snprintf(head, sizeof head, "%s.%03d %s[%d:%ld] ", when, static_cast<int>(millis),
                  program_invocation_short_name ? program_invocation_short_name : "brenmoor",
                  static_cast<int>(getpid()), static_cast<long>(syscall(SYS_gettid)));
    return head;
}

void writeAll(int fd, const std::string& text)
{
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;  // nowhere to report a failing log
        }
        // write() may take only part of the text; the loop goes on with the rest.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Text from outside (a server's reply) must not forge log lines or drive the
// terminal: control characters are written as escapes.
std::string escapeControls(std::string_view line)
{
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Unsigned, or a UTF-8 byte such as 0xc3 could be negative and count as below 0x20.
        auto c = static_cast<unsigned char>(line[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else if (c == 0xc2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) >= 0x80
                   && static_cast<unsigned char>(line[i + 1]) <= 0x9f) {
            char escaped[8];  // a C1 control in UTF-8
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(line[++i]));
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

void log(std::string_view raw)
{
    const std::string line = escapeControls(raw);
    Sink& s = sink();
    {
        std::lock_guard lock(s.mutex);
        bool diverted = false;
        for (LogCapture::State* c : s.captures) {
            std::lock_guard inner(c->mutex);
            c->lines.emplace_back(line);
            // No early exit: one diverting capture silences stderr, but the others still need the
            // line.
            diverted = diverted || c->mode == LogCapture::Mode::Divert;
        }
        if (diverted)
            return;
    }
    // Joined into one string so that prefix, text and newline go out together.
    std::string text = prefix();
    text.append(line);
    text += '\n';
    std::lock_guard lock(s.mutex);
    writeAll(STDERR_FILENO, text);
}

LogCapture::LogCapture(Mode mode)
    : m_state(std::make_shared<State>(mode))
{
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    s.captures.push_back(m_state.get());
}

LogCapture::~LogCapture()
{
    // Waits for a delivery in progress, after which no log() can reach this state.
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), m_state.get()), s.captures.end());
}

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lines;
}

bool LogCapture::contains(std::string_view fragment) const
{
    std::lock_guard lock(m_state->mutex);
    // Compared with the escaped text: a fragment holding a raw newline never matches, an empty one
    // matches as soon as one line exists.
    return std::any_of(m_state->lines.begin(), m_state->lines.end(),
                       [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}

void LogCapture::clear()
{
    std::lock_guard lock(m_state->mutex);
    m_state->lines.clear();
}

}  // namespace ns
