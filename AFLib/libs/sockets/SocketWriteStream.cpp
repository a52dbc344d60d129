/*
 * Non-blocking sends on a borrowed descriptor, with the check for closing and the send under one
 * mutex.
 */
#include "AFLib/libs/sockets/SocketWriteStream.h"

#include <sys/socket.h>

#include <cerrno>

void SocketWriteStream::close()
{
    std::lock_guard lock(m_mutex);
    m_fd = -1;
}

long SocketWriteStream::write(const std::uint8_t* bytes, std::size_t length)
{
    std::lock_guard lock(m_mutex);
    // MSG_NOSIGNAL turns a vanished stream peer into an EPIPE error instead of a SIGPIPE signal.
    ssize_t count = m_fd == -1 ? -1 : ::send(m_fd, bytes, length, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (count < 0) {
        m_error = ns::Error(ns::Error::kPOSIXDomain, m_fd == -1 ? EBADF : errno);
        return -1;
    }
    return static_cast<long>(count);
}

std::optional<ns::Error> SocketWriteStream::streamError() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}
