/*
 * Models a reply as a status number, a message and a nested imprint record. Any of them may be
 * absent after read(), which stores what arrives and doesn't insist on a field, so callers check
 * the flags before acting on the values.
 */
#pragma once
// The collector's reply to an upload; resp_code 1 means accepted.

#include "analytics/CVTField.h"
#include "analytics/CVTRecord.h"

#include <memory>
#include <string_view>

// A forward declaration is enough while the header merely names the type; code that looks inside
// the imprint must include CVTImprint.h.
class CVTImprint;
namespace ns {
class KeyedUnarchiver;
}

class CVTResponse final : public CVTRecord {
public:
    static constexpr const char* kStructName = "Response";
    static constexpr std::string_view kCodingClassName = "CVTResponse";

    CVTResponse() = default;
    // Every field set, nil object values included; no defaults apply.
    CVTResponse(cvt::I32::Value resp_code, cvt::String::Value msg, cvt::Struct<CVTImprint>::Value imprint);

    const cvt::I32::Value& resp_code() const { return m_resp_code.value; }
    void setResp_code(cvt::I32::Value value) { m_resp_code.set(std::move(value)); }
    bool resp_codeIsSet() const { return m_resp_code.isSet; }
    void unsetResp_code() { m_resp_code.unset(); }
    const cvt::String::Value& msg() const { return m_msg.value; }
    void setMsg(cvt::String::Value value) { m_msg.set(std::move(value)); }
    bool msgIsSet() const { return m_msg.isSet; }
    void unsetMsg() { m_msg.unset(); }
    // May be null even when imprintIsSet() is true, because the full constructor marks a nil
    // imprint as set. Test the pointer itself before following it.
    const cvt::Struct<CVTImprint>::Value& imprint() const { return m_imprint.value; }
    void setImprint(cvt::Struct<CVTImprint>::Value value) { m_imprint.set(std::move(value)); }
    bool imprintIsSet() const { return m_imprint.isSet; }
    void unsetImprint() { m_imprint.unset(); }

    void write(apache::thrift::protocol::TProtocol& protocol) const override;
    void read(apache::thrift::protocol::TProtocol& protocol) override;
    std::string description() const override;
    std::string_view structName() const override { return kStructName; }
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    static std::shared_ptr<CVTResponse> initWithCoder(ns::KeyedUnarchiver& coder);

    template <class Self, class Visit>
    static void forEachField(Self& self, Visit&& visit)
    {
        visit(self.m_resp_code);
        visit(self.m_msg);
        visit(self.m_imprint);
    }

private:
    // The ids are shared with the sender of the reply: read() skips a field whose id or type
    // differs from these.
    cvt::Field<cvt::I32> m_resp_code { 1, "resp_code" };
    cvt::Field<cvt::String> m_msg { 2, "msg" };
    cvt::Field<cvt::Struct<CVTImprint>> m_imprint { 3, "imprint" };
};
