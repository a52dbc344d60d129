/*
 * Adds only a type and a coding name to the base event, so the reported attributes and the
 * archived fields are the inherited ones. The default constructor sets the type "launch".
 */
#pragma once
// A launch record: made when a session starts.

#include "analytics/CVANBaseEvent.h"

#include <memory>
#include <string_view>

class CVANLaunch final : public CVANBaseEvent {
public:
    static constexpr std::string_view kCodingClassName = "CVANLaunch";
    CVANLaunch() { setType("launch"); }
    explicit CVANLaunch(Decoding decoding) : CVANBaseEvent(decoding) {}

    std::string_view codingClassName() const override { return kCodingClassName; }
    static std::shared_ptr<CVANLaunch> initWithCoder(ns::KeyedUnarchiver& coder);
};
