/*
 * Keeps the cookies in one list under a mutex and builds the "Cookie" field from those that match
 * a URL. Replies come in through setCookiesFromResponse, which parses each value and hands it to
 * setCookie; requests go out through cookieHeaderForURL, which joins what cookiesForURL picks.
 * Expired cookies are swept when the list is read, not by a timer.
 */
#include "platform/net/HTTPCookieStorage.h"

#include "platform/foundation/Clock.h"

#include <algorithm>

namespace net {

HTTPCookieStorage& HTTPCookieStorage::sharedHTTPCookieStorage()
{
    static HTTPCookieStorage storage;
    return storage;
}

// Takes no lock itself: the caller must already hold m_mutex. It can be const because the list is
// mutable.
void HTTPCookieStorage::dropExpired(double now) const
{
    std::erase_if(m_cookies, [now](const HTTPCookie& cookie) { return cookie.isExpired(now); });
}

std::vector<HTTPCookie> HTTPCookieStorage::cookies() const
{
    std::lock_guard lock(m_mutex);
    dropExpired(ns::Clock::current().now());
    return m_cookies;
}

std::vector<HTTPCookie> HTTPCookieStorage::cookiesForURL(const URL& url) const
{
    std::vector<HTTPCookie> matching;
    {
        std::lock_guard lock(m_mutex);
        dropExpired(ns::Clock::current().now());
        for (const HTTPCookie& cookie : m_cookies) {
            if (cookie.matches(url))
                matching.push_back(cookie);
        }
    }
    // Sorts the local copy after the lock is released. The stable sort keeps cookies with equally
    // long paths in stored order.
    std::stable_sort(matching.begin(), matching.end(),
        [](const HTTPCookie& a, const HTTPCookie& b) { return a.path.size() > b.path.size(); });
    return matching;
}

void HTTPCookieStorage::setCookie(const HTTPCookie& cookie)
{
    std::lock_guard lock(m_mutex);
    auto same =
        std::find_if(m_cookies.begin(), m_cookies.end(), [&](const HTTPCookie& c) { return c.isSameCookie(cookie); });
    // Checked before replacing, so a server can delete a cookie by sending its namesake with a
    // past expiry.
    if (cookie.isExpired(ns::Clock::current().now())) {
        if (same != m_cookies.end())
            m_cookies.erase(same);
    } else if (same != m_cookies.end()) {
        *same = cookie;
    } else {
        m_cookies.push_back(cookie);
    }
}

void HTTPCookieStorage::setCookiesFromResponse(const std::vector<std::string>& setCookieValues, const URL& url)
{
    // No lock is held here, because setCookie takes the mutex for each cookie and std::mutex must
    // not be locked twice by one thread.
    const double now = ns::Clock::current().now();
    for (const std::string& value : setCookieValues) {
        if (auto cookie = HTTPCookie::fromSetCookie(value, url, now))
            setCookie(*cookie);
    }
}

void HTTPCookieStorage::deleteCookie(const HTTPCookie& cookie)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_cookies, [&](const HTTPCookie& c) { return c.isSameCookie(cookie); });
}

std::optional<std::string> HTTPCookieStorage::cookieHeaderForURL(const URL& url) const
{
    std::string header;
    for (const HTTPCookie& cookie : cookiesForURL(url)) {
        if (!header.empty())
            header += "; ";
        header += cookie.name + "=" + cookie.value;
    }
    // Each matching cookie adds at least its "=", so an empty header means that none matched.
    return header.empty() ? std::nullopt : std::optional(header);
}

}  // namespace net
