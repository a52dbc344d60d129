#pragma once
// The process's cookie store: every URL load that handles cookies (the
// request's HTTPShouldHandleCookies, on by default) keeps the reply's
// "Set-Cookie" fields here and sends the matching cookies back. Kept in
// memory for the life of the process. Thread-safe.

#include "platform/net/HTTPCookie.h"
#include "platform/net/URL.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace net {

class HTTPCookieStorage {
public:
    static HTTPCookieStorage& sharedHTTPCookieStorage();

    // Every cookie not yet expired, in the order they were first set.
    std::vector<HTTPCookie> cookies() const;
    // Those a request to `url` carries, longest path first.
    std::vector<HTTPCookie> cookiesForURL(const URL& url) const;
    // Stores it in place of the one of the same name, domain and path; an
    // expired cookie only removes that one.
    void setCookie(const HTTPCookie& cookie);
    // The "Set-Cookie" values of a reply from `url`; malformed ones and
    // those for another domain are dropped.
    void setCookiesFromResponse(const std::vector<std::string>& setCookieValues, const URL& url);
    void deleteCookie(const HTTPCookie& cookie);

    // The "Cookie" field for a request to `url`; nullopt when none matches.
    std::optional<std::string> cookieHeaderForURL(const URL& url) const;

private:
    void dropExpired(double now) const;

    mutable std::mutex m_mutex;
    mutable std::vector<HTTPCookie> m_cookies;
};

}  // namespace net
