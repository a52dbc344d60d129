#pragma once
// One part of a multipart body. It yields, in phases and across as many
// reads as the room allows: its boundary ("--B" CRLF for the first part,
// CRLF "--B" CRLF for the others), its header lines and an empty line, its
// body, and for the last part the closing boundary (CRLF "--B--" CRLF).
//
// The body (bytes, a file or a stream) is read only while the part is read,
// on the reading thread.

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/InputStream.h"
#include "platform/net/TextEncoding.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

class QLHTTPBodyPart {
public:
    using Body = std::variant<ns::Data, std::filesystem::path, std::shared_ptr<net::InputStream>>;
    enum Phase : int { EncapsulationBoundaryPhase = 1, HeaderPhase = 2, BodyPhase = 3, FinalBoundaryPhase = 4 };

    QLHTTPBodyPart(net::TextEncoding::Code stringEncoding, std::string boundary, net::HTTPHeaderFields headers,
        Body body, std::uint64_t bodyContentLength);

    // A fresh part with the same encoding, headers, body and boundary; the
    // boundary flags and the reading position are not copied.
    std::unique_ptr<QLHTTPBodyPart> copy() const;

    bool hasInitialBoundary() const { return m_hasInitialBoundary; }
    void setHasInitialBoundary(bool on) { m_hasInitialBoundary = on; }
    bool hasFinalBoundary() const { return m_hasFinalBoundary; }
    void setHasFinalBoundary(bool on) { m_hasFinalBoundary = on; }
    const net::HTTPHeaderFields& headers() const { return m_headers; }
    Phase phase() const { return m_phase; }

    // The bytes the part yields in all.
    std::uint64_t contentLength() const;
    // True until the part has yielded everything.
    bool hasBytesAvailable() const;
    // Up to `length` bytes: the count, or -1 when the body could not be read
    // (streamError() says why).
    long read(std::uint8_t* buffer, std::size_t length);
    std::optional<ns::Error> streamError() const;

    // "Name: value" CRLF for each header, then CRLF.
    std::string stringForHeaders() const;

private:
    std::string encoded(const std::string& text) const;
    std::string openingBoundary() const;
    std::string closingBoundary() const;
    // Copies what is left of the phase's fixed text; the phase ends with it.
    std::size_t readData(const std::string& data, std::uint8_t* buffer, std::size_t length);
    void transitionToNextPhase();
    net::InputStream& inputStream();

    net::TextEncoding::Code m_stringEncoding;
    std::string m_boundary;
    net::HTTPHeaderFields m_headers;
    Body m_body;
    std::uint64_t m_bodyContentLength;
    bool m_hasInitialBoundary { false };
    bool m_hasFinalBoundary { false };
    Phase m_phase { EncapsulationBoundaryPhase };
    std::size_t m_phaseReadOffset { 0 };
    bool m_bodyRead { false };
    std::shared_ptr<net::InputStream> m_inputStream;
};
