/*
 * Holds the parts of a request that need more than a plain setter: the default time-out, the rule
 * that a request has either body bytes or a body stream, and archiving. encodeWithCoder() and
 * initWithCoder() mirror each other key by key, so a key or type changed in one must change in the
 * other. The body stream is left out of both, and a decoded request has none.
 */
#include "platform/net/URLRequest.h"

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <cstdio>

namespace net {

double URLRequest::defaultTimeoutInterval()
{
    double seconds = ns::Configuration::shared().real("net.requestTimeout", kDefaultTimeoutInterval);
    // Zero, negative and NaN settings all fail this test and give 60; a setting of 2.5 is kept as
    // 2.5.
    return seconds > 0 ? seconds : kDefaultTimeoutInterval;
}

URLRequest::URLRequest(std::optional<URL> url, CachePolicy cachePolicy, double timeoutInterval)
    : m_url(std::move(url))
    , m_cachePolicy(cachePolicy)
    , m_timeoutInterval(timeoutInterval)
{
}

void URLRequest::setValue(std::optional<std::string> value, std::string_view field)
{
    if (value)
        m_headers.set(field, std::move(*value));
    else
        m_headers.remove(field);
}

void URLRequest::setHTTPBody(ns::Data body)
{
    // Both setters clear the other body form even when given nothing: an empty body still drops
    // the stream, and a null stream still empties the bytes.
    m_body = std::move(body);
    m_bodyStream.reset();
}

void URLRequest::setHTTPBodyStream(std::shared_ptr<InputStream> stream)
{
    m_bodyStream = std::move(stream);
    m_body.clear();
}

std::string URLRequest::description() const
{
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<const void*>(this));
    return ns::format("<URLRequest: %@> { URL: %@ }", pointer, m_url ? m_url->absoluteString() : std::string("(null)"));
}

void URLRequest::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    // A request without a URL writes no "URL" key; initWithCoder() tests for the key and leaves
    // the URL unset.
    if (m_url)
        coder.encodeString(m_url->absoluteString(), "URL");
    coder.encodeString(m_method, "HTTPMethod");
    coder.encodeValue(m_headers.dictionaryValue(), "allHTTPHeaderFields");
    coder.encodeData(m_body, "HTTPBody");
    coder.encodeInt64(m_cachePolicy, "cachePolicy");
    coder.encodeDouble(m_timeoutInterval, "timeoutInterval");
    coder.encodeBool(m_allowsCellularAccess, "allowsCellularAccess");
    coder.encodeBool(m_shouldHandleCookies, "HTTPShouldHandleCookies");
    coder.encodeBool(m_shouldUsePipelining, "HTTPShouldUsePipelining");
    coder.encodeInt64(m_networkServiceType, "networkServiceType");
}

std::shared_ptr<URLRequest> URLRequest::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto request = std::make_shared<URLRequest>();
    if (coder.containsValueForKey("URL"))
        request->m_url = URL::fromString(coder.decodeString("URL"));
    request->m_method = coder.decodeString("HTTPMethod");
    request->m_headers = HTTPHeaderFields::fromDictionary(coder.decodeValue("allHTTPHeaderFields"));
    request->m_body = coder.decodeData("HTTPBody");
    long long policy = coder.decodeInt64("cachePolicy");
    // The range is checked on the wide integer, before the cast, so a huge value cannot wrap into
    // a valid policy. An archived 5 is kept, while 6 or -1 becomes UseProtocolCachePolicy.
    request->m_cachePolicy = policy >= 0 && policy <= ReloadRevalidatingCacheData ? CachePolicy(policy) : UseProtocolCachePolicy;
    request->m_timeoutInterval = coder.decodeDouble("timeoutInterval");
    request->m_allowsCellularAccess = coder.decodeBool("allowsCellularAccess");
    request->m_shouldHandleCookies = coder.decodeBool("HTTPShouldHandleCookies");
    request->m_shouldUsePipelining = coder.decodeBool("HTTPShouldUsePipelining");
    request->m_networkServiceType = static_cast<unsigned>(coder.decodeInt64("networkServiceType"));
    // An empty method in the archive would replace the member's initial "GET", so it is put back
    // here.
    if (request->m_method.empty())
        request->m_method = "GET";
    // One check at the end covers every decode above; after a failure the partly filled request is
    // dropped.
    return coder.failed() ? nullptr : request;
}

}  // namespace net
