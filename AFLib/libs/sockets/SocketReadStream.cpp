/*
 * Non-blocking reads from a borrowed descriptor, where -1 stands for closed; one mutex keeps
 * close() from falling between the check and the system call.
 */
#include "AFLib/libs/sockets/SocketReadStream.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

void SocketReadStream::close()
{
    std::lock_guard lock(m_mutex);
    m_fd = -1;
}

long SocketReadStream::read(std::uint8_t* buffer, std::size_t maxLength)
{
    std::lock_guard lock(m_mutex);
    ssize_t count = m_fd == -1 ? -1 : ::recv(m_fd, buffer, maxLength, MSG_DONTWAIT);
    if (count < 0) {
        // errno means nothing when recv was not called, so a closed stream reports EBADF.
        m_error = ns::Error(ns::Error::kPOSIXDomain, m_fd == -1 ? EBADF : errno);
        return -1;
    }
    return static_cast<long>(count);
}

bool SocketReadStream::hasBytesAvailable() const
{
    std::lock_guard lock(m_mutex);
    if (m_fd == -1)
        return false;
    pollfd watch { m_fd, POLLIN, 0 };
    return ::poll(&watch, 1, 0) == 1 && (watch.revents & POLLIN);
}

std::optional<ns::Error> SocketReadStream::streamError() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}
