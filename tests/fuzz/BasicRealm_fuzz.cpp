#include "platform/net/AuthenticationChallenge.h"
#include "tests/fuzz/FuzzTarget.h"

#include <string_view>

// The WWW-Authenticate field of a 401 reply, as a server sends it.
BRENMOOR_FUZZ_TARGET(BasicRealm)
{
    net::HTTPHeaderFields fields;
    fields.add("WWW-Authenticate", std::string_view(reinterpret_cast<const char*>(data), size));
    net::HTTPURLResponse response(*net::URL::fromString("http://127.0.0.1/"), 401, fields);
    if (auto realm = net::AuthenticationChallenge::basicRealm(response))
        (void)realm->size();
    return 0;
}
