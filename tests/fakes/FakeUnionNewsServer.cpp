/*
 * Answers one fixed page with a JSON value that tests can replace at any time, under a mutex
 * shared by the page handler and the setter.
 */
#include "tests/fakes/FakeUnionNewsServer.h"

#include "platform/foundation/Value.h"

namespace fakes {

FakeUnionNewsServer::FakeUnionNewsServer()
{
    serve("GET", "/union/RMBprice/RMBprice.html", [this](const Request& request) {
        if (!request.query.empty())
            return text("unexpected query", 400);
        // Held while the reply is built, so it shows either the old rates or the new ones, not a
        // mix.
        std::lock_guard lock(m_mutex);
        return json(m_rates);
    });
}

void FakeUnionNewsServer::setRates(ns::Value rates)
{
    std::lock_guard lock(m_mutex);
    m_rates = std::move(rates);
}

ns::Value FakeUnionNewsServer::sampleRates()
{
    auto rate = [](const char* code, const char* name, const char* rmb, const char* money) {
        return ns::Value { { "code", code }, { "name", name }, { "rmb", rmb }, { "money", money } };
    };
    // The price is for "money" units: 652.30 for 100 USD is 6.523 CNY each, and 5.20 for 1000 KRW
    // is 0.0052.
    return ns::Value::array({ rate("USD", "美元", "652.30", "100"), rate("EUR", "欧元", "729.85", "100"),
        rate("JPY", "日元", "5.81", "100"), rate("HKD", "港币", "84.06", "100"), rate("GBP", "英镑", "1008.52", "100"),
        rate("AUD", "澳大利亚元", "472.15", "100"), rate("KRW", "韩元", "5.20", "1000") });
}

}  // namespace fakes
