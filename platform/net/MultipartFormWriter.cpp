/*
 * Collects form fields and files as parts of one body stream, then attaches that stream to the
 * request. Fields pass through appendPartWithFormData() and appendPartWithHeaders(), files through
 * appendPartWithFileData(), and both end in appendPart(), which gives each part the writer's
 * boundary. Finalizing comes last, because the length it announces covers only the parts appended
 * by then.
 */
#include "platform/net/MultipartFormWriter.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Value.h"
#include "platform/net/QueryStringPair.h"

namespace net {

MultipartFormWriter::MultipartFormWriter(URLRequest request, TextEncoding::Code stringEncoding, std::string boundary)
    : m_request(std::move(request))
    , m_stringEncoding(stringEncoding)
    , m_boundary(std::move(boundary))
    , m_bodyStream(std::make_shared<MultipartBodyStream>(stringEncoding))
{
}

HTTPHeaderFields MultipartFormWriter::fileHeaders(
    std::string_view name, std::string_view fileName, std::string_view mimeType)
{
    HTTPHeaderFields headers;
    headers.set("Content-Disposition", ns::format("form-data; name=\"%@\"; filename=\"%@\"", name, fileName));
    headers.set("Content-Type", std::string(mimeType));
    return headers;
}

void MultipartFormWriter::appendPartsWithParameters(const ns::Value& parameters, TextEncoding::Code encoding)
{
    if (parameters.is_null())
        return;
    for (const QueryStringPair& pair : QueryStringPair::pairsFromKeyAndValue({}, parameters)) {
        const ns::Value& value = pair.value();
        ns::Data data;
        if (value.is_binary()) {
            data = ns::dataOf(value);
        } else if (!value.is_null()) {
            // Text that `encoding` cannot hold is sent unconverted instead of being dropped.
            std::string text = ns::description(value);
            text = TextEncoding::encode(text, encoding).value_or(text);
            data.assign(text.begin(), text.end());
        }
        // A null value arrives here with empty data and still makes a part. An array such as "b"
        // -> [1, 2] makes two parts, both named "b[]".
        appendPartWithFormData(std::move(data), pair.field());
    }
}

void MultipartFormWriter::appendPart(HTTPHeaderFields headers, MultipartBodyPart::Body body, std::uint64_t length)
{
    // `length` must equal the bytes the body will yield, since the part's contentLength() adds it
    // unchecked. Headers use the writer's own encoding, not the one passed for parameters.
    m_bodyStream->appendHTTPBodyPart(
        std::make_unique<MultipartBodyPart>(m_stringEncoding, m_boundary, std::move(headers), std::move(body), length));
}

void MultipartFormWriter::appendPartWithFileData(
    ns::Data data, std::string_view name, std::string_view fileName, std::string_view mimeType)
{
    // Taken before the call, since moving the data into the body argument may empty it before its
    // size is read.
    std::uint64_t length = data.size();
    appendPart(fileHeaders(name, fileName, mimeType), std::move(data), length);
}

void MultipartFormWriter::appendPartWithFormData(ns::Data data, std::string_view name)
{
    HTTPHeaderFields headers;
    headers.set("Content-Disposition", ns::format("form-data; name=\"%@\"", name));
    appendPartWithHeaders(std::move(headers), std::move(data));
}

void MultipartFormWriter::appendPartWithHeaders(HTTPHeaderFields headers, ns::Data body)
{
    std::uint64_t length = body.size();
    appendPart(std::move(headers), std::move(body), length);
}

void MultipartFormWriter::throttleBandwidthWithPacketSize(std::size_t numberOfBytes, double delay)
{
    m_bodyStream->setNumberOfBytesInPacket(numberOfBytes);
    m_bodyStream->setDelay(delay);
}

URLRequest MultipartFormWriter::requestByFinalizingMultipartFormData()
{
    if (m_bodyStream->isEmpty())
        return m_request;
    // This must precede contentLength(): for a single part with boundary B it shortens the opening
    // from 7 bytes to 5 and adds a closing of 9.
    m_bodyStream->setInitialAndFinalBoundaries();
    m_request.setHTTPBodyStream(m_bodyStream);
    m_request.setValue("multipart/form-data; boundary=" + m_boundary, "Content-Type");
    m_request.setValue(ns::format("%llu", m_bodyStream->contentLength()), "Content-Length");
    return m_request;
}

}  // namespace net
