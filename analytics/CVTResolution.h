/*
 * Keeps a height and a width as two optional 32-bit fields. They have separate flags, so one can
 * be present without the other, and the codec reaches them through forEachField().
 */
#pragma once
// Screen size in pixels.

#include "analytics/CVTField.h"
#include "analytics/CVTRecord.h"

#include <memory>
#include <string_view>

namespace ns {
class KeyedUnarchiver;
}

class CVTResolution final : public CVTRecord {
public:
    static constexpr const char* kStructName = "Resolution";
    static constexpr std::string_view kCodingClassName = "CVTResolution";

    CVTResolution() = default;
    // Every field set, nil object values included; no defaults apply.
    CVTResolution(cvt::I32::Value height, cvt::I32::Value width);

    const cvt::I32::Value& height() const { return m_height.value; }
    void setHeight(cvt::I32::Value value) { m_height.set(std::move(value)); }
    bool heightIsSet() const { return m_height.isSet; }
    void unsetHeight() { m_height.unset(); }
    // Gives the stored number even after no setter has run; widthIsSet() says whether it means
    // anything.
    const cvt::I32::Value& width() const { return m_width.value; }
    void setWidth(cvt::I32::Value value) { m_width.set(std::move(value)); }
    bool widthIsSet() const { return m_width.isSet; }
    void unsetWidth() { m_width.unset(); }

    void write(apache::thrift::protocol::TProtocol& protocol) const override;
    void read(apache::thrift::protocol::TProtocol& protocol) override;
    std::string description() const override;
    std::string_view structName() const override { return kStructName; }
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    static std::shared_ptr<CVTResolution> initWithCoder(ns::KeyedUnarchiver& coder);

    template <class Self, class Visit>
    static void forEachField(Self& self, Visit&& visit)
    {
        visit(self.m_height);
        visit(self.m_width);
    }

private:
    // Height comes first, both here and in the constructor: CVTResolution(1920, 1080) is 1920 high
    // and 1080 wide. Both are plain integers, so swapped arguments still compile.
    cvt::Field<cvt::I32> m_height { 1, "height" };
    cvt::Field<cvt::I32> m_width { 2, "width" };
};
