#pragma once
// The one writer of multipart form bodies: it appends parts to a body stream
// and, once finalized, installs the stream in the request with
// "Content-Type: multipart/form-data; boundary=..." and the exact
// "Content-Length". The HTTP clients' form-data builders are views of it,
// each with its own boundary.

#include "platform/foundation/Data.h"
#include "platform/foundation/ValueFwd.h"
#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/MultipartBodyStream.h"
#include "platform/net/URLRequest.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace net {

class MultipartFormWriter {
public:
    MultipartFormWriter(URLRequest request, TextEncoding::Code stringEncoding, std::string boundary);

    const std::string& boundary() const { return m_boundary; }
    const std::shared_ptr<MultipartBodyStream>& bodyStream() const { return m_bodyStream; }
    TextEncoding::Code stringEncoding() const { return m_stringEncoding; }

    // Content-Disposition: form-data; name="..."; filename="..." and
    // Content-Type: the type as given. Names go in as they are.
    static HTTPHeaderFields fileHeaders(std::string_view name, std::string_view fileName, std::string_view mimeType);

    // Every flattened parameter (QueryStringPair) as a form field: binary
    // values as they are, null as an empty field, anything else as its text
    // in `encoding`.
    void appendPartsWithParameters(const ns::Value& parameters, TextEncoding::Code encoding);
    void appendPart(HTTPHeaderFields headers, MultipartBodyPart::Body body, std::uint64_t length);
    void appendPartWithFileData(
        ns::Data data, std::string_view name, std::string_view fileName, std::string_view mimeType);
    // A form field: Content-Disposition: form-data; name="..."
    void appendPartWithFormData(ns::Data data, std::string_view name);
    void appendPartWithHeaders(HTTPHeaderFields headers, ns::Data body);
    // At most about `numberOfBytes` per read of the body, and a pause of
    // `delay` seconds after each part's read.
    void throttleBandwidthWithPacketSize(std::size_t numberOfBytes, double delay);

    // The request with the body; without parts, the request as it came.
    URLRequest requestByFinalizingMultipartFormData();

private:
    URLRequest m_request;
    TextEncoding::Code m_stringEncoding;
    std::string m_boundary;
    std::shared_ptr<MultipartBodyStream> m_bodyStream;
};

}  // namespace net
