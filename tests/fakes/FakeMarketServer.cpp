/*
 * Answers the clock page with the text set or, without one, the current epoch seconds, fraction
 * dropped; the mutex lets the text change between requests.
 */
#include "tests/fakes/FakeMarketServer.h"

#include "platform/foundation/Date.h"

namespace fakes {

FakeMarketServer::FakeMarketServer()
{
    serve("GET", "/unixtime.php", [this](const Request&) {
        std::lock_guard lock(m_mutex);
        return text(m_unixTime.value_or(std::to_string(static_cast<long long>(ns::Date::now().timeIntervalSince1970()))));
    });
}

void FakeMarketServer::setUnixTime(std::optional<std::string> text)
{
    std::lock_guard lock(m_mutex);
    m_unixTime = std::move(text);
}

}  // namespace fakes
