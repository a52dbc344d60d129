#include "AFLib/libs/http/QLStreamingMultipartFormData.h"

#include "AFLib/libs/http/QLURLRequestSerialization.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"
#include "platform/net/MIMEType.h"
#include "platform/net/URLError.h"
#include "platform/security/Random.h"

namespace {

ns::Error fileURLError(const char* reason)
{
    ns::Value info = { { ns::Error::kFailureReasonKey, ns::Bundle::main().localizedString(reason, {}, "Quillane") } };
    return ns::Error(QLURLRequestSerialization::kErrorDomain, net::URLError::BadURL, std::move(info));
}

}  // namespace

QLStreamingMultipartFormData::QLStreamingMultipartFormData(
    net::URLRequest request, net::TextEncoding::Code stringEncoding)
    : m_writer(std::move(request), stringEncoding,
        ns::format("Boundary+%08X%08X", sec::Random::uint32(), sec::Random::uint32()))
{
}

bool QLStreamingMultipartFormData::appendPartWithFileURL(const net::URL& fileURL, std::string_view name, ns::ErrorOut error)
{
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
    if (!path || !std::filesystem::exists(*path, code)) {
        ns::setError(error, fileURLError("File URL not reachable."));
        return false;
    }
    std::uintmax_t size = std::filesystem::file_size(*path, code);
    if (code) {
        ns::setError(error, ns::Error(ns::Error::kPOSIXDomain, code.value(), { { ns::Error::kFilePathKey, *path } }));
        return false;
    }
    m_writer.appendPart(
        net::MultipartFormWriter::fileHeaders(name, fileName, mimeType), std::filesystem::path(*path), size);
    return true;
}

void QLStreamingMultipartFormData::appendPartWithInputStream(std::shared_ptr<net::InputStream> stream, std::string_view name,
                                                             std::string_view fileName, std::uint64_t length,
                                                             std::string_view mimeType)
{
    m_writer.appendPart(net::MultipartFormWriter::fileHeaders(name, fileName, mimeType), std::move(stream), length);
}

void QLStreamingMultipartFormData::appendPartWithFileData(ns::Data data, std::string_view name, std::string_view fileName,
                                                          std::string_view mimeType)
{
    m_writer.appendPartWithFileData(std::move(data), name, fileName, mimeType);
}

void QLStreamingMultipartFormData::appendPartWithFormData(ns::Data data, std::string_view name)
{
    m_writer.appendPartWithFormData(std::move(data), name);
}

void QLStreamingMultipartFormData::appendPartWithHeaders(net::HTTPHeaderFields headers, ns::Data body)
{
    m_writer.appendPartWithHeaders(std::move(headers), std::move(body));
}

void QLStreamingMultipartFormData::throttleBandwidthWithPacketSize(std::size_t numberOfBytes, double delay)
{
    m_writer.throttleBandwidthWithPacketSize(numberOfBytes, delay);
}

net::URLRequest QLStreamingMultipartFormData::requestByFinalizingMultipartFormData()
{
    return m_writer.requestByFinalizingMultipartFormData();
}
