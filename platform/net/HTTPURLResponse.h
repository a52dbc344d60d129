#pragma once
// The head of an HTTP reply: URL, status code and header fields, with the
// values the platform derives from them.

#include "platform/foundation/Coding.h"
#include "platform/foundation/ValueFwd.h"
#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/URL.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace net {

class HTTPURLResponse final : public ns::Coding {
public:
    HTTPURLResponse(URL url, long statusCode, HTTPHeaderFields headerFields);

    const URL& url() const { return m_url; }
    long statusCode() const { return m_statusCode; }
    const HTTPHeaderFields& allHeaderFields() const { return m_headers; }
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const { return m_headers.value(field); }

    // From "Content-Type": the type in lower case without parameters, and
    // its "charset" parameter (nullopt when there is none).
    const std::string& MIMEType() const { return m_mimeType; }
    const std::optional<std::string>& textEncodingName() const { return m_textEncodingName; }
    // "Content-Length", or -1 when the reply does not say.
    long long expectedContentLength() const { return m_expectedContentLength; }

    // The platform's phrase for a status code: "no error" for 200, "not
    // found" for 404, the class of the code for codes it has no phrase for.
    static std::string localizedStringForStatusCode(long statusCode);
    // A 2xx status: the request succeeded.
    static bool isSuccessStatusCode(long statusCode) { return statusCode >= 200 && statusCode <= 299; }
    // How a request whose reply has an unaccepted status fails: `format`
    // with "%@" the status phrase and "%ld" the code ("Request failed: not
    // found (404)"); a caller that localizes passes its translation.
    static constexpr const char* kRequestFailedFormat = "Request failed: %@ (%ld)";
    static std::string requestFailedDescription(long statusCode, std::string_view format = kRequestFailedFormat);

    // URL, status code and header fields as a dictionary, for error details.
    ns::Value dictionaryValue() const;
    std::string description() const;

    static constexpr std::string_view kCodingClassName = "NSHTTPURLResponse";
    static std::shared_ptr<HTTPURLResponse> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;

private:
    URL m_url;
    long m_statusCode { 0 };
    HTTPHeaderFields m_headers;
    std::string m_mimeType;
    std::optional<std::string> m_textEncodingName;
    long long m_expectedContentLength { -1 };
};

}  // namespace net
