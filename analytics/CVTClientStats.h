/*
 * Three 32-bit numbers about requests, each with its own presence flag. The two constructors
 * differ: the plain one presets the two counters and leaves last_request_spent_ms unset, while the
 * other takes the caller's values unchanged. For example, a plain record followed by
 * setFailed_requests(2) holds successful_requests 0 and failed_requests 2, with no
 * last_request_spent_ms.
 */
#pragma once
// The client's request statistics. A plain-constructed record starts with
// both counters set to 0, so they are always sent.

#include "analytics/CVTField.h"
#include "analytics/CVTRecord.h"

#include <memory>
#include <string_view>

namespace ns {
class KeyedUnarchiver;
}

class CVTClientStats final : public CVTRecord {
public:
    static constexpr const char* kStructName = "ClientStats";
    static constexpr std::string_view kCodingClassName = "CVTClientStats";

    // Both counters start at 0, set.
    CVTClientStats();
    // Every field set, nil object values included; no defaults apply.
    CVTClientStats(cvt::I32::Value successful_requests, cvt::I32::Value failed_requests, cvt::I32::Value last_request_spent_ms);

    const cvt::I32::Value& successful_requests() const { return m_successful_requests.value; }
    // Replaces the count rather than adding to it, so the caller passes the new total.
    void setSuccessful_requests(cvt::I32::Value value) { m_successful_requests.set(std::move(value)); }
    bool successful_requestsIsSet() const { return m_successful_requests.isSet; }
    // Also takes away the 0 given by the plain constructor: the counter then counts as absent, not
    // as zero.
    void unsetSuccessful_requests() { m_successful_requests.unset(); }
    const cvt::I32::Value& failed_requests() const { return m_failed_requests.value; }
    void setFailed_requests(cvt::I32::Value value) { m_failed_requests.set(std::move(value)); }
    bool failed_requestsIsSet() const { return m_failed_requests.isSet; }
    void unsetFailed_requests() { m_failed_requests.unset(); }
    const cvt::I32::Value& last_request_spent_ms() const { return m_last_request_spent_ms.value; }
    void setLast_request_spent_ms(cvt::I32::Value value) { m_last_request_spent_ms.set(std::move(value)); }
    // False on a plain-constructed record until the setter runs, so a missing duration can be told
    // from one of 0.
    bool last_request_spent_msIsSet() const { return m_last_request_spent_ms.isSet; }
    void unsetLast_request_spent_ms() { m_last_request_spent_ms.unset(); }

    void write(apache::thrift::protocol::TProtocol& protocol) const override;
    void read(apache::thrift::protocol::TProtocol& protocol) override;
    std::string description() const override;
    std::string_view structName() const override { return kStructName; }
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    static std::shared_ptr<CVTClientStats> initWithCoder(ns::KeyedUnarchiver& coder);

    // Visits in field number order; all three fields are passed whether set or not, so the visitor
    // has to check isSet itself.
    template <class Self, class Visit>
    static void forEachField(Self& self, Visit&& visit)
    {
        visit(self.m_successful_requests);
        visit(self.m_failed_requests);
        visit(self.m_last_request_spent_ms);
    }

private:
    cvt::Field<cvt::I32> m_successful_requests { 1, "successful_requests" };
    cvt::Field<cvt::I32> m_failed_requests { 2, "failed_requests" };
    // As a signed 32-bit count of milliseconds it tops out at 2147483647, a little under 25 days.
    cvt::Field<cvt::I32> m_last_request_spent_ms { 3, "last_request_spent_ms" };
};
