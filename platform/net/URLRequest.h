#pragma once
// An HTTP request: URL, method, header fields, a body of bytes or a body
// stream, and the loading settings. Copies are independent (a copy is the
// platform's mutable copy), except that they share a body stream.
//
// The cache policy and the cookie setting steer the shared response cache
// (URLCache) and cookie store (HTTPCookieStorage). The cellular, pipelining
// and service-type settings are kept and archived but change nothing here:
// this stand-in has no radio.

#include "platform/foundation/Coding.h"
#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/InputStream.h"
#include "platform/net/URL.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace net {

class URLRequest final : public ns::Coding {
public:
    enum CachePolicy : unsigned {
        UseProtocolCachePolicy = 0,
        ReloadIgnoringLocalCacheData = 1,
        ReturnCacheDataElseLoad = 2,
        ReturnCacheDataDontLoad = 3,
        ReloadIgnoringLocalAndRemoteCacheData = 4,
        ReloadRevalidatingCacheData = 5,
    };
    // The platform's time-out, where the settings name none.
    static constexpr double kDefaultTimeoutInterval = 60;
    // The time-out of a request that names none: the setting
    // "net.requestTimeout" when it holds seconds, else the platform's.
    static double defaultTimeoutInterval();

    URLRequest() = default;
    explicit URLRequest(std::optional<URL> url, CachePolicy cachePolicy = UseProtocolCachePolicy,
        double timeoutInterval = defaultTimeoutInterval());

    const std::optional<URL>& url() const { return m_url; }
    void setURL(std::optional<URL> url) { m_url = std::move(url); }
    const std::string& HTTPMethod() const { return m_method; }
    void setHTTPMethod(std::string method) { m_method = std::move(method); }

    const HTTPHeaderFields& allHTTPHeaderFields() const { return m_headers; }
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const { return m_headers.value(field); }
    // nullopt removes the field.
    void setValue(std::optional<std::string> value, std::string_view field);
    void addValue(std::string_view value, std::string_view field) { m_headers.add(field, value); }

    // Setting a body drops the body stream, and the other way round.
    const ns::Data& HTTPBody() const { return m_body; }
    void setHTTPBody(ns::Data body);
    const std::shared_ptr<InputStream>& HTTPBodyStream() const { return m_bodyStream; }
    void setHTTPBodyStream(std::shared_ptr<InputStream> stream);

    CachePolicy cachePolicy() const { return m_cachePolicy; }
    void setCachePolicy(CachePolicy policy) { m_cachePolicy = policy; }
    // Seconds without progress after which loading fails with a time-out.
    double timeoutInterval() const { return m_timeoutInterval; }
    void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }
    bool allowsCellularAccess() const { return m_allowsCellularAccess; }
    void setAllowsCellularAccess(bool on) { m_allowsCellularAccess = on; }
    bool HTTPShouldHandleCookies() const { return m_shouldHandleCookies; }
    void setHTTPShouldHandleCookies(bool on) { m_shouldHandleCookies = on; }
    bool HTTPShouldUsePipelining() const { return m_shouldUsePipelining; }
    void setHTTPShouldUsePipelining(bool on) { m_shouldUsePipelining = on; }
    unsigned networkServiceType() const { return m_networkServiceType; }
    void setNetworkServiceType(unsigned type) { m_networkServiceType = type; }

    // "<URLRequest: 0x...> { URL: http://... }"
    std::string description() const;

    // Archiving; the body stream is not archived.
    static constexpr std::string_view kCodingClassName = "NSURLRequest";
    static std::shared_ptr<URLRequest> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;

private:
    std::optional<URL> m_url;
    std::string m_method { "GET" };
    HTTPHeaderFields m_headers;
    ns::Data m_body;
    std::shared_ptr<InputStream> m_bodyStream;
    CachePolicy m_cachePolicy { UseProtocolCachePolicy };
    double m_timeoutInterval { defaultTimeoutInterval() };
    bool m_allowsCellularAccess { true };
    bool m_shouldHandleCookies { true };
    bool m_shouldUsePipelining { false };
    unsigned m_networkServiceType { 0 };
};

}  // namespace net
