/*
 * Recognises the URL that ends a web login and turns its query into name and value pairs. A caller
 * checks the URL with isCallback first, then passes the query to readQuery, which deciphers it
 * when needed and leaves the splitting to parseUrl. No state is kept between calls.
 */
#include "social/CVSOauthCallback.h"

#include "platform/foundation/Text.h"
#include "social/CVSocialCryptor.h"

bool CVSOauthCallback::isCallback(
    std::string_view url, const std::optional<net::URL>& serviceURL, std::string_view callbackPath)
{
    auto parsed = net::URL::fromString(url);
    // An empty callback path is turned down first, as it could otherwise equal the path of a URL
    // that has none.
    if (!parsed || !serviceURL || callbackPath.empty() || parsed->path() != callbackPath)
        return false;
    return parsed->scheme() == serviceURL->scheme() && ns::equalsIgnoringCase(parsed->host(), serviceURL->host())
        && parsed->effectivePort() == serviceURL->effectivePort();
}

std::optional<CVSOauthCallback::Pairs> CVSOauthCallback::readQuery(std::string_view query)
{
    std::size_t marker = query.find(kCipherMarker);
    if (marker == std::string_view::npos)
        return parseUrl(query);
    // Everything after the marker is cipher text, up to the end of the query.
    std::string cipher(query.substr(marker + std::string_view(kCipherMarker).size()));
    if (cipher.find('%') != std::string::npos) {
        auto unescaped = ns::percentUnescape(cipher);
        if (!unescaped)
            return std::nullopt;
        cipher = std::move(*unescaped);
    }
    auto plain = CVSocialCryptor::AES128Decrypt(cipher);
    if (!plain)
        return std::nullopt;
    return parseUrl(*plain);
}

CVSOauthCallback::Pairs CVSOauthCallback::parseUrl(std::string_view query)
{
    Pairs pairs;
    for (const std::string& piece : ns::split(query, "&")) {
        std::size_t equals = piece.find('=');
        if (equals == std::string::npos)
            continue;
        auto name = ns::percentUnescape(std::string_view(piece).substr(0, equals));
        auto value = ns::percentUnescape(std::string_view(piece).substr(equals + 1));
        // "a=b=c" gives a with "b=c"; "=x" has an empty name and is dropped.
        if (name && value && !name->empty())
            pairs.emplace(std::move(*name), std::move(*value));
    }
    return pairs;
}
