/*
 * Extends the base event with one context string. A record made in the running program gets the
 * type "error" from the default constructor. initWithCoder is the way back from an archive.
 */
#pragma once
// An error record: the text of a crash report.

#include "analytics/CVANBaseEvent.h"

#include <memory>
#include <string_view>

class CVANError final : public CVANBaseEvent {
public:
    static constexpr std::string_view kCodingClassName = "CVANError";
    CVANError() { setType("error"); }
    // Sets no type here, unlike the default constructor.
    explicit CVANError(Decoding decoding) : CVANBaseEvent(decoding) {}

    const std::string& context() const { return m_context; }
    void setContext(std::string context) { m_context = std::move(context); }

    ns::Value attributes() const override;
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    static std::shared_ptr<CVANError> initWithCoder(ns::KeyedUnarchiver& coder);

private:
    std::string m_context;
};
