/*
 * Consumes bytes and makes room in the read-ahead block, keeping the read position at or below the
 * write position.
 */
#include "AFLib/libs/sockets/AsyncSocketPreBuffer.h"

#include <algorithm>
#include <cstring>

void AsyncSocketPreBuffer::didRead(std::size_t count)
{
    m_read += std::min(count, availableBytes());
    if (m_read == m_write)
        reset();
}

void AsyncSocketPreBuffer::ensureCapacityForWrite(std::size_t count)
{
    if (count <= availableSpace())
        return;
    if (m_read > 0) {
        std::size_t unread = availableBytes();
        std::memmove(m_block.data(), m_block.data() + m_read, unread);
        m_read = 0;
        m_write = unread;
    }
    // With 10 unread bytes in a 16-byte block, a write of 20 resizes it to 30.
    if (count > availableSpace())
        m_block.resize(m_write + count);
}
