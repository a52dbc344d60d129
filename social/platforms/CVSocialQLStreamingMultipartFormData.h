#pragma once
// The builder that the sharing client's multipart requests hand to their
// body block: the platform's multipart writer
// (platform/net/MultipartFormWriter.h) with the fixed boundary
// "Boundary+0xAbCdEfGbOuNdArY". Parts are form fields, file data and parts
// with headers of the caller's; names go in as they are.

#include "platform/net/MultipartFormWriter.h"

// The body and its parts are the platform's.
using CVSocialQLMultipartBodyStream = net::MultipartBodyStream;
using CVSocialQLHTTPBodyPart = net::MultipartBodyPart;

class CVSocialQLStreamingMultipartFormData final : private net::MultipartFormWriter {
public:
    static constexpr const char* kBoundary = "Boundary+0xAbCdEfGbOuNdArY";

    CVSocialQLStreamingMultipartFormData(net::URLRequest request, net::TextEncoding::Code stringEncoding)
        : net::MultipartFormWriter(std::move(request), stringEncoding, kBoundary)
    {
    }

    using net::MultipartFormWriter::appendPartsWithParameters;
    using net::MultipartFormWriter::appendPartWithFileData;
    using net::MultipartFormWriter::appendPartWithFormData;
    using net::MultipartFormWriter::appendPartWithHeaders;
    using net::MultipartFormWriter::bodyStream;
    using net::MultipartFormWriter::requestByFinalizingMultipartFormData;
    using net::MultipartFormWriter::stringEncoding;
    using net::MultipartFormWriter::throttleBandwidthWithPacketSize;
};
