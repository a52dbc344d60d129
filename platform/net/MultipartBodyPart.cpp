/*
 * Turns one part of a multipart body into bytes in four phases: opening boundary, headers, body,
 * closing boundary. read() fills the buffer through readData() for the texts and through the input
 * stream for the body, and transitionToNextPhase() moves on, opening and closing that stream.
 * Phase and text offset persist between calls, so a small buffer only means more reads. The
 * boundary flags must be settled before contentLength() or read(), since both build their texts
 * from them.
 */
#include "platform/net/MultipartBodyPart.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Value.h"

#include <algorithm>
#include <cstring>

namespace net {

namespace {

constexpr const char* kCRLF = "\r\n";


}  // namespace

MultipartBodyPart::MultipartBodyPart(TextEncoding::Code stringEncoding, std::string boundary, HTTPHeaderFields headers,
                                     Body body, std::uint64_t bodyContentLength)
    : m_stringEncoding(stringEncoding)
    , m_boundary(std::move(boundary))
    , m_headers(std::move(headers))
    , m_body(std::move(body))
    , m_bodyContentLength(bodyContentLength)
{
}

std::unique_ptr<MultipartBodyPart> MultipartBodyPart::copy() const
{
    // Only the constructor's values go across, not the boundary flags or the reading progress. A
    // body given as an InputStream is the same stream in both parts, as only its pointer is
    // copied.
    return std::make_unique<MultipartBodyPart>(m_stringEncoding, m_boundary, m_headers, m_body, m_bodyContentLength);
}

// ---- texts --------------------------------------------------------------------------

std::string MultipartBodyPart::encoded(const std::string& text) const
{
    // Text the encoding cannot hold goes as UTF-8 rather than not at all.
    return TextEncoding::encode(text, m_stringEncoding).value_or(text);
}

std::string MultipartBodyPart::openingBoundary() const
{
    // With boundary B the initial form is 5 bytes and the other 7: its leading CRLF separates the
    // boundary from the body before it.
    return m_hasInitialBoundary ? ns::format("--%@%@", m_boundary, kCRLF) : ns::format("%@--%@%@", kCRLF, m_boundary, kCRLF);
}

std::string MultipartBodyPart::closingBoundary() const
{
    return m_hasFinalBoundary ? ns::format("%@--%@--%@", kCRLF, m_boundary, kCRLF) : std::string();
}

std::string MultipartBodyPart::stringForHeaders() const
{
    std::string text;
    for (const auto& [name, value] : m_headers.fields())
        text += ns::format("%@: %@%@", name, value, kCRLF);
    return text + kCRLF;
}

std::uint64_t MultipartBodyPart::contentLength() const
{
    // Headers are measured after encoding, which can change their byte count. The body counts with
    // the length given to the constructor.
    return openingBoundary().size() + encoded(stringForHeaders()).size() + m_bodyContentLength + closingBoundary().size();
}

// ---- reading ------------------------------------------------------------------------

bool MultipartBodyPart::hasBytesAvailable() const
{
    // The closing boundary may not have fitted into the last read.
    return m_phase == FinalBoundaryPhase || !m_bodyRead;
}

long MultipartBodyPart::read(std::uint8_t* buffer, std::size_t length)
{
    std::size_t total = 0;
    if (m_phase == EncapsulationBoundaryPhase)
        total += readData(openingBoundary(), buffer, length);
    if (m_phase == HeaderPhase)
        total += readData(encoded(stringForHeaders()), buffer + total, length - total);
    // Without room left the stream is not asked: a read of zero bytes could return 0, which below
    // means the body has ended.
    if (m_phase == BodyPhase && total < length) {
        InputStream& stream = inputStream();
        long count = stream.read(buffer + total, length - total);
        if (count < 0)
            return -1;
        total += static_cast<std::size_t>(count);
        if (count == 0 || !stream.hasBytesAvailable())
            transitionToNextPhase();
    }
    if (m_phase == FinalBoundaryPhase)
        total += readData(closingBoundary(), buffer + total, length - total);
    return static_cast<long>(total);
}

std::optional<ns::Error> MultipartBodyPart::streamError() const
{
    return m_inputStream ? m_inputStream->streamError() : std::nullopt;
}

std::size_t MultipartBodyPart::readData(const std::string& data, std::uint8_t* buffer, std::size_t length)
{
    // A 7-byte boundary read into 5 bytes copies 5 and leaves the offset at 5; the next read
    // copies the last 2 and moves on. Empty text, such as an absent closing boundary, moves on at
    // once, even with a full buffer.
    std::size_t count = std::min(data.size() - m_phaseReadOffset, length);
    std::memcpy(buffer, data.data() + m_phaseReadOffset, count);
    m_phaseReadOffset += count;
    if (m_phaseReadOffset >= data.size())
        transitionToNextPhase();
    return count;
}

// Runs on the thread that reads the body: nothing here waits for another
// thread, so reading goes on while the main thread is busy or waiting.
void MultipartBodyPart::transitionToNextPhase()
{
    switch (m_phase) {
    case EncapsulationBoundaryPhase:
        m_phase = HeaderPhase;
        break;
    case HeaderPhase:
        inputStream().open();
        m_phase = BodyPhase;
        break;
    case BodyPhase:
        inputStream().close();
        m_bodyRead = true;
        m_phase = FinalBoundaryPhase;
        break;
    case FinalBoundaryPhase:
        // The phase wraps around while m_bodyRead stays true, so hasBytesAvailable() turns false.
        // Callers must check it, as another read would start the part again.
        m_phase = EncapsulationBoundaryPhase;
        break;
    }
    m_phaseReadOffset = 0;
}

InputStream& MultipartBodyPart::inputStream()
{
    // Created on first use, so streamError() has nothing to report before then. A null stream
    // pointer becomes an empty body.
    if (!m_inputStream) {
        m_inputStream = std::visit(
            [](const auto& body) -> std::shared_ptr<InputStream> {
                using T = std::decay_t<decltype(body)>;
                if constexpr (std::is_same_v<T, ns::Data>)
                    return InputStream::withData(body);
                else if constexpr (std::is_same_v<T, std::filesystem::path>)
                    return InputStream::withFile(body);
                else
                    return body ? body : InputStream::withData({});
            },
            m_body);
    }
    return *m_inputStream;
}

}  // namespace net
