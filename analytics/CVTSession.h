/*
 * Gathers a session's identity, times, pages, locations and traffic into one record. Scalars sit
 * in the fields directly, while pages, locations and traffic are records of their own, held
 * through shared pointers. Writing or describing the session therefore walks down into each of
 * them by calling its own method. The class stores what it is given and derives nothing.
 */
#pragma once
// One finished session with its pages.

#include "analytics/CVTField.h"
#include "analytics/CVTRecord.h"

#include <memory>
#include <string_view>

// Declared, not included, to keep this header light; whoever reads or fills the nested records
// includes their headers.
class CVTLocation;
class CVTPage;
class CVTTraffic;
namespace ns {
class KeyedUnarchiver;
}

class CVTSession final : public CVTRecord {
public:
    static constexpr const char* kStructName = "Session";
    static constexpr std::string_view kCodingClassName = "CVTSession";

    CVTSession() = default;
    // Every field set, nil object values included; no defaults apply.
    CVTSession(cvt::String::Value id, cvt::I64::Value start_time, cvt::I64::Value end_time, cvt::I64::Value duration, cvt::List<CVTPage>::Value pages, cvt::List<CVTLocation>::Value locations, cvt::Struct<CVTTraffic>::Value traffic);

    const cvt::String::Value& id() const { return m_id.value; }
    void setId(cvt::String::Value value) { m_id.set(std::move(value)); }
    bool idIsSet() const { return m_id.isSet; }
    void unsetId() { m_id.unset(); }
    const cvt::I64::Value& start_time() const { return m_start_time.value; }
    void setStart_time(cvt::I64::Value value) { m_start_time.set(std::move(value)); }
    bool start_timeIsSet() const { return m_start_time.isSet; }
    void unsetStart_time() { m_start_time.unset(); }
    const cvt::I64::Value& end_time() const { return m_end_time.value; }
    void setEnd_time(cvt::I64::Value value) { m_end_time.set(std::move(value)); }
    bool end_timeIsSet() const { return m_end_time.isSet; }
    void unsetEnd_time() { m_end_time.unset(); }
    const cvt::I64::Value& duration() const { return m_duration.value; }
    // Not computed from the other times. With start_time 1000 and end_time 4000, duration stays as
    // it was until a caller passes 3000 here.
    void setDuration(cvt::I64::Value value) { m_duration.set(std::move(value)); }
    bool durationIsSet() const { return m_duration.isSet; }
    void unsetDuration() { m_duration.unset(); }
    // A nil list and an empty one are different values, so check for nil before iterating.
    const cvt::List<CVTPage>::Value& pages() const { return m_pages.value; }
    // The list must hold no null page: one makes write() throw, and toBinary() then yields nothing
    // for the whole session.
    void setPages(cvt::List<CVTPage>::Value value) { m_pages.set(std::move(value)); }
    bool pagesIsSet() const { return m_pages.isSet; }
    void unsetPages() { m_pages.unset(); }
    const cvt::List<CVTLocation>::Value& locations() const { return m_locations.value; }
    void setLocations(cvt::List<CVTLocation>::Value value) { m_locations.set(std::move(value)); }
    bool locationsIsSet() const { return m_locations.isSet; }
    void unsetLocations() { m_locations.unset(); }
    const cvt::Struct<CVTTraffic>::Value& traffic() const { return m_traffic.value; }
    void setTraffic(cvt::Struct<CVTTraffic>::Value value) { m_traffic.set(std::move(value)); }
    bool trafficIsSet() const { return m_traffic.isSet; }
    void unsetTraffic() { m_traffic.unset(); }

    void write(apache::thrift::protocol::TProtocol& protocol) const override;
    void read(apache::thrift::protocol::TProtocol& protocol) override;
    std::string description() const override;
    std::string_view structName() const override { return kStructName; }
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    static std::shared_ptr<CVTSession> initWithCoder(ns::KeyedUnarchiver& coder);

    template <class Self, class Visit>
    static void forEachField(Self& self, Visit&& visit)
    {
        // Ascending id order, which is also the order on the wire. A new field goes at the end
        // with an unused id, and needs its member, its accessors and its place in the full
        // constructor.
        visit(self.m_id);
        visit(self.m_start_time);
        visit(self.m_end_time);
        visit(self.m_duration);
        visit(self.m_pages);
        visit(self.m_locations);
        visit(self.m_traffic);
    }

private:
    cvt::Field<cvt::String> m_id { 1, "id" };
    cvt::Field<cvt::I64> m_start_time { 2, "start_time" };
    cvt::Field<cvt::I64> m_end_time { 3, "end_time" };
    cvt::Field<cvt::I64> m_duration { 4, "duration" };
    // Thrift reads create new page objects for this list, so pages held from before a read() are
    // not updated by it.
    cvt::Field<cvt::List<CVTPage>> m_pages { 5, "pages" };
    cvt::Field<cvt::List<CVTLocation>> m_locations { 6, "locations" };
    cvt::Field<cvt::Struct<CVTTraffic>> m_traffic { 7, "traffic" };
};
