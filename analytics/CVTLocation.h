/*
 * Stores lat and lng as doubles and ts as a 64-bit integer, in three independently flagged slots.
 * The setters take values as they are, with no range check, and setting lat does not touch lng, so
 * a record can hold one without the other. The three fields are scalars with no nil state, so the
 * flag alone decides onWire().
 */
#pragma once
// A location recorded in a session.

#include "analytics/CVTField.h"
#include "analytics/CVTRecord.h"

#include <memory>
#include <string_view>

namespace ns {
class KeyedUnarchiver;
}

class CVTLocation final : public CVTRecord {
public:
    static constexpr const char* kStructName = "Location";
    static constexpr std::string_view kCodingClassName = "CVTLocation";

    // Leaves lat and lng at 0.0, which is also a valid coordinate, so look at the flags first.
    CVTLocation() = default;
    // Every field set, nil object values included; no defaults apply.
    CVTLocation(cvt::Double::Value lat, cvt::Double::Value lng, cvt::I64::Value ts);

    const cvt::Double::Value& lat() const { return m_lat.value; }
    void setLat(cvt::Double::Value value) { m_lat.set(std::move(value)); }
    bool latIsSet() const { return m_lat.isSet; }
    // Clears the flag only; after setLat(1.5) and unsetLat(), lat() still gives 1.5.
    void unsetLat() { m_lat.unset(); }
    const cvt::Double::Value& lng() const { return m_lng.value; }
    void setLng(cvt::Double::Value value) { m_lng.set(std::move(value)); }
    bool lngIsSet() const { return m_lng.isSet; }
    void unsetLng() { m_lng.unset(); }
    const cvt::I64::Value& ts() const { return m_ts.value; }
    void setTs(cvt::I64::Value value) { m_ts.set(std::move(value)); }
    bool tsIsSet() const { return m_ts.isSet; }
    void unsetTs() { m_ts.unset(); }

    void write(apache::thrift::protocol::TProtocol& protocol) const override;
    void read(apache::thrift::protocol::TProtocol& protocol) override;
    std::string description() const override;
    std::string_view structName() const override { return kStructName; }
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    static std::shared_ptr<CVTLocation> initWithCoder(ns::KeyedUnarchiver& coder);

    template <class Self, class Visit>
    static void forEachField(Self& self, Visit&& visit)
    {
        visit(self.m_lat);
        visit(self.m_lng);
        visit(self.m_ts);
    }

private:
    cvt::Field<cvt::Double> m_lat { 1, "lat" };
    cvt::Field<cvt::Double> m_lng { 2, "lng" };
    cvt::Field<cvt::I64> m_ts { 3, "ts" };
};
