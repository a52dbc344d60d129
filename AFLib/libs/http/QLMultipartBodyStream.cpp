/*
 * Presents a list of body parts as one continuous stream. Parts are appended first, open() marks
 * the outer boundaries and goes to the first part, and read() then drains the parts in order,
 * keeping its place in m_currentPart and m_nextPart between calls. The first part error is stored
 * and ends the stream for later reads.
 */
#include "AFLib/libs/http/QLMultipartBodyStream.h"

#include <algorithm>
#include <chrono>
#include <thread>

QLMultipartBodyStream::QLMultipartBodyStream(net::TextEncoding::Code stringEncoding)
    : m_stringEncoding(stringEncoding)
{
}

std::shared_ptr<QLMultipartBodyStream> QLMultipartBodyStream::copy() const
{
    auto copied = std::make_shared<QLMultipartBodyStream>(m_stringEncoding);
    for (const auto& part : m_parts)
        copied->appendHTTPBodyPart(part->copy());
    copied->setInitialAndFinalBoundaries();
    return copied;
}

void QLMultipartBodyStream::appendHTTPBodyPart(std::unique_ptr<QLHTTPBodyPart> part)
{
    m_parts.push_back(std::move(part));
}

void QLMultipartBodyStream::setInitialAndFinalBoundaries()
{
    if (m_parts.empty())
        return;
    // Old marks are cleared first because the list may have grown since the last call, which would
    // leave a final boundary in the middle of the body. A lone part ends up with both marks.
    for (const auto& part : m_parts) {
        part->setHasInitialBoundary(false);
        part->setHasFinalBoundary(false);
    }
    m_parts.front()->setHasInitialBoundary(true);
    m_parts.back()->setHasFinalBoundary(true);
}

std::uint64_t QLMultipartBodyStream::contentLength() const
{
    std::uint64_t length = 0;
    for (const auto& part : m_parts)
        length += part->contentLength();
    return length;
}

void QLMultipartBodyStream::open()
{
    // A second call while open must not move the read position back to the first part.
    if (m_status == Open)
        return;
    m_status = Open;
    setInitialAndFinalBoundaries();
    m_nextPart = 0;
    m_currentPart = nullptr;
}

void QLMultipartBodyStream::close() { m_status = Closed; }

long QLMultipartBodyStream::read(std::uint8_t* buffer, std::size_t maxLength)
{
    if (m_status == Closed)
        return 0;
    if (m_streamError)
        return -1;
    const std::size_t limit = std::min(maxLength, m_numberOfBytesInPacket);
    std::size_t total = 0;
    // Every pass either yields bytes or moves on to a later phase or part.
    while (total < limit) {
        // True on the first pass, when no part is chosen yet, and whenever the current part has
        // run dry; a part with no bytes is passed over the same way.
        if (!m_currentPart || !m_currentPart->hasBytesAvailable()) {
            if (m_nextPart >= m_parts.size())
                break;
            m_currentPart = m_parts[m_nextPart++].get();
            continue;
        }
        long count = m_currentPart->read(buffer + total, maxLength - total);
        if (count < 0) {
            m_streamError = m_currentPart->streamError().value_or(ns::Error(ns::Error::kPOSIXDomain, EIO));
            // Bytes already copied are handed over before the failure shows: if 40 bytes were read
            // and the next part fails, this call returns 40 and the next one, finding
            // m_streamError set, returns -1.
            return total > 0 ? static_cast<long>(total) : -1;
        }
        total += static_cast<std::size_t>(count);
        if (m_delay > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(m_delay));
    }
    return static_cast<long>(total);
}
