/*
 * Pairs a page's name with a duration, both optional and set independently. The accessors work on
 * single fields, while write(), read(), description() and the archiving pair reach both through
 * forEachField().
 */
#pragma once
// Time spent on one page.

#include "analytics/CVTField.h"
#include "analytics/CVTRecord.h"

#include <memory>
#include <string_view>

namespace ns {
class KeyedUnarchiver;
}

class CVTPage final : public CVTRecord {
public:
    static constexpr const char* kStructName = "Page";
    static constexpr std::string_view kCodingClassName = "CVTPage";

    CVTPage() = default;
    // Every field set, nil object values included; no defaults apply.
    CVTPage(cvt::String::Value page_name, cvt::I64::Value duration);

    const cvt::String::Value& page_name() const { return m_page_name.value; }
    void setPage_name(cvt::String::Value value) { m_page_name.set(std::move(value)); }
    bool page_nameIsSet() const { return m_page_name.isSet; }
    void unsetPage_name() { m_page_name.unset(); }
    const cvt::I64::Value& duration() const { return m_duration.value; }
    void setDuration(cvt::I64::Value value) { m_duration.set(std::move(value)); }
    bool durationIsSet() const { return m_duration.isSet; }
    void unsetDuration() { m_duration.unset(); }

    void write(apache::thrift::protocol::TProtocol& protocol) const override;
    void read(apache::thrift::protocol::TProtocol& protocol) override;
    std::string description() const override;
    std::string_view structName() const override { return kStructName; }
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    // Creates a new record instead of filling an existing one. The result is null when the coder
    // has failed, so check it before use; a key absent from the archive merely leaves its field
    // unset.
    static std::shared_ptr<CVTPage> initWithCoder(ns::KeyedUnarchiver& coder);

    template <class Self, class Visit>
    static void forEachField(Self& self, Visit&& visit)
    {
        visit(self.m_page_name);
        visit(self.m_duration);
    }

private:
    // The full constructor replaces these initializers and repeats the ids and names, so a change
    // here has to be made there too.
    cvt::Field<cvt::String> m_page_name { 1, "page_name" };
    cvt::Field<cvt::I64> m_duration { 2, "duration" };
};
