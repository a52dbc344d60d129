#pragma once
// A read stream over a socket that belongs to someone else: each read takes
// what waits without blocking (on a datagram socket one datagram, cut to the
// buffer; on a connected stream socket 0 means the peer closed).
// Closing the stream never closes the socket; once closed, the stream no
// longer touches the descriptor, which may then be another file's.

#include "platform/net/InputStream.h"

#include <mutex>

class SocketReadStream final : public net::InputStream {
public:
    explicit SocketReadStream(int fd) : m_fd(fd) {}

    void close() override;
    // The bytes read (0 for an empty datagram or the end), or -1: nothing waits
    // (EAGAIN), or the stream is closed (EBADF).
    long read(std::uint8_t* buffer, std::size_t maxLength) override;
    bool hasBytesAvailable() const override;
    std::optional<ns::Error> streamError() const override;

private:
    mutable std::mutex m_mutex;
    int m_fd;
    std::optional<ns::Error> m_error;
};
