#pragma once
// A location the application hands the push client: coordinates and the
// time they were taken (seconds since 1970).

#include "platform/foundation/Coding.h"

#include <memory>
#include <string_view>

namespace ns {
class KeyedUnarchiver;
}

struct CVPLocation : ns::Coding {
    CVPLocation() = default;
    CVPLocation(double latitude, double longitude, double timestamp)
        : latitude(latitude), longitude(longitude), timestamp(timestamp) {}

    double latitude { 0 };
    double longitude { 0 };
    double timestamp { 0 };

    static constexpr std::string_view kCodingClassName = "CLLocation";
    static std::shared_ptr<CVPLocation> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
};
