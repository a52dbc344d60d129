/*
 * Holds two I32 counters, each in a field that carries its id, its name and whether it has been
 * set. Setters and unsetters change that state, getters return the value without checking it, and
 * forEachField presents both fields in id order to code that handles records generically. The same
 * record can pass through a Thrift protocol or a keyed archiver.
 */
#pragma once
// Traffic counters (part of the schema; this client never fills them).

#include "analytics/CVTField.h"
#include "analytics/CVTRecord.h"

#include <memory>
#include <string_view>

namespace ns {
class KeyedUnarchiver;
}

class CVTTraffic final : public CVTRecord {
public:
    static constexpr const char* kStructName = "Traffic";
    static constexpr std::string_view kCodingClassName = "CVTTraffic";

    CVTTraffic() = default;
    // Every field set, nil object values included; no defaults apply.
    CVTTraffic(cvt::I32::Value upload_traffic, cvt::I32::Value download_traffic);

    const cvt::I32::Value& upload_traffic() const { return m_upload_traffic.value; }
    void setUpload_traffic(cvt::I32::Value value) { m_upload_traffic.set(std::move(value)); }
    bool upload_trafficIsSet() const { return m_upload_traffic.isSet; }
    void unsetUpload_traffic() { m_upload_traffic.unset(); }
    const cvt::I32::Value& download_traffic() const { return m_download_traffic.value; }
    void setDownload_traffic(cvt::I32::Value value) { m_download_traffic.set(std::move(value)); }
    bool download_trafficIsSet() const { return m_download_traffic.isSet; }
    void unsetDownload_traffic() { m_download_traffic.unset(); }

    void write(apache::thrift::protocol::TProtocol& protocol) const override;
    void read(apache::thrift::protocol::TProtocol& protocol) override;
    std::string description() const override;
    std::string_view structName() const override { return kStructName; }
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    static std::shared_ptr<CVTTraffic> initWithCoder(ns::KeyedUnarchiver& coder);

    // Static and templated on Self, so a const record gives the visitor const fields and a mutable
    // one gives fields it can change.
    template <class Self, class Visit>
    static void forEachField(Self& self, Visit&& visit)
    {
        visit(self.m_upload_traffic);
        visit(self.m_download_traffic);
    }

private:
    // The value constructor's initialisers replace these, so ids and names must be changed in both
    // places together.
    cvt::Field<cvt::I32> m_upload_traffic { 1, "upload_traffic" };
    cvt::Field<cvt::I32> m_download_traffic { 2, "download_traffic" };
};
