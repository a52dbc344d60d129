#pragma once
// The union-news server: GET /union/RMBprice/RMBprice.html, with no query,
// answers the CNY prices of foreign currencies as a JSON array of
// {"code", "name", "rmb", "money"} texts ("rmb" CNY buy "money" units).

#include "platform/foundation/Value.h"
#include "tests/fakes/FakePeer.h"

#include <mutex>

namespace fakes {

class FakeUnionNewsServer : public FakePeer {
public:
    FakeUnionNewsServer();
    // Stops serving first: the replies read the members.
    ~FakeUnionNewsServer() override { stop(); }

    void setRates(ns::Value rates);
    // A few currencies at plausible prices.
    static ns::Value sampleRates();

private:
    std::mutex m_mutex;
    ns::Value m_rates = ns::Value::array();
};

}  // namespace fakes
