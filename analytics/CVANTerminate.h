#pragma once
// A terminate record: one finished session with its length, the pages
// viewed in it and the position recorded in it, if any.

#include "analytics/CVANBaseEvent.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

class CVANTerminate final : public CVANBaseEvent {
public:
    static constexpr std::string_view kCodingClassName = "CVANTerminate";
    using PageView = std::pair<std::string, double>;  // page name, seconds

    explicit CVANTerminate(double duration = 0);
    explicit CVANTerminate(Decoding decoding) : CVANBaseEvent(decoding) {}

    // The length a session from `start` to `end` reports, in whole seconds:
    // one that seems to run over two hours (a device left on, a clock
    // changed) reports one hour, as the collector expects.
    static double sessionDuration(double start, double end);

    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }
    const std::vector<PageView>& pageViews() const { return m_pageViews; }
    void setPageViews(std::vector<PageView> pageViews) { m_pageViews = std::move(pageViews); }
    double latitude() const { return m_latitude; }
    double longitude() const { return m_longitude; }
    std::int64_t gps_time() const { return m_gpsTime; }
    void setLocation(double latitude, double longitude, std::int64_t gpsTimeMs);
    // Both coordinates non-zero and a time after 1970.
    bool hasGPSInfo() const;

    ns::Value attributes() const override;
    std::string description() const override;
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    static std::shared_ptr<CVANTerminate> initWithCoder(ns::KeyedUnarchiver& coder);

private:
    double m_duration { 0 };
    std::vector<PageView> m_pageViews;
    double m_latitude { 0 };
    double m_longitude { 0 };
    std::int64_t m_gpsTime { 0 };
};
