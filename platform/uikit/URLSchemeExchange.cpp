/*
 * Passes URLs between programs through one Unix datagram socket per scheme. A publishing program
 * binds the scheme's socket file and lets its main run loop call receive when data arrives; an
 * opening program connects to the same file, sends one datagram and closes. Connecting doubles as
 * the test for a live program, because a file whose program has ended refuses the connection.
 * Scheme names are lowercased before they become table keys or file names, so lookups ignore case.
 */
#include "platform/uikit/URLSchemeExchange.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"

#include <cstring>
#include <map>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ui {

namespace {

struct Published {
    // The run-loop watch holds this same object, so assigning through the pointer redirects later
    // URLs without touching the socket.
    std::shared_ptr<URLSchemeExchange::Receiver> receiver;
    int fd { -1 };
    ns::RunLoop::WatchId watch { 0 };
    fs::path path;
};

std::map<std::string, Published>& published()
{
    static std::map<std::string, Published> table;
    return table;
}

// The scheme's socket; an empty path when the folder is not the user's own.
fs::path socketFor(const std::string& scheme)
{
    fs::path folder = ns::AppHome::userPrivateDirectory("URLSchemes");
    return folder.empty() ? folder : folder / (scheme + ".sock");
}

// Schemes are letters, digits, "+", "-" and "."; anything else names no
// socket, so no scheme reaches outside the folder.
bool validScheme(std::string_view scheme)
{
    // Expects a lowercased name: capitals fail the loop below.
    if (scheme.empty() || scheme.size() > 64)
        return false;
    for (char c : scheme)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
            return false;
    return true;
}

bool addressFor(const fs::path& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The strict limit leaves a terminating zero after the path: a 108-byte field takes at most
    // 107 characters. A longer path is refused, since a shortened one would name another file.
    if (path.empty() || path.native().size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    return true;
}

// A datagram socket connected to the scheme's program, or -1.
int connectTo(const fs::path& path)
{
    sockaddr_un address;
    if (!addressFor(path, address))
        return -1;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    // Connecting a datagram socket sends nothing, so the receiver never notices a mere probe.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void receive(int fd, const std::shared_ptr<URLSchemeExchange::Receiver>& receiver)
{
    std::string buffer(URLSchemeExchange::kMaxMessage + 1, '\0');
    for (;;) {
        // The socket is non-blocking: the loop takes one datagram per pass and ends once none is
        // waiting.
        ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got <= 0)
            return;
        // "<source application>\n<url>"
        std::string_view message(buffer.data(), static_cast<std::size_t>(got));
        // Splits at the first newline, so "a.b\nx:y" gives source "a.b" and URL "x:y".
        std::size_t newline = message.find('\n');
        if (newline == std::string_view::npos || !ns::isValidUtf8(message))
            continue;
        (*receiver)(std::string(message.substr(newline + 1)), std::string(message.substr(0, newline)));
    }
}

}  // namespace

bool URLSchemeExchange::publish(std::string_view scheme, Receiver receiver)
{
    std::string name = ns::asciiLowercase(std::string(scheme));
    if (!validScheme(name))
        return false;
    if (auto mine = published().find(name); mine != published().end()) {
        *mine->second.receiver = std::move(receiver);
        return true;
    }
    fs::path path = socketFor(name);
    sockaddr_un address;
    if (!addressFor(path, address))
        return false;
    // The probe has to come before the unlink below, which would otherwise cut a running program
    // off from its scheme.
    if (int live = connectTo(path); live >= 0) {
        ::close(live);
        return false;
    }
    ::unlink(path.c_str());  // left by a program that ended
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    ::chmod(path.c_str(), 0600);
    auto shared = std::make_shared<Receiver>(std::move(receiver));
    ns::RunLoop::WatchId watch =
        ns::RunLoop::main().addWatch(fd, ns::RunLoop::kReadable, [fd, shared](unsigned) { receive(fd, shared); });
    published()[name] = Published { shared, fd, watch, path };
    return true;
}

void URLSchemeExchange::withdraw(std::string_view scheme)
{
    auto it = published().find(ns::asciiLowercase(std::string(scheme)));
    if (it == published().end())
        return;
    // The watch goes before the descriptor closes, so the run loop never polls a number that has
    // been closed or reused.
    ns::RunLoop::main().removeWatch(it->second.watch);
    ::close(it->second.fd);
    ::unlink(it->second.path.c_str());
    published().erase(it);
}

bool URLSchemeExchange::isAnswered(std::string_view scheme)
{
    std::string name = ns::asciiLowercase(std::string(scheme));
    if (!validScheme(name))
        return false;
    int fd = connectTo(socketFor(name));
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool URLSchemeExchange::deliver(std::string_view scheme, const std::string& url, const std::string& sourceApplication)
{
    std::string name = ns::asciiLowercase(std::string(scheme));
    // The limit covers the whole message: a 20-byte source leaves 61419 of the 61440 bytes for the
    // URL. A newline in the source would shift the receiver's split.
    if (!validScheme(name) || url.size() + sourceApplication.size() + 1 > kMaxMessage
        || sourceApplication.find('\n') != std::string::npos)
        return false;
    int fd = connectTo(socketFor(name));
    if (fd < 0)
        return false;
    std::string message = sourceApplication + "\n" + url;
    // Non-blocking as well, so a full receive queue makes this fail instead of waiting.
    ssize_t sent = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    ::close(fd);
    return sent == static_cast<ssize_t>(message.size());
}

}  // namespace ui
