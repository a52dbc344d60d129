/*
 * Serves signed pages of flash items. The handler set up in the constructor decodes the query, has
 * its signature checked and only then cuts a page from the item list. The list and the accepted
 * zone can be replaced while server threads read them, so one mutex guards both. The signature
 * check takes and drops that mutex before the handler locks it for the list; nesting the two would
 * deadlock.
 */
#include "tests/fakes/FakeLiveFlashWebServer.h"

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"

#include <ctime>
#include <set>

namespace fakes {

namespace {

constexpr long long kWestmostOffset = -12 * 3600;
constexpr long long kEastmostOffset = 14 * 3600;
constexpr long long kOffsetStep = 15 * 60;  // zones lie whole quarter hours apart
constexpr long long kLastSecond = 253402300799;  // 9999-12-31 23:59:59 UTC

// The ten-minute stamp of the instant at a fixed offset from UTC; none for
// an instant no clock shows.
std::string stampAt(long long secondsSince1970, long long offset)
{
    // Checked before the offset is added, so a huge number from a request cannot overflow the sum.
    if (secondsSince1970 < 0 || secondsSince1970 > kLastSecond)
        return {};
    std::time_t at = static_cast<std::time_t>(secondsSince1970 + offset);
    std::tm wall {};
    if (!gmtime_r(&at, &wall))
        return {};
    // The tens digit of the minute, then a literal 0: the 13th at 09:47 gives "130940".
    return ns::format("%02d%02d%d0", wall.tm_mday, wall.tm_hour, wall.tm_min / 10);
}

}  // namespace

FakeLiveFlashWebServer::FakeLiveFlashWebServer()
{
    serve("GET", "/index.php", [this](const Request& request) {
        auto fields = exactly(decodeFields(request.query), { "page", "time", "last_id", "key" });
        if (!fields || (*fields)["page"] != "qvnews" || !signatureHolds(request, *fields))
            return text("key error", 403);
        std::string lastId = (*fields)["last_id"].get<std::string>();
        std::lock_guard lock(m_mutex);
        std::size_t start = 0;
        if (lastId != "0") {
            // An id not in the list leaves start at the end, so the page is empty. With 50 items
            // and last_id at index 19, start is 20 and the page holds 20 to 39.
            start = m_items.size();
            for (std::size_t i = 0; i < m_items.size(); ++i)
                if (ns::stringForKey(m_items[i], "newsid") == lastId)
                    start = i + 1;
        }
        ns::Value page = ns::Value::array();
        for (std::size_t i = start; i < m_items.size() && page.size() < kPageSize; ++i)
            page.push_back(m_items[i]);
        return json(page);
    });
}

bool FakeLiveFlashWebServer::signatureHolds(const Request& request, const ns::Value& fields)
{
    std::string time = fields["time"].get<std::string>();
    std::optional<std::string> host = request.header("Host");
    std::size_t keyAt = request.query.rfind("&key=");
    if (!host || keyAt == std::string::npos || time.empty()
        || time.find_first_not_of("0123456789") != std::string::npos)
        return false;
    std::string zone;
    {
        // Copies the zone so that the stamps and digests below are worked out without the lock.
        std::lock_guard lock(m_mutex);
        zone = m_timeZone;
    }
    std::string url = "http://" + *host + request.path + "?" + request.query.substr(0, keyAt);
    long long seconds = ns::longLongValue(time);
    std::set<std::string> stamps;
    // One known zone gives one stamp: the 12th at 14:37 formats as "121437", is cut to "12143" and
    // becomes "121430".
    if (!zone.empty())
        stamps.insert(
            ns::DateFormatter::format(ns::Date(static_cast<double>(seconds)), "ddHHmm", zone).substr(0, 5) + "0");
    else
        for (long long offset = kWestmostOffset; offset <= kEastmostOffset; offset += kOffsetStep)
            stamps.insert(stampAt(seconds, offset));
    std::string salt = ns::Configuration::shared().string("liveFlash.signingKey");
    // An instant out of range leaves an empty stamp in the set, and it must not count as a match.
    for (const std::string& stamp : stamps)
        if (!stamp.empty() && fields["key"] == signature({ url, stamp, salt }))
            return true;
    return false;
}

void FakeLiveFlashWebServer::setItems(ns::Value items)
{
    std::lock_guard lock(m_mutex);
    m_items = std::move(items);
}

void FakeLiveFlashWebServer::setTimeZone(std::string zone)
{
    std::lock_guard lock(m_mutex);
    m_timeZone = std::move(zone);
}

std::string FakeLiveFlashWebServer::hostAndPort() const { return ns::format("127.0.0.1:%d", port()); }

ns::Value FakeLiveFlashWebServer::makeItems(int newest, int count)
{
    ns::Value items = ns::Value::array();
    // makeItems(5, 3) numbers its items 5, 4, 3, and only 3 is a release. A release has n % 3 ==
    // 0, so its level is "1".
    for (int n = newest; n > newest - count; --n) {
        bool release = n % 3 == 0;
        items.push_back({ { "newsid", ns::format("20261212%010d", n) }, { "publishtime", "2026-12-12 08:30:00" },
            { "newstitle", ns::format("历史快讯 %d", n) }, { "newstype", release ? "118" : "0" },
            { "importantlevel", std::to_string(1 + n % 3) }, { "country", release ? "美国" : "" },
            { "currentvalue", release ? "1.4%" : "" }, { "previousvalue", release ? "1.2%" : "" },
            { "forecasevalue", release ? "1.3%" : "" }, { "newsanal", release ? "金银|美元" : "" } });
    }
    return items;
}

}  // namespace fakes
