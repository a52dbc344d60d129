/*
 * Computes the length of a finished session and converts its record to a report, a log text and an
 * archive entry. The report drops an absent position or an empty page list, while the archive
 * writes them all. Page views take the same list form in all three, built by pageViewsValue and
 * checked entry by entry on the way back.
 */
#include "analytics/CVANTerminate.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <algorithm>
#include <cmath>

CVANTerminate::CVANTerminate(double duration) : m_duration(duration)
{
    setType("terminate");
}

double CVANTerminate::sessionDuration(double start, double end)
{
    constexpr double kLongest = 7200;
    constexpr double kReportedWhenLonger = 3600;
    double seconds = std::trunc(std::max(0.0, end - start));
    return seconds > kLongest ? kReportedWhenLonger : seconds;
}

void CVANTerminate::setLocation(double latitude, double longitude, std::int64_t gpsTimeMs)
{
    m_latitude = latitude;
    m_longitude = longitude;
    m_gpsTime = gpsTimeMs;
}

// Stricter than attributes(), which reports coordinates even without a time. Zero stands for an
// unset coordinate here, so a position exactly on the equator or the prime meridian counts as
// none.
bool CVANTerminate::hasGPSInfo() const
{
    return m_latitude != 0 && m_longitude != 0 && m_gpsTime > 0;
}

namespace {

// Builds a list of [name, seconds] pairs, such as [["Home",12.5]]. A list keeps the order of the
// views and lets a page appear more than once, which an object keyed by name could not.
ns::Value pageViewsValue(const std::vector<CVANTerminate::PageView>& pageViews)
{
    ns::Value list = ns::Value::array();
    for (const auto& [name, seconds] : pageViews)
        list.push_back(ns::Value::array({ name, seconds }));
    return list;
}

}  // namespace

ns::Value CVANTerminate::attributes() const
{
    auto attributes = CVANBaseEvent::attributes();
    attributes["duration"] = m_duration;
    if (!m_pageViews.empty())
        attributes["activities"] = pageViewsValue(m_pageViews);
    if (m_latitude != 0 && m_longitude != 0) {
        attributes["lat"] = m_latitude;
        attributes["lng"] = m_longitude;
    }
    // The time is tested apart from the coordinates, so either may be reported without the other.
    if (m_gpsTime > 0)
        attributes["gps_time"] = m_gpsTime;
    return attributes;
}

std::string CVANTerminate::description() const
{
    return descriptionWith(ns::format(" duration=%f,pageViews=%@,latitude=%f,longitude=%f,gps_time=%lld", m_duration,
                                      pageViewsValue(m_pageViews).dump(), m_latitude, m_longitude,
                                      static_cast<long long>(m_gpsTime)));
}

// The keys must match those in initWithCoder. Renaming one would leave the value in archives
// already saved unread.
void CVANTerminate::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    CVANBaseEvent::encodeWithCoder(coder);
    coder.encodeDouble(m_duration, "self.duration");
    coder.encodeValue(pageViewsValue(m_pageViews), "self.pageViews");
    coder.encodeDouble(m_latitude, "self.latitude");
    coder.encodeDouble(m_longitude, "self.longitude");
    coder.encodeInt64(m_gpsTime, "self.gps_time");
}

std::shared_ptr<CVANTerminate> CVANTerminate::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto record = std::make_shared<CVANTerminate>(Decoding {});
    record->decodeBase(coder);
    record->m_duration = coder.decodeDouble("self.duration");
    auto pageViews = coder.decodeValue("self.pageViews");
    // The stored value is checked before use: an entry that is not a pair of text and number is
    // skipped and the rest are kept. The size test has to come before the two elements are read.
    if (pageViews.is_array()) {
        for (const auto& entry : pageViews) {
            if (entry.is_array() && entry.size() == 2 && entry[0].is_string() && entry[1].is_number())
                record->m_pageViews.emplace_back(entry[0].get<std::string>(), entry[1].get<double>());
        }
    }
    record->m_latitude = coder.decodeDouble("self.latitude");
    record->m_longitude = coder.decodeDouble("self.longitude");
    record->m_gpsTime = coder.decodeInt64("self.gps_time");
    return record;
}
