/*
 * Yields one part of a multipart body as a state machine driven by read(). One call with enough
 * room passes through several phases, while m_phaseReadOffset keeps the place in a boundary or
 * header text that did not fit. The body stream is opened when the headers end and closed when the
 * body does. The boundary flags must be set before the first read, because the texts are rebuilt
 * from them on every call.
 */
#include "AFLib/libs/http/QLHTTPBodyPart.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Value.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kCRLF = "\r\n";

}  // namespace

// The body length is taken as given, not measured; contentLength() is right only if it matches
// what the body yields.
QLHTTPBodyPart::QLHTTPBodyPart(net::TextEncoding::Code stringEncoding, std::string boundary,
    net::HTTPHeaderFields headers, Body body, std::uint64_t bodyContentLength)
    : m_stringEncoding(stringEncoding)
    , m_boundary(std::move(boundary))
    , m_headers(std::move(headers))
    , m_body(std::move(body))
    , m_bodyContentLength(bodyContentLength)
{
}

std::unique_ptr<QLHTTPBodyPart> QLHTTPBodyPart::copy() const
{
    // A stream body is shared with the copy, as only its pointer is copied; bytes and files get a
    // new stream.
    return std::make_unique<QLHTTPBodyPart>(m_stringEncoding, m_boundary, m_headers, m_body, m_bodyContentLength);
}

// ---- texts --------------------------------------------------------------------------

std::string QLHTTPBodyPart::encoded(const std::string& text) const
{
    // Text the encoding cannot hold goes as UTF-8 rather than not at all.
    return net::TextEncoding::encode(text, m_stringEncoding).value_or(text);
}

std::string QLHTTPBodyPart::openingBoundary() const
{
    // The leading CRLF of later parts ends the body before them.
    return m_hasInitialBoundary ? ns::format("--%@%@", m_boundary, kCRLF)
                                : ns::format("%@--%@%@", kCRLF, m_boundary, kCRLF);
}

std::string QLHTTPBodyPart::closingBoundary() const
{
    return m_hasFinalBoundary ? ns::format("%@--%@--%@", kCRLF, m_boundary, kCRLF) : std::string();
}

std::string QLHTTPBodyPart::stringForHeaders() const
{
    std::string text;
    for (const auto& [name, value] : m_headers.fields())
        text += ns::format("%@: %@%@", name, value, kCRLF);
    return text + kCRLF;
}

std::uint64_t QLHTTPBodyPart::contentLength() const
{
    // With boundary "B", no headers and a 10-byte body, a part that is both first and last has 5 +
    // 2 + 10 + 9 = 26 bytes.
    return openingBoundary().size() + encoded(stringForHeaders()).size() + m_bodyContentLength
        + closingBoundary().size();
}

// ---- reading ------------------------------------------------------------------------

bool QLHTTPBodyPart::hasBytesAvailable() const
{
    // The closing boundary may not have fitted into the last read.
    return m_phase == FinalBoundaryPhase || !m_bodyRead;
}

long QLHTTPBodyPart::read(std::uint8_t* buffer, std::size_t length)
{
    std::size_t total = 0;
    if (m_phase == EncapsulationBoundaryPhase)
        total += readData(openingBoundary(), buffer, length);
    if (m_phase == HeaderPhase)
        total += readData(encoded(stringForHeaders()), buffer + total, length - total);
    // With no room left the stream must not be asked, since a count of 0 is taken as the end of
    // the body.
    if (m_phase == BodyPhase && total < length) {
        net::InputStream& stream = inputStream();
        long count = stream.read(buffer + total, length - total);
        if (count < 0)
            return -1;
        total += static_cast<std::size_t>(count);
        if (count == 0 || !stream.hasBytesAvailable())
            transitionToNextPhase();
    }
    // Before the last part the closing text is empty, so this phase ends at once, even with no
    // room left.
    if (m_phase == FinalBoundaryPhase)
        total += readData(closingBoundary(), buffer + total, length - total);
    return static_cast<long>(total);
}

std::optional<ns::Error> QLHTTPBodyPart::streamError() const
{
    return m_inputStream ? m_inputStream->streamError() : std::nullopt;
}

std::size_t QLHTTPBodyPart::readData(const std::string& data, std::uint8_t* buffer, std::size_t length)
{
    // With room for 4, the 7-byte text CRLF "--B" CRLF gives 4 bytes and stays in its phase; the
    // next call gives the other 3 and ends it.
    std::size_t count = std::min(data.size() - m_phaseReadOffset, length);
    std::memcpy(buffer, data.data() + m_phaseReadOffset, count);
    m_phaseReadOffset += count;
    if (m_phaseReadOffset >= data.size())
        transitionToNextPhase();
    return count;
}

// Runs on the thread that reads the body: nothing here waits for another
// thread, so reading goes on while the main thread is busy or waiting.
void QLHTTPBodyPart::transitionToNextPhase()
{
    switch (m_phase) {
    case EncapsulationBoundaryPhase: m_phase = HeaderPhase; break;
    case HeaderPhase:
        inputStream().open();
        m_phase = BodyPhase;
        break;
    case BodyPhase:
        inputStream().close();
        // Stays true from here on, so hasBytesAvailable() turns false once the final phase is
        // left. Callers must stop then, as another read would begin with the opening boundary
        // again.
        m_bodyRead = true;
        m_phase = FinalBoundaryPhase;
        break;
    case FinalBoundaryPhase: m_phase = EncapsulationBoundaryPhase; break;
    }
    m_phaseReadOffset = 0;
}

net::InputStream& QLHTTPBodyPart::inputStream()
{
    // Made on first use and then kept, so opening, reading and closing all reach the same stream.
    if (!m_inputStream) {
        m_inputStream = std::visit(
            [](const auto& body) -> std::shared_ptr<net::InputStream> {
                using T = std::decay_t<decltype(body)>;
                if constexpr (std::is_same_v<T, ns::Data>)
                    return net::InputStream::withData(body);
                else if constexpr (std::is_same_v<T, std::filesystem::path>)
                    return net::InputStream::withFile(body);
                else
                    return body ? body : net::InputStream::withData({});
            },
            m_body);
    }
    return *m_inputStream;
}
