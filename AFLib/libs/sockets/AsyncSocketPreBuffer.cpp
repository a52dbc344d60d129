#include "AFLib/libs/sockets/AsyncSocketPreBuffer.h"

#include <algorithm>

void AsyncSocketPreBuffer::didRead(std::size_t count)
{
    m_read += std::min(count, availableBytes());
    if (m_read == m_write)
        reset();
}

void AsyncSocketPreBuffer::ensureCapacityForWrite(std::size_t count)
{
    std::size_t room = availableSpace();
    if (count > room)
        m_block.resize(m_block.size() + count - room);
}
