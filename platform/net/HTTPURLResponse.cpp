/*
 * Models the head of a reply and works out its media type, charset and length once, in the
 * constructor. Only the URL, status code and header fields are archived; decoding runs the same
 * constructor, so the derived values are computed afresh and cannot disagree with the headers. The
 * status phrases serve both error messages and callers that want the bare text.
 */
#include "platform/net/HTTPURLResponse.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Text.h"

#include <charconv>
#include <cstdio>

namespace net {

namespace {

// The platform's phrases, lower case as it gives them.
const char* phraseFor(long code)
{
    switch (code) {
    case 100: return "continue";
    case 101: return "switching protocols";
    case 200: return "no error";
    case 201: return "created";
    case 202: return "accepted";
    case 203: return "non-authoritative information";
    case 204: return "no content";
    case 205: return "reset content";
    case 206: return "partial content";
    case 300: return "multiple choices";
    case 301: return "moved permanently";
    case 302: return "found";
    case 303: return "see other";
    case 304: return "not modified";
    case 305: return "needs proxy";
    case 307: return "temporarily redirected";
    case 308: return "permanent redirect";
    case 400: return "bad request";
    case 401: return "unauthorized";
    case 402: return "payment required";
    case 403: return "forbidden";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 406: return "unacceptable";
    case 407: return "proxy authentication required";
    case 408: return "request timed out";
    case 409: return "conflict";
    case 410: return "no longer exists";
    case 411: return "length required";
    case 412: return "precondition failed";
    case 413: return "request too large";
    case 414: return "requested URL too long";
    case 415: return "unsupported media type";
    case 416: return "requested range not satisfiable";
    case 417: return "expectation failed";
    case 429: return "too many requests";
    case 500: return "internal server error";
    case 501: return "unimplemented";
    case 502: return "bad gateway";
    case 503: return "service unavailable";
    case 504: return "gateway timed out";
    case 505: return "unsupported version";
    default: break;
    }
    // Codes without a phrase of their own fall back to their class: 299 gives "success" and 418
    // "client error". Codes outside 100 to 599, such as 0, end up with "server error" as well.
    if (code >= 100 && code < 200)
        return "informational";
    if (code >= 200 && code < 300)
        return "success";
    if (code >= 300 && code < 400)
        return "redirected";
    if (code >= 400 && code < 500)
        return "client error";
    if (code >= 500 && code < 600)
        return "server error";
    return "server error";
}

}  // namespace

HTTPURLResponse::HTTPURLResponse(URL url, long statusCode, HTTPHeaderFields headerFields)
    : m_url(std::move(url))
    , m_statusCode(statusCode)
    , m_headers(std::move(headerFields))
{
    // Reads m_headers, since the headerFields parameter has already been moved from. For
    // "Text/HTML; Charset="UTF-8"" the type becomes "text/html" and the encoding name "utf-8".
    if (auto contentType = m_headers.value("Content-Type")) {
        std::vector<std::string> parts = ns::split(*contentType, ";");
        m_mimeType = ns::asciiLowercase(ns::trimWhitespace(parts.front()));
        for (std::size_t i = 1; i < parts.size(); ++i) {
            std::string parameter = ns::trimWhitespace(parts[i]);
            // Lower case is used only for this comparison; the value is then cut from the original
            // text after the 8 characters of "charset=". An empty value is ignored, and a later
            // non-empty charset replaces an earlier one.
            if (!ns::hasPrefix(ns::asciiLowercase(parameter), "charset="))
                continue;
            std::string value = ns::trimCharacters(ns::trimWhitespace(parameter.substr(8)), "\"'");
            if (!value.empty())
                m_textEncodingName = ns::asciiLowercase(value);
        }
    }
    if (auto length = m_headers.value("Content-Length")) {
        // from_chars does not skip leading blanks, hence the trim.
        std::string text = ns::trimWhitespace(*length);
        long long value = -1;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be one non-negative number that fits. "12x", "-5", an overflowing
        // number, or "10, 10" as joined from two repeated fields all leave the length at -1.
        if (error == std::errc() && end == text.data() + text.size() && value >= 0)
            m_expectedContentLength = value;
    }
}

std::string HTTPURLResponse::localizedStringForStatusCode(long statusCode)
{
    return phraseFor(statusCode);
}

std::string HTTPURLResponse::requestFailedDescription(long statusCode, std::string_view format)
{
    // The phrase is passed first and the code second, so a translated format has to take them in
    // that order. With the default format, 503 gives "Request failed: service unavailable (503)".
    return ns::format(format, localizedStringForStatusCode(statusCode), statusCode);
}

ns::Value HTTPURLResponse::dictionaryValue() const
{
    return { { "URL", m_url.absoluteString() }, { "statusCode", m_statusCode },
             { "allHeaderFields", m_headers.dictionaryValue() } };
}

std::string HTTPURLResponse::description() const
{
    // Room for a 64-bit address in hexadecimal with its prefix; snprintf would cut a longer text
    // rather than overrun.
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<const void*>(this));
    return ns::format("<HTTPURLResponse: %@> { URL: %@ } { Status Code: %ld, Headers %@ }", pointer,
                      m_url.absoluteString(), m_statusCode, m_headers.dictionaryValue());
}

void HTTPURLResponse::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    // These three keys must stay the same as those initWithCoder reads, or existing archives no
    // longer decode.
    coder.encodeString(m_url.absoluteString(), "URL");
    coder.encodeInt64(m_statusCode, "statusCode");
    coder.encodeValue(m_headers.dictionaryValue(), "allHeaderFields");
}

std::shared_ptr<HTTPURLResponse> HTTPURLResponse::initWithCoder(ns::KeyedUnarchiver& coder)
{
    // A response cannot exist without a URL, so a bad one is reported on the coder as corrupt data
    // before anything else is decoded.
    auto url = URL::fromString(coder.decodeString("URL"));
    if (!url) {
        coder.failWithError(ns::Error::make(ns::Error::kCocoaDomain, ns::KeyedUnarchiver::kReadCorruptError,
                                            "The archived response has no valid URL."));
        return nullptr;
    }
    auto response = std::make_shared<HTTPURLResponse>(*url, static_cast<long>(coder.decodeInt64("statusCode")),
                                                      HTTPHeaderFields::fromDictionary(coder.decodeValue("allHeaderFields")));
    // Asked last, after all the fields have been read, so that a response built while the coder
    // was in a failed state is not handed out.
    return coder.failed() ? nullptr : response;
}

}  // namespace net
