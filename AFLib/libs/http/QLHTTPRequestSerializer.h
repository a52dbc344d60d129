#pragma once
// Builds the requests that HTTP operations send: the request defaults, the
// default headers ("Accept-Language" from the user's languages, "User-Agent"
// as the application set it at start from its device), parameters as a query
// string or a form body, and multipart form requests.
//
// GET, HEAD and DELETE carry their parameters in the URL; other methods in
// an "application/x-www-form-urlencoded" body, unless the request already
// names another "Content-Type".

#include "AFLib/libs/http/QLMultipartFormData.h"
#include "AFLib/libs/http/QLURLRequestSerialization.h"
#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/TextEncoding.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

class QLHTTPRequestSerializer : public QLURLRequestSerialization {
public:
    enum QueryStringSerializationStyle : unsigned { QueryStringDefaultStyle = 0 };
    // (request, parameters, error) -> the query string.
    using QueryStringSerializationBlock = std::function<std::string(const net::URLRequest&, const ns::Value&, ns::ErrorOut)>;
    using ConstructingBodyBlock = std::function<void(QLMultipartFormData& formData)>;
    // The first error of writing a body to a file, or none.
    using WritingCompletionHandler = std::function<void(const std::optional<ns::Error>& error)>;

    static std::shared_ptr<QLHTTPRequestSerializer> serializer();
    QLHTTPRequestSerializer();

    // A copy with the same headers, query style and block (and subclass
    // options); the other request defaults start fresh.
    virtual std::shared_ptr<QLHTTPRequestSerializer> copy() const;

    // ---- request defaults ------------------------------------------------------
    net::TextEncoding::Code stringEncoding() const { return m_stringEncoding; }
    void setStringEncoding(net::TextEncoding::Code encoding) { m_stringEncoding = encoding; }
    bool allowsCellularAccess() const { return m_allowsCellularAccess; }
    void setAllowsCellularAccess(bool on) { m_allowsCellularAccess = on; }
    bool HTTPShouldHandleCookies() const { return m_HTTPShouldHandleCookies; }
    void setHTTPShouldHandleCookies(bool on) { m_HTTPShouldHandleCookies = on; }
    bool HTTPShouldUsePipelining() const { return m_HTTPShouldUsePipelining; }
    void setHTTPShouldUsePipelining(bool on) { m_HTTPShouldUsePipelining = on; }
    net::URLRequest::CachePolicy cachePolicy() const { return m_cachePolicy; }
    void setCachePolicy(net::URLRequest::CachePolicy policy) { m_cachePolicy = policy; }
    unsigned networkServiceType() const { return m_networkServiceType; }
    void setNetworkServiceType(unsigned type) { m_networkServiceType = type; }
    double timeoutInterval() const { return m_timeoutInterval; }
    void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }
    // Upper-case method names.
    const std::set<std::string>& HTTPMethodsEncodingParametersInURI() const { return m_methodsEncodingParametersInURI; }
    void setHTTPMethodsEncodingParametersInURI(std::set<std::string> methods) { m_methodsEncodingParametersInURI = std::move(methods); }

    // ---- default headers -------------------------------------------------------
    // The "User-Agent" that serializers made from now on carry. The
    // application sets it once at start from its device; until then it is
    // applicationUserAgent(). Text that is not ASCII is transliterated
    // rather than sent raw.
    static void setDefaultUserAgent(std::string userAgent);
    static std::string defaultUserAgent();
    // "name/version" of the main bundle.
    static std::string applicationUserAgent();
    // Headers a request already carries win over these.
    const net::HTTPHeaderFields& HTTPRequestHeaders() const { return m_headers; }
    // nullopt removes the field.
    void setValue(std::optional<std::string> value, std::string_view field);
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const { return m_headers.value(field); }
    // "Basic " and the Base64 of "username:password".
    void setAuthorizationHeaderFieldWithUsername(std::string_view username, std::string_view password);
    // Token token="..."
    void setAuthorizationHeaderFieldWithToken(std::string_view token);
    void clearAuthorizationHeader();

    // ---- query strings ---------------------------------------------------------
    // Drops a custom block.
    void setQueryStringSerializationWithStyle(QueryStringSerializationStyle style);
    void setQueryStringSerializationWithBlock(QueryStringSerializationBlock block);
    QueryStringSerializationStyle queryStringSerializationStyle() const { return m_queryStringSerializationStyle; }

    // ---- requests ----------------------------------------------------------------
    // nullopt, and a bad-URL error, when the URL string is not an absolute
    // URL. Otherwise the request, also when its body could not be made (the
    // error says so).
    std::optional<net::URLRequest> requestWithMethod(std::string_view method, std::string_view URLString,
                                                     const ns::Value& parameters, ns::ErrorOut error = nullptr) const;
    net::URLRequest requestBySerializingRequest(const net::URLRequest& request, const ns::Value& parameters,
                                                ns::ErrorOut error) const override;
    // A "multipart/form-data" request: every parameter becomes a form part
    // (data as it is, null as an empty part, anything else as its text), then
    // the block appends its own parts. The body is streamed, never built in
    // memory.
    std::optional<net::URLRequest> multipartFormRequestWithMethod(std::string_view method, std::string_view URLString,
                                                                  const ns::Value& parameters, const ConstructingBodyBlock& block,
                                                                  ns::ErrorOut error = nullptr) const;
    // Copies a multipart body to a file on a background queue, then calls the
    // handler on the main queue. Returns at once the request without its
    // body stream (a request without one comes back as it is).
    net::URLRequest requestWithMultipartFormRequest(const net::URLRequest& request, const std::filesystem::path& file,
                                                    WritingCompletionHandler completionHandler) const;

    // ---- archiving -------------------------------------------------------------
    // Archives the headers and the query style.
    static constexpr std::string_view kCodingClassName = "QLHTTPRequestSerializer";
    static std::shared_ptr<QLHTTPRequestSerializer> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    // A serializer of any of the request serializer classes under the key.
    static std::shared_ptr<QLHTTPRequestSerializer> decodeSerializer(ns::KeyedUnarchiver& coder, std::string_view key);

protected:
    // The request with the default headers it does not carry yet.
    net::URLRequest requestWithDefaultHeaders(const net::URLRequest& request) const;
    bool encodesParametersInURI(const net::URLRequest& request) const;
    // The settings a copy carries, onto `copy`.
    void copyInto(QLHTTPRequestSerializer& copy) const;
    bool decodeBase(ns::KeyedUnarchiver& coder);

private:
    net::TextEncoding::Code m_stringEncoding { net::TextEncoding::UTF8 };
    bool m_allowsCellularAccess { true };
    bool m_HTTPShouldHandleCookies { true };
    bool m_HTTPShouldUsePipelining { false };
    net::URLRequest::CachePolicy m_cachePolicy { net::URLRequest::UseProtocolCachePolicy };
    unsigned m_networkServiceType { 0 };
    std::set<std::string> m_methodsEncodingParametersInURI { "GET", "HEAD", "DELETE" };
    net::HTTPHeaderFields m_headers;
    QueryStringSerializationStyle m_queryStringSerializationStyle { QueryStringDefaultStyle };
    QueryStringSerializationBlock m_queryStringSerialization;
    double m_timeoutInterval { net::URLRequest::defaultTimeoutInterval() };
};
