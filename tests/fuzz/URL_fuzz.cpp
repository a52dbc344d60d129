// A URL from outside (a redirect, a link in a reply) and a reference resolved
// against it (first line, then the rest), and the rest again as a reply's
// Content-Type: what is read reads again to the same components, a resolved
// reference is an absolute URL, and the response can be shown as text.
#include "platform/foundation/Text.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URL.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string_view>

namespace {

void mustReadAgain(const net::URL& url)
{
    std::optional<net::URL> again = net::URL::fromString(url.absoluteString());
    if (!again || again->scheme() != url.scheme() || again->host() != url.host() || again->port() != url.port()
        || again->user() != url.user() || again->password() != url.password() || again->path() != url.path()
        || again->query() != url.query() || again->fragment() != url.fragment())
        std::abort();
    (void)url.effectivePort();
}

}  // namespace

BRENMOOR_FUZZ_TARGET(URL)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t newline = text.find('\n');
    std::string_view first = text.substr(0, newline);
    std::string_view rest = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    std::optional<net::URL> url = net::URL::fromString(first);
    if (!url)
        return 0;
    mustReadAgain(*url);
    // A resolved reference is an absolute URL. (Its components can differ
    // from those of its text read again: an open question.)
    if (std::optional<net::URL> resolved = net::URL::resolve(rest, *url);
        resolved && !net::URL::fromString(resolved->absoluteString()))
        std::abort();
    // Header fields keep their bytes as they came; only text is checked
    // here (bytes that are not UTF-8 in a header are an open question).
    if (!ns::isValidUtf8(rest))
        return 0;
    net::HTTPHeaderFields fields;
    fields.set("Content-Type", std::string(rest));
    fields.set("Content-Length", std::string(rest));
    net::HTTPURLResponse response(*url, 200, fields);
    fuzzsupport::mustSerialise(response.dictionaryValue());
    fuzzsupport::mustSerialise(ns::Value(response.MIMEType()));
    (void)response.expectedContentLength();
    return 0;
}
