#pragma once
// One cookie as a server set it, after the usual cookie rules: a cookie
// without a Domain attribute is kept to the host that set it (host-only);
// one with a Domain goes to that domain and its subdomains, and a server may
// only name a domain its own host lies in. Max-Age wins over Expires; a
// cookie with neither lives as long as the process.

#include "platform/net/URL.h"

#include <optional>
#include <string>
#include <string_view>

namespace net {

struct HTTPCookie {
    std::string name;
    std::string value;
    // Lower case; without a leading dot for a host-only cookie, with one for
    // a domain cookie (as the platform lists them).
    std::string domain;
    std::string path;
    // Seconds since 1970; nullopt for a session cookie.
    std::optional<double> expiresDate;
    bool secure { false };
    bool httpOnly { false };
    bool hostOnly { true };

    // The cookie of one "Set-Cookie" value received from `url` at `now`;
    // nullopt when the value is malformed or names a domain the URL's host
    // is not in. An expiry in the past gives a cookie that deletes its
    // namesake (isExpired).
    static std::optional<HTTPCookie> fromSetCookie(std::string_view header, const URL& url, double now);

    bool isExpired(double now) const { return expiresDate && *expiresDate <= now; }
    // Whether a request to `url` carries it.
    bool matches(const URL& url) const;
    // Name, domain and path: a cookie replaces the one with the same three.
    bool isSameCookie(const HTTPCookie& other) const
    {
        return name == other.name && domain == other.domain && path == other.path;
    }
};

}  // namespace net
