#include "social/CVSOauthCallback.h"
#include "tests/fuzz/FuzzTarget.h"

#include "platform/foundation/Text.h"

#include <cstdlib>
#include <string_view>

// A login page's navigation: any URL a page may ask for, read as a
// callback. Names are never empty, and a URL on another origin is never a
// callback whatever its path.
BRENMOOR_FUZZ_TARGET(CVSOauthCallback)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& [name, value] : CVSOauthCallback::parseUrl(text)) {
        if (name.empty())
            std::abort();
    }
    static const auto service = net::URL::fromString("https://share.example.cn/");
    std::string url = "https://other.example.cn/blipper2/main?";
    url.append(text);
    if (CVSOauthCallback::isCallback(url, service, "/blipper2/main"))
        std::abort();
    if (auto parsed = net::URL::fromString(text); parsed
        && CVSOauthCallback::isCallback(text, service, "/blipper2/main")
        && ns::asciiLowercase(parsed->host()) != "share.example.cn")
        std::abort();
    return 0;
}
