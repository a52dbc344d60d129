#pragma once
// A read stream over a datagram socket that belongs to someone else: each
// read takes one waiting datagram (cut to the buffer) without blocking.
// Closing the stream never closes the socket; once closed, the stream no
// longer touches the descriptor, which may then be another file's.

#include "platform/net/InputStream.h"

#include <mutex>

class SocketReadStream final : public net::InputStream {
public:
    explicit SocketReadStream(int fd) : m_fd(fd) {}

    void close() override;
    // The datagram's length (0 for an empty one), or -1: nothing waits
    // (EAGAIN), or the stream is closed (EBADF).
    long read(std::uint8_t* buffer, std::size_t maxLength) override;
    bool hasBytesAvailable() const override;
    std::optional<ns::Error> streamError() const override;

private:
    mutable std::mutex m_mutex;
    int m_fd;
    std::optional<ns::Error> m_error;
};
