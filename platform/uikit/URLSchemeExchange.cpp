#include "platform/uikit/URLSchemeExchange.h"

#include "platform/foundation/AppHome.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ui {

namespace fs = std::filesystem;

namespace {

// Opens the scheme's FIFO for writing; -1 when there is none or no program
// reads it.
int openForWriting(std::string_view scheme)
{
    if (!URLSchemeExchange::isValidScheme(scheme))
        return -1;
    fs::path path = URLSchemeExchange::directory() / std::string(scheme);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode))
        return -1;
    return ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
}

}  // namespace

URLSchemeExchange::~URLSchemeExchange() { stop(); }

fs::path URLSchemeExchange::directory() { return ns::AppHome::userPrivateDirectory("URLSchemes"); }

bool URLSchemeExchange::isValidScheme(std::string_view scheme)
{
    if (scheme.empty() || scheme.size() > 64 || !(scheme[0] >= 'a' && scheme[0] <= 'z'))
        return false;
    return std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

bool URLSchemeExchange::isServed(std::string_view scheme)
{
    int fd = openForWriting(scheme);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool URLSchemeExchange::deliver(std::string_view scheme, std::string_view url, std::string_view sender)
{
    std::string frame = std::string(sender) + "\n" + std::string(url) + '\0';
    if (url.find('\0') != std::string_view::npos || sender.find_first_of(std::string_view("\n\0", 2)) != std::string_view::npos
        || frame.size() > PIPE_BUF)
        return false;
    int fd = openForWriting(scheme);
    if (fd < 0)
        return false;
    // Up to PIPE_BUF bytes go in whole or not at all.
    ssize_t written = ::write(fd, frame.data(), frame.size());
    ::close(fd);
    return written == static_cast<ssize_t>(frame.size());
}

bool URLSchemeExchange::serve(const std::vector<std::string>& schemes, Receiver receiver)
{
    stop();
    m_receiver = std::move(receiver);
    fs::path folder = directory();
    for (const std::string& scheme : schemes) {
        if (!isValidScheme(scheme) || isServed(scheme)) {
            stop();
            return false;
        }
        fs::path path = folder / scheme;
        ::unlink(path.c_str());  // left by a program that ended
        if (::mkfifo(path.c_str(), 0600) != 0) {
            stop();
            return false;
        }
        // Read and write: the FIFO then never reports a hang-up between
        // senders.
        int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            ::unlink(path.c_str());
            stop();
            return false;
        }
        Served served { scheme, fd, 0, {} };
        served.watch = ns::RunLoop::main().addWatch(fd, ns::RunLoop::kReadable, [this, fd](unsigned) { readFrames(fd); });
        m_served.push_back(std::move(served));
    }
    return true;
}

void URLSchemeExchange::stop()
{
    fs::path folder = m_served.empty() ? fs::path() : directory();
    for (Served& served : m_served) {
        ns::RunLoop::main().removeWatch(served.watch);
        // Removes the FIFO only while it is still ours.
        struct stat mine {}, named {};
        fs::path path = folder / served.scheme;
        if (::fstat(served.fd, &mine) == 0 && ::lstat(path.c_str(), &named) == 0 && mine.st_ino == named.st_ino
            && mine.st_dev == named.st_dev)
            ::unlink(path.c_str());
        ::close(served.fd);
    }
    m_served.clear();
}

void URLSchemeExchange::readFrames(int fd)
{
    auto served = std::find_if(m_served.begin(), m_served.end(), [fd](const Served& s) { return s.fd == fd; });
    if (served == m_served.end())
        return;
    char buffer[PIPE_BUF];
    while (true) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0)
            break;
        served->pending.append(buffer, static_cast<std::size_t>(count));
    }
    std::vector<std::pair<std::string, std::string>> received;
    std::size_t end;
    while ((end = served->pending.find('\0')) != std::string::npos) {
        std::string frame = served->pending.substr(0, end);
        served->pending.erase(0, end + 1);
        std::size_t newline = frame.find('\n');
        if (newline != std::string::npos)
            received.emplace_back(frame.substr(newline + 1), frame.substr(0, newline));
    }
    // A frame never exceeds one pipe write: more without an end is no frame.
    if (served->pending.size() > PIPE_BUF)
        served->pending.clear();
    // The receiver may stop serving: work on copies.
    Receiver receiver = m_receiver;
    for (const auto& [url, sender] : received)
        if (receiver)
            receiver(url, sender);
}

}  // namespace ui
