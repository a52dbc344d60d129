#pragma once
// A write stream over a socket that belongs to someone else: each write
// sends to the connected peer without blocking (one datagram on a datagram
// socket, as much as fits on a stream socket). Closing
// the stream never closes the socket; once closed, the stream no longer
// touches the descriptor, which may then be another file's.

#include "platform/net/OutputStream.h"

#include <mutex>

class SocketWriteStream final : public net::OutputStream {
public:
    explicit SocketWriteStream(int fd) : m_fd(fd) {}

    void close() override;
    // The bytes sent, or -1 (then streamError() says why:
    // no peer, no room, or a closed stream).
    long write(const std::uint8_t* bytes, std::size_t length) override;
    std::optional<ns::Error> streamError() const override;

private:
    mutable std::mutex m_mutex;
    int m_fd;
    std::optional<ns::Error> m_error;
};
