#include "tests/fakes/FakeMobileSite.h"

#include "platform/foundation/Configuration.h"
#include "platform/foundation/DateFormatter.h"

namespace fakes {

FakeMobileSite::FakeMobileSite()
{
    serve("GET", "/Upgrade.aspx", [this](const Request& request) {
        auto fields = exactly(decodeFields(request.query), { "ver" });
        std::string expected = "Pelmora_IPHONE_" + ns::Configuration::shared().string("app.version");
        if (!fields || (*fields)["ver"] != expected)
            return text("unknown version", 400);
        std::lock_guard lock(m_mutex);
        return text(m_upgradeReply);
    });
    serve("GET", "/Calendar.aspx", [this](const Request& request) {
        auto fields = exactly(decodeFields(request.query), { "date" });
        // The day as "yyyy-MM-dd", as the calendar screen sends it.
        if (!fields || !ns::DateFormatter("yyyy-MM-dd").dateFromString((*fields)["date"].get<std::string>()))
            return text("missing or malformed date", 400);
        std::lock_guard lock(m_mutex);
        auto day = m_calendar.find((*fields)["date"].get<std::string>());
        return json(day == m_calendar.end() ? ns::Value::array() : day->second);
    });
}

void FakeMobileSite::setUpgradeReply(std::string reply)
{
    std::lock_guard lock(m_mutex);
    m_upgradeReply = std::move(reply);
}

void FakeMobileSite::setCalendar(std::string date, ns::Value rows)
{
    std::lock_guard lock(m_mutex);
    m_calendar[std::move(date)] = std::move(rows);
}

}  // namespace fakes
