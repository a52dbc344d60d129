/*
 * Serves the update check, the day's calendar and two XML documents from values that the setters
 * may change at any time. The constructor registers the handlers once; each reads the members when
 * a request arrives, so a new value shows in the next reply. Handlers and setters share m_mutex,
 * which is released only while a calendar source runs. The two static builders produce XML that a
 * caller can pass to setAppWall() and setActivities().
 */
#include "tests/fakes/FakeMobileSite.h"

#include "platform/foundation/Configuration.h"
#include "tests/fakes/BeijingTime.h"

namespace fakes {

FakeMobileSite::FakeMobileSite()
{
    serve("GET", "/Upgrade.aspx", [this](const Request& request) {
        auto fields = exactly(decodeFields(request.query), { "ver" });
        // The setting is read for each request: with "app.version" at "3.2", only
        // "Pelmora_IPHONE_3.2" is accepted.
        std::string expected = "Pelmora_IPHONE_" + ns::Configuration::shared().string("app.version");
        if (!fields || (*fields)["ver"] != expected)
            return text("unknown version", 400);
        std::lock_guard lock(m_mutex);
        return text(m_upgradeReply);
    });
    serve("GET", "/Calendar.aspx", [this](const Request& request) {
        auto fields = exactly(decodeFields(request.query), { "date" });
        // The day as "yyyy-MM-dd", as the calendar screen sends it.
        if (!fields || !BeijingTime::parse((*fields)["date"].get<std::string>(), "yyyy-MM-dd"))
            return text("missing or malformed date", 400);
        const std::string date = (*fields)["date"].get<std::string>();
        // The source is copied under the lock and called outside it, so it may call this object's
        // setters without deadlocking, and a slow one doesn't hold up other requests.
        CalendarSource source;
        {
            std::lock_guard lock(m_mutex);
            source = m_calendarSource;
        }
        // An empty array from the source is an answer and is sent as it is; only nullopt falls
        // through to the stored rows.
        if (source) {
            if (std::optional<ns::Value> rows = source(date))
                return json(std::move(*rows));
        }
        std::lock_guard lock(m_mutex);
        auto day = m_calendar.find(date);
        return json(day == m_calendar.end() ? ns::Value::array() : day->second);
    });
    // Each handler captures a pointer to its member rather than the text, so a document set after
    // construction is found. The pointer is copied because the loop's variables are gone by the
    // time a request comes.
    for (auto [path, document] : { std::pair { "/ios/ad.xml", &m_appWall }, std::pair { "/actity/nolb.xml", &m_activities } })
        serve("GET", path, [this, document](const Request& request) {
            if (!request.query.empty())
                return text("unexpected query", 400);
            std::lock_guard lock(m_mutex);
            if (!*document)
                return text("not found", 404);
            return text(**document).type("text/xml");
        });
}

void FakeMobileSite::setAppWall(std::string xml)
{
    std::lock_guard lock(m_mutex);
    m_appWall = std::move(xml);
}

void FakeMobileSite::setActivities(std::string xml)
{
    std::lock_guard lock(m_mutex);
    m_activities = std::move(xml);
}

// Numbers items from 1, so a count of 2 refers to banner1.png and banner2.png, and 0 gives a wall
// without items. Both bases are inserted unescaped and followed by a slash, so they must be valid
// XML text without a trailing slash.
std::string FakeMobileSite::appWallXml(std::size_t count, const std::string& imageBase, const std::string& pageBase)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><advertise><version name=\"iphone\">";
    for (std::size_t i = 1; i <= count; ++i) {
        std::string n = std::to_string(i);
        xml += "<item><title>推荐应用" + n + "</title><linktype>1</linktype><imageurl>" + imageBase + "/banner" + n
            + ".png</imageurl><itunesurl>" + pageBase + "/app" + n + "</itunesurl><imagewidth>640</imagewidth>"
            "<imageheight>200</imageheight><EventID>" + n + "</EventID></item>";
    }
    return xml + "</version></advertise>";
}

std::string FakeMobileSite::activitiesXml(std::size_t count, const std::string& imageBase, const std::string& pageBase)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><slides updatetime=\"2026-12-12\">";
    for (std::size_t i = 1; i <= count; ++i) {
        std::string n = std::to_string(i);
        xml += "<slide src=\"" + imageBase + "/activity" + n + ".png\" bgsrc=\"" + imageBase + "/background" + n
            + ".png\" href=\"" + pageBase + "/activity" + n + ".html\" target=\"_blank\" title=\"活动" + n + "\"/>";
    }
    return xml + "</slides>";
}

void FakeMobileSite::setUpgradeReply(std::string reply)
{
    std::lock_guard lock(m_mutex);
    m_upgradeReply = std::move(reply);
}

// An empty function removes the source, leaving only the rows from setCalendar().
void FakeMobileSite::setCalendarSource(CalendarSource source)
{
    std::lock_guard lock(m_mutex);
    m_calendarSource = std::move(source);
}

void FakeMobileSite::setCalendar(std::string date, ns::Value rows)
{
    std::lock_guard lock(m_mutex);
    m_calendar[std::move(date)] = std::move(rows);
}

}  // namespace fakes
