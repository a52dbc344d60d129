/*
 * Provides two byte streams behind one interface: one over bytes in memory, one over a file. The
 * file stream opens itself on the first read and moves to one of two final states, at the end or
 * failed, each of which closes the descriptor and stops it from being opened again. Callers keep
 * reading until they get 0 or -1.
 */
#include "platform/net/InputStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace net {

namespace {

class DataInputStream final : public InputStream {
public:
    explicit DataInputStream(ns::Data data) : m_data(std::move(data)) {}

    long read(std::uint8_t* buffer, std::size_t maxLength) override
    {
        // m_offset never passes the size, so the subtraction cannot wrap. Ten bytes read four at a
        // time give 4, 4, 2 and then 0.
        std::size_t count = std::min(maxLength, m_data.size() - m_offset);
        if (count == 0)
            return 0;  // empty data has no storage to copy from
        std::memcpy(buffer, m_data.data() + m_offset, count);
        m_offset += count;
        return static_cast<long>(count);
    }
    bool hasBytesAvailable() const override { return m_offset < m_data.size(); }

private:
    ns::Data m_data;
    std::size_t m_offset { 0 };
};

// A file read from its start; a file that cannot be opened fails the read.
class FileInputStream final : public InputStream {
public:
    explicit FileInputStream(std::filesystem::path path) : m_path(std::move(path)) {}
    ~FileInputStream() override { close(); }

    void open() override
    {
        // Does nothing when the file is already open, so read can call it each time.
        if (m_fd < 0 && !m_atEnd && !m_error) {
            m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
            if (m_fd < 0)
                fail(errno);
        }
    }
    void close() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    long read(std::uint8_t* buffer, std::size_t maxLength) override
    {
        open();
        if (m_error)
            return -1;
        if (m_atEnd)
            return 0;
        ssize_t count;
        // A signal can interrupt the read before any byte arrives; that is no error, so it is
        // tried again.
        do {
            count = ::read(m_fd, buffer, maxLength);
        } while (count < 0 && errno == EINTR);
        if (count < 0) {
            fail(errno);
            return -1;
        }
        // A read of zero bytes also returns 0, so only a non-zero request proves the end.
        if (count == 0 && maxLength > 0) {
            m_atEnd = true;
            close();
        }
        return count;
    }
    // Stays true until a read has met the end, so even an empty file reports bytes at first.
    bool hasBytesAvailable() const override { return !m_atEnd && !m_error; }
    std::optional<ns::Error> streamError() const override { return m_error; }

private:
    // The code comes in by value, so the close below cannot change the errno being reported.
    void fail(int code)
    {
        ns::Value info = { { ns::Error::kFilePathKey, m_path.string() } };
        m_error = ns::Error(ns::Error::kPOSIXDomain, code, std::move(info));
        close();
    }

    std::filesystem::path m_path;
    int m_fd { -1 };
    bool m_atEnd { false };
    std::optional<ns::Error> m_error;
};

}  // namespace

std::shared_ptr<InputStream> InputStream::withData(ns::Data data)
{
    return std::make_shared<DataInputStream>(std::move(data));
}

std::shared_ptr<InputStream> InputStream::withFile(std::filesystem::path path)
{
    return std::make_shared<FileInputStream>(std::move(path));
}

}  // namespace net
