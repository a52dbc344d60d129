#pragma once
// Points the peers the start-up talks to (the quote and live-flash feeds,
// the data server, the mobile site) at a test's fakes.

#include "platform/foundation/Configuration.h"
#include "tests/fakes/FakeDataServer.h"
#include "tests/fakes/FakeLiveFlashServer.h"
#include "tests/fakes/FakeMobileSite.h"
#include "tests/fakes/FakeUdpQuoteServer.h"
#include "tests/support/LoopbackUdpFeeds.h"

namespace apptest {

inline void sendStartUpTo(const fakes::FakeUdpQuoteServer& quotes, const fakes::FakeLiveFlashServer& live,
    const fakes::FakeDataServer& data, const fakes::FakeMobileSite& mobile)
{
    testsupport::sendUdpFeedsTo({ "market.pushHost", "liveFlash.host" }, quotes, live);
    auto& settings = ns::Configuration::shared();
    settings.set("dataServer.baseUrl", data.url(""));
    settings.set("mobileSite.baseUrl", mobile.url(""));
}

}  // namespace apptest
