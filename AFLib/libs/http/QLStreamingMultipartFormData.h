#pragma once
// The builder that a multipart request's body block fills: the platform's
// multipart writer (platform/net/MultipartFormWriter.h), with file and
// stream parts besides.
//
// The boundary is "Boundary+" and sixteen random upper-case hexadecimal
// digits, one per builder.

#include "AFLib/libs/http/QLMultipartFormData.h"
#include "platform/net/MultipartFormWriter.h"
#include "platform/net/URLRequest.h"

// The body and its parts are the platform's multipart writer.
using QLMultipartBodyStream = net::MultipartBodyStream;
using QLHTTPBodyPart = net::MultipartBodyPart;

class QLStreamingMultipartFormData final : public QLMultipartFormData {
public:
    QLStreamingMultipartFormData(net::URLRequest request, net::TextEncoding::Code stringEncoding);

    const std::string& boundary() const { return m_writer.boundary(); }
    const std::shared_ptr<QLMultipartBodyStream>& bodyStream() const { return m_writer.bodyStream(); }

    bool appendPartWithFileURL(const net::URL& fileURL, std::string_view name, ns::ErrorOut error = nullptr) override;
    bool appendPartWithFileURL(const net::URL& fileURL, std::string_view name, std::string_view fileName,
                               std::string_view mimeType, ns::ErrorOut error = nullptr) override;
    void appendPartWithInputStream(std::shared_ptr<net::InputStream> stream, std::string_view name, std::string_view fileName,
                                   std::uint64_t length, std::string_view mimeType) override;
    void appendPartWithFileData(ns::Data data, std::string_view name, std::string_view fileName,
                                std::string_view mimeType) override;
    void appendPartWithFormData(ns::Data data, std::string_view name) override;
    void appendPartWithHeaders(net::HTTPHeaderFields headers, ns::Data body) override;
    void throttleBandwidthWithPacketSize(std::size_t numberOfBytes, double delay) override;

    // Every flattened parameter as a form field, its text in `encoding`.
    void appendPartsWithParameters(const ns::Value& parameters, net::TextEncoding::Code encoding)
    {
        m_writer.appendPartsWithParameters(parameters, encoding);
    }

    // The request with the body; without parts, the request as it came.
    net::URLRequest requestByFinalizingMultipartFormData();

private:
    net::MultipartFormWriter m_writer;
};
