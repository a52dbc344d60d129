#pragma once
// A counted or timed event: its id, optional label, count and duration.

#include "analytics/CVANBaseEvent.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <string_view>

class CVANEvent final : public CVANBaseEvent {
public:
    static constexpr std::string_view kCodingClassName = "CVANEvent";
    CVANEvent() { setType("event"); }
    explicit CVANEvent(Decoding decoding) : CVANBaseEvent(decoding) {}

    const std::string& event_id() const { return m_eventId; }
    void setEvent_id(std::string id) { m_eventId = std::move(id); }
    // Empty when the event has no label.
    const std::string& label() const { return m_label; }
    void setLabel(std::string label) { m_label = std::move(label); }
    int acc() const { return m_acc; }
    void setAcc(int acc) { m_acc = acc; }
    int du() const { return m_du; }
    void setDu(int milliseconds) { m_du = milliseconds; }
    // du = the milliseconds since the record was made, truncated.
    void updateDu();

    ns::Value attributes() const override;
    std::string description() const override;
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    static std::shared_ptr<CVANEvent> initWithCoder(ns::KeyedUnarchiver& coder);

    static constexpr std::size_t kMaxLabelBytes = 256;

private:
    std::string m_eventId;
    std::string m_label;
    int m_acc { 0 };
    int m_du { 0 };
    ns::Value m_values = ns::Value::object();
};
