/*
 * Implements the two built-in sinks, one growing a buffer in memory and one writing through a
 * stdio file, and the handler that tells a waiting writer about free space. Each sink guards its
 * state with its own mutex, so calls from several threads take turns. The memory sink shares its
 * buffer with readers and replaces it when it must change under them. The file sink has to be
 * opened before writing and keeps its last error for streamError().
 */
#include "platform/net/OutputStream.h"

#include "platform/foundation/Value.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace net {

namespace {

class MemoryOutputStream final : public OutputStream {
public:
    long write(const std::uint8_t* bytes, std::size_t length) override
    {
        std::lock_guard lock(m_mutex);
        // Bytes handed out are never changed under their holder: a share
        // still held elsewhere gets a copy of its own here. (The fence
        // orders the write after the last use by a holder that has just
        // let go.)
        if (m_data.use_count() > 1)
            m_data = std::make_shared<ns::Data>(*m_data);
        else
            std::atomic_thread_fence(std::memory_order_acquire);
        // If a holder took 10 bytes and 5 more arrive, this stream now has a buffer of 15 while
        // the holder still sees 10.
        m_data->insert(m_data->end(), bytes, bytes + length);
        return static_cast<long>(length);
    }
    std::optional<ns::Data> dataWrittenToMemory() const override
    {
        std::lock_guard lock(m_mutex);
        return *m_data;
    }
    std::shared_ptr<ns::Data> sharedDataWrittenToMemory() override
    {
        std::lock_guard lock(m_mutex);
        // Shares are handed out under the same lock as write(), so a count of 1 seen there cannot
        // grow while bytes are being added.
        return m_data;
    }
    bool discardContents() override
    {
        std::lock_guard lock(m_mutex);
        // A new buffer rather than clearing the old one, which a holder may still be reading.
        m_data = std::make_shared<ns::Data>();
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<ns::Data> m_data { std::make_shared<ns::Data>() };
};

class FileOutputStream final : public OutputStream {
public:
    FileOutputStream(std::filesystem::path path, bool append) : m_path(std::move(path)), m_append(append) {}
    ~FileOutputStream() override { close(); }

    void open() override
    {
        std::lock_guard lock(m_mutex);
        openLocked();
    }
    void close() override
    {
        std::lock_guard lock(m_mutex);
        if (m_file)
            std::fclose(m_file);
        m_file = nullptr;
    }
    long write(const std::uint8_t* bytes, std::size_t length) override
    {
        std::lock_guard lock(m_mutex);
        if (!m_file) {
            // An earlier error, such as a failed open, is kept because it says more than EBADF,
            // which stands for a stream never opened or already closed.
            if (!m_error)
                fail(EBADF);
            return -1;
        }
        std::size_t written = std::fwrite(bytes, 1, length, m_file);
        // A short write fails as a whole: the offset stays put, though some of the bytes may have
        // been taken.
        if (written < length) {
            fail(errno ? errno : EIO);
            return -1;
        }
        // Counts bytes accepted by stdio, which may still be in its buffer and not yet in the
        // file.
        m_offset += static_cast<long long>(written);
        return static_cast<long>(written);
    }
    std::optional<ns::Error> streamError() const override
    {
        std::lock_guard lock(m_mutex);
        return m_error;
    }
    std::optional<long long> fileCurrentOffset() const override
    {
        std::lock_guard lock(m_mutex);
        return m_offset;
    }
    bool discardContents() override
    {
        std::lock_guard lock(m_mutex);
        openLocked();
        if (!m_file)
            return false;
        // Flushing comes first, or bytes still buffered would reach the file after it was cut to
        // zero.
        if (std::fflush(m_file) != 0 || ::ftruncate(::fileno(m_file), 0) != 0) {
            fail(errno ? errno : EIO);
            return false;
        }
        std::rewind(m_file);
        m_offset = 0;
        return true;
    }

private:
    void openLocked()
    {
        // Does nothing on an open file, so discardContents() can call it without knowing the
        // state. A recorded error also blocks opening for good, as nothing clears it. The caller
        // must hold m_mutex.
        if (m_file || m_error)
            return;
        m_file = std::fopen(m_path.c_str(), m_append ? "ab" : "wb");
        if (!m_file)
            fail(errno);
        else if (m_append)
            m_offset = std::ftell(m_file);
    }
    void fail(int code)
    {
        m_error = ns::Error(ns::Error::kPOSIXDomain, code, { { ns::Error::kFilePathKey, m_path.string() } });
    }

    std::filesystem::path m_path;
    bool m_append { false };
    mutable std::mutex m_mutex;
    std::FILE* m_file { nullptr };
    long long m_offset { 0 };
    std::optional<ns::Error> m_error;
};

}  // namespace

std::shared_ptr<OutputStream> OutputStream::toMemory()
{
    return std::make_shared<MemoryOutputStream>();
}

std::shared_ptr<OutputStream> OutputStream::toFile(std::filesystem::path path, bool append)
{
    return std::make_shared<FileOutputStream>(std::move(path), append);
}

std::shared_ptr<ns::Data> OutputStream::sharedDataWrittenToMemory()
{
    std::optional<ns::Data> data = dataWrittenToMemory();
    // The result is a fresh copy with a single owner, so the caller may take the bytes over.
    return data ? std::make_shared<ns::Data>(std::move(*data)) : nullptr;
}

void OutputStream::setSpaceAvailableHandler(std::function<void()> handler) { m_spaceAvailable.set(std::move(handler)); }

void OutputStream::notifySpaceAvailable()
{
    // Called through a local copy, so a handler that replaces itself does not destroy the function
    // being run.
    std::function<void()> handler = m_spaceAvailable.get();
    if (handler)
        handler();
}

}  // namespace net
