#pragma once
// Sends the client's UDP feeds (quote push, live flash) to fake servers on the
// loopback: each named host setting becomes the loopback address, and
// "net.connectTo" maps the feeds' usual ports to the servers' own ports.
// A server is anything with connectTo(host), like the fakes in tests/fakes.

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Value.h"

#include <initializer_list>

namespace testsupport {

inline constexpr const char* kLoopbackHost = "127.0.0.1";

template <class... Servers>
void sendUdpFeedsTo(std::initializer_list<const char*> hostSettings, const Servers&... servers)
{
    ns::Configuration& settings = ns::Configuration::shared();
    for (const char* key : hostSettings)
        settings.set(key, kLoopbackHost);
    settings.set("net.connectTo", ns::Value::array({ servers.connectTo(kLoopbackHost)... }));
}

}  // namespace testsupport
