/*
 * Collects the parts of a multipart form and attaches them to a request as a streamed body. The
 * public append methods build a part's headers and pass them with a body and its length to
 * appendPart(), which gives each part the builder's encoding and boundary. Finalizing comes last:
 * it fixes the outer boundaries, then writes the headers that describe the stream. File parts are
 * checked before anything is appended, so a refused file leaves the form as it was.
 */
#include "AFLib/libs/http/QLStreamingMultipartFormData.h"

#include "AFLib/libs/http/QLURLRequestSerialization.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"
#include "platform/net/MIMEType.h"
#include "platform/net/URLError.h"
#include "platform/security/Random.h"

namespace {

// The reason passes through the main bundle's localized strings, so the text a user sees may
// differ from the literal given here.
ns::Error fileURLError(const char* reason)
{
    ns::Value info = { { ns::Error::kFailureReasonKey, ns::Bundle::main().localizedString(reason, {}, "Quillane") } };
    return ns::Error(QLURLRequestSerialization::kErrorDomain, net::URLError::BadURL, std::move(info));
}

net::HTTPHeaderFields fileHeaders(std::string_view name, std::string_view fileName, std::string_view mimeType)
{
    net::HTTPHeaderFields headers;
    headers.set("Content-Disposition", ns::format("form-data; name=\"%@\"; filename=\"%@\"", name, fileName));
    headers.set("Content-Type", std::string(mimeType));
    return headers;
}

}  // namespace

QLStreamingMultipartFormData::QLStreamingMultipartFormData(
    net::URLRequest request, net::TextEncoding::Code stringEncoding)
    : m_request(std::move(request))
    , m_stringEncoding(stringEncoding)
    , m_boundary(ns::format("Boundary+%08X%08X", sec::Random::uint32(), sec::Random::uint32()))
    , m_bodyStream(std::make_shared<QLMultipartBodyStream>(stringEncoding))
{
}

// The length is taken on the caller's word; nothing here measures the body against it. For an
// input stream it is whatever the caller of appendPartWithInputStream() stated.
void QLStreamingMultipartFormData::appendPart(
    net::HTTPHeaderFields headers, QLHTTPBodyPart::Body body, std::uint64_t length)
{
    m_bodyStream->appendHTTPBodyPart(
        std::make_unique<QLHTTPBodyPart>(m_stringEncoding, m_boundary, std::move(headers), std::move(body), length));
}

bool QLStreamingMultipartFormData::appendPartWithFileURL(const net::URL& fileURL, std::string_view name, ns::ErrorOut error)
{
    // The name and type come from the unescaped path: "/tmp/my%20photo.png" gives the file name
    // "my photo.png" and the extension "png". If unescaping fails the raw path serves here, but
    // the overload called below then refuses the file.
    std::string path = ns::percentUnescape(fileURL.path()).value_or(fileURL.path());
    std::filesystem::path file(path);
    return appendPartWithFileURL(fileURL, name, file.filename().string(),
                                 net::MIMEType::forExtension(ns::trimCharacters(file.extension().string(), ".")), error);
}

bool QLStreamingMultipartFormData::appendPartWithFileURL(const net::URL& fileURL, std::string_view name, std::string_view fileName,
                                                         std::string_view mimeType, ns::ErrorOut error)
{
    if (fileURL.scheme() != "file") {
        ns::setError(error, fileURLError("Expected URL to be a file URL"));
        return false;
    }
    auto path = ns::percentUnescape(fileURL.path());
    std::error_code code;
    // A path that cannot be unescaped is reported in the same way as a missing file.
    if (!path || !std::filesystem::exists(*path, code)) {
        ns::setError(error, fileURLError("File URL not reachable."));
        return false;
    }
    std::uintmax_t size = std::filesystem::file_size(*path, code);
    if (code) {
        ns::setError(error, ns::Error(ns::Error::kPOSIXDomain, code.value(), { { ns::Error::kFilePathKey, *path } }));
        return false;
    }
    // Hands over the path, not the contents, together with the size measured just now. The file
    // should keep that size until the body has been sent, or the declared length no longer fits.
    appendPart(fileHeaders(name, fileName, mimeType), std::filesystem::path(*path), size);
    return true;
}

void QLStreamingMultipartFormData::appendPartWithInputStream(std::shared_ptr<net::InputStream> stream, std::string_view name,
                                                             std::string_view fileName, std::uint64_t length,
                                                             std::string_view mimeType)
{
    appendPart(fileHeaders(name, fileName, mimeType), std::move(stream), length);
}

void QLStreamingMultipartFormData::appendPartWithFileData(ns::Data data, std::string_view name, std::string_view fileName,
                                                          std::string_view mimeType)
{
    // Read before the move, after which the size of data can no longer be relied on.
    std::uint64_t length = data.size();
    appendPart(fileHeaders(name, fileName, mimeType), std::move(data), length);
}

void QLStreamingMultipartFormData::appendPartWithFormData(ns::Data data, std::string_view name)
{
    // A plain field has neither a file name nor a Content-Type header.
    net::HTTPHeaderFields headers;
    headers.set("Content-Disposition", ns::format("form-data; name=\"%@\"", name));
    appendPartWithHeaders(std::move(headers), std::move(data));
}

void QLStreamingMultipartFormData::appendPartWithHeaders(net::HTTPHeaderFields headers, ns::Data body)
{
    std::uint64_t length = body.size();
    appendPart(std::move(headers), std::move(body), length);
}

void QLStreamingMultipartFormData::throttleBandwidthWithPacketSize(std::size_t numberOfBytes, double delay)
{
    // Both settings belong to the body stream as a whole, not to single parts.
    m_bodyStream->setNumberOfBytesInPacket(numberOfBytes);
    m_bodyStream->setDelay(delay);
}

net::URLRequest QLStreamingMultipartFormData::requestByFinalizingMultipartFormData()
{
    // With no parts the request goes back untouched, without a multipart Content-Type or a body
    // stream.
    if (m_bodyStream->isEmpty())
        return m_request;
    // Done before contentLength() is asked, so that the length is that of the finished layout.
    // Content-Length is a snapshot: a part appended after this call would not be counted in it.
    m_bodyStream->setInitialAndFinalBoundaries();
    m_request.setHTTPBodyStream(m_bodyStream);
    // Must name the same boundary that appendPart() gave to the parts, or the receiver cannot
    // split the body.
    m_request.setValue("multipart/form-data; boundary=" + m_boundary, "Content-Type");
    m_request.setValue(ns::format("%llu", m_bodyStream->contentLength()), "Content-Length");
    return m_request;
}
