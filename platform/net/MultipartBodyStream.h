#pragma once
// The body of a multipart request as a stream: its parts are read in order,
// phase by phase, as the connection asks for bytes, so the body is never
// held in memory as a whole. Its length is known before reading.
//
// A read error of a part's body fails that read (or, when bytes were
// already gathered, the next one) with -1; the body never ends early as if
// it were complete.

#include "platform/net/MultipartBodyPart.h"

#include <limits>
#include <memory>
#include <vector>

namespace net {

class MultipartBodyStream final : public InputStream {
public:
    enum Status { NotOpen = 0, Open = 2, Closed = 6 };

    explicit MultipartBodyStream(TextEncoding::Code stringEncoding);

    // A fresh, unread stream over copies of the parts.
    std::shared_ptr<MultipartBodyStream> copy() const;

    void appendHTTPBodyPart(std::unique_ptr<MultipartBodyPart> part);
    // The first part opens with the initial boundary and the last one closes
    // the body; a single part does both.
    void setInitialAndFinalBoundaries();
    bool isEmpty() const { return m_parts.empty(); }
    std::uint64_t contentLength() const;

    // Reads gather at most about this many bytes across parts (a single
    // part's read may pass it). With a delay, a read ends after one part's
    // read and the next bytes are due `delay` seconds later (nextReadTime).
    std::size_t numberOfBytesInPacket() const { return m_numberOfBytesInPacket; }
    void setNumberOfBytesInPacket(std::size_t bytes) { m_numberOfBytesInPacket = bytes; }
    double delay() const { return m_delay; }
    void setDelay(double seconds) { m_delay = seconds; }

    Status streamStatus() const { return m_status; }
    void open() override;
    void close() override;
    long read(std::uint8_t* buffer, std::size_t maxLength) override;
    bool hasBytesAvailable() const override { return m_status == Open; }
    std::optional<ns::Error> streamError() const override { return m_streamError; }
    double nextReadTime() const override { return m_nextReadTime; }

private:
    TextEncoding::Code m_stringEncoding;
    std::vector<std::unique_ptr<MultipartBodyPart>> m_parts;
    std::size_t m_nextPart { 0 };
    MultipartBodyPart* m_currentPart { nullptr };
    Status m_status { NotOpen };
    std::optional<ns::Error> m_streamError;
    std::size_t m_numberOfBytesInPacket { static_cast<std::size_t>(std::numeric_limits<long>::max()) };
    double m_delay { 0 };
    double m_nextReadTime { 0 };
};

}  // namespace net
