#pragma once
// The read-ahead buffer of a TCP socket: bytes read from the wire beyond what
// the current read asked for. One heap block with a read and a write
// position: reads consume from the front by moving the read position, and
// the unread bytes move back to the start only when the tail lacks room for
// a write. It grows by the shortfall that remains after that, and never
// shrinks.

#include <cstddef>
#include <cstdint>
#include <vector>

class AsyncSocketPreBuffer {
public:
    explicit AsyncSocketPreBuffer(std::size_t capacity) : m_block(capacity) {}

    std::size_t availableBytes() const { return m_write - m_read; }
    const std::uint8_t* readBuffer() const { return m_block.data() + m_read; }
    // Both positions go back to the start once everything was read.
    void didRead(std::size_t count);

    std::size_t availableSpace() const { return m_block.size() - m_write; }
    std::uint8_t* writeBuffer() { return m_block.data() + m_write; }
    void didWrite(std::size_t count) { m_write += count; }
    void ensureCapacityForWrite(std::size_t count);

    void reset() { m_read = m_write = 0; }
    std::size_t capacity() const { return m_block.size(); }

private:
    std::vector<std::uint8_t> m_block;
    std::size_t m_read { 0 };
    std::size_t m_write { 0 };
};
