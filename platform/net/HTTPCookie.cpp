/*
 * Turns one "Set-Cookie" value into a cookie and later decides which requests carry it. Parsing
 * reads the name and value pair, then walks all the attributes, and only afterwards settles
 * expiry, domain and path, so the order of different attributes does not matter. Matching leans on
 * what parsing stored: a lower-case domain, dotted in front unless the cookie is host-only, and a
 * path that is not empty.
 */
#include "platform/net/HTTPCookie.h"

#include "platform/foundation/Text.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace net {

namespace {

std::string trimCookieText(std::string_view text) { return ns::trimCharacters(text, " \t"); }

// Control characters would split the Cookie line the cookie goes back in.
bool hasControlCharacters(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; });
}

bool isIPAddress(std::string_view host)
{
    if (host.find(':') != std::string_view::npos)
        return true;
    return !host.empty()
        && std::all_of(host.begin(), host.end(), [](unsigned char c) { return std::isdigit(c) || c == '.'; });
}

// `host` is `domain` or lies under it.
bool domainMatches(std::string_view host, std::string_view domain)
{
    if (host == domain)
        return true;
    // The character before the suffix must be a dot: "shop.example.com" (16) under "example.com"
    // (11) looks at index 4, a dot, while "badexample.com" looks at index 2, a "d", and fails.
    return !isIPAddress(host) && host.size() > domain.size() && ns::hasSuffix(host, domain)
        && host[host.size() - domain.size() - 1] == '.';
}

// The folder of the URL's path: what a cookie without a Path is kept to.
std::string defaultCookiePath(const URL& url)
{
    const std::string& path = url.path();
    if (path.empty() || path.front() != '/')
        return "/";
    // "/shop/cart" gives "/shop" and "/shop/" gives "/shop" too; "/cart" has its only slash at 0
    // and gives "/".
    std::size_t slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::optional<long long> maxAgeSeconds(std::string_view text)
{
    if (text.empty() || !(text.front() == '-' || std::isdigit(static_cast<unsigned char>(text.front()))))
        return std::nullopt;
    long long seconds = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // On overflow from_chars still moves past all the digits, so this test refuses "60x" or a lone
    // "-" but lets a huge number through to the range check below.
    if (end != text.data() + text.size())
        return std::nullopt;
    if (error == std::errc::result_out_of_range)  // a huge age lives for ever; a huge negative one is gone
        return text.front() == '-' ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    return error == std::errc() ? std::optional(seconds) : std::nullopt;
}

}  // namespace

std::optional<HTTPCookie> HTTPCookie::fromSetCookie(std::string_view header, const URL& url, double now)
{
    if (hasControlCharacters(header) || url.host().empty())
        return std::nullopt;
    std::vector<std::string> parts = ns::split(header, ";");
    std::size_t equals = parts.front().find('=');
    if (equals == std::string::npos)
        return std::nullopt;
    HTTPCookie cookie;
    // Only the first "=" splits, so "a=b=c" is the name "a" with the value "b=c".
    cookie.name = trimCookieText(std::string_view(parts.front()).substr(0, equals));
    cookie.value = trimCookieText(std::string_view(parts.front()).substr(equals + 1));
    if (cookie.name.empty())
        return std::nullopt;

    std::optional<std::string> domain;
    std::optional<double> maxAgeExpiry;
    std::optional<double> expires;
    // When an attribute is repeated, the last usable one wins; an unreadable date or age, or a
    // path without a leading slash, leaves the earlier setting alone.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        std::size_t eq = part.find('=');
        std::string attribute = ns::asciiLowercase(trimCookieText(part.substr(0, eq)));
        std::string value = eq == std::string_view::npos ? std::string() : trimCookieText(part.substr(eq + 1));
        if (attribute == "expires") {
            time_t when = curl_getdate(value.c_str(), nullptr);
            if (when != -1)
                expires = double(when);
        } else if (attribute == "max-age") {
            if (auto seconds = maxAgeSeconds(value)) {
                // Zero or less: gone at once.
                if (*seconds <= 0)
                    maxAgeExpiry = 0;
                else
                    maxAgeExpiry = now + double(*seconds);
            }
        } else if (attribute == "domain") {
            std::string name = ns::asciiLowercase(value);
            if (!name.empty() && name.front() == '.')
                name.erase(0, 1);
            if (!name.empty())
                domain = name;
        } else if (attribute == "path") {
            if (!value.empty() && value.front() == '/')
                cookie.path = value;
        } else if (attribute == "secure") {
            cookie.secure = true;
        } else if (attribute == "httponly") {
            cookie.httpOnly = true;
        }
    }
    // An unreadable Max-Age has left maxAgeExpiry empty, so Expires still counts then.
    cookie.expiresDate = maxAgeExpiry ? maxAgeExpiry : expires;

    const std::string host = ns::asciiLowercase(url.host());
    // "shop.example.com" may name "example.com" but not "com"; "localhost" may name itself, since
    // the dot is only asked for when the two differ.
    if (domain) {
        // Only a domain the host lies in, and never a bare top-level name.
        if (!domainMatches(host, *domain) || (*domain != host && domain->find('.') == std::string::npos))
            return std::nullopt;
        cookie.hostOnly = false;
        cookie.domain = "." + *domain;
    } else {
        cookie.hostOnly = true;
        cookie.domain = host;
    }
    if (cookie.path.empty())
        cookie.path = defaultCookiePath(url);
    return cookie;
}

bool HTTPCookie::matches(const URL& url) const
{
    const std::string host = ns::asciiLowercase(url.host());
    // A domain cookie's stored dot is cut off before comparing, so ".example.com" also matches the
    // host "example.com" itself.
    if (hostOnly ? host != domain : !domainMatches(host, std::string_view(domain).substr(1)))
        return false;
    if (secure && url.scheme() != "https")
        return false;
    const std::string& requestPath = url.path().empty() ? std::string("/") : url.path();
    if (requestPath == path)
        return true;
    // "/shop" covers "/shop/cart" but not "/shopping". The index is in range because equal paths
    // have returned above, so a request path with this prefix is longer than it.
    return ns::hasPrefix(requestPath, path) && (path.back() == '/' || requestPath[path.size()] == '/');
}

}  // namespace net
