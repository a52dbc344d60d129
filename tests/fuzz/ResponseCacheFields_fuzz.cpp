#include "platform/net/HTTPCookie.h"
#include "platform/net/URLCache.h"
#include "tests/fuzz/FuzzTarget.h"

#include <string>
#include <string_view>

// What a server says about keeping its reply: a "Set-Cookie" value (the
// first line), then the fields the response cache reads (Cache-Control,
// Expires, Date, Age, Vary and ETag, from the second line on).
BRENMOOR_FUZZ_TARGET(ResponseCacheFields)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t line = input.find('\n');
    std::string_view setCookie = input.substr(0, line);
    std::string_view fields = line == std::string_view::npos ? std::string_view() : input.substr(line + 1);

    const net::URL url = *net::URL::fromString("https://m.quotes.example/account/list?x=1");
    if (auto cookie = net::HTTPCookie::fromSetCookie(setCookie, url, 1'700'000'000.0))
        (void)cookie->matches(url);

    net::HTTPHeaderFields headers;
    for (const char* name : { "Cache-Control", "Expires", "Date", "Age", "Vary", "ETag" })
        headers.add(name, std::string(fields));
    net::URLRequest request(url);
    request.setValue(std::string(fields), "Cache-Control");
    net::URLCache cache;
    cache.storeCachedResponse({ net::HTTPURLResponse(url, 200, headers), { 'x' } }, request);
    (void)net::URLCache::mayStore(request, net::HTTPURLResponse(url, 200, headers));
    (void)cache.lookup(request);
    return 0;
}
