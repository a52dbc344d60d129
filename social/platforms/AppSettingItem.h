#pragma once
// The user's setting for one application registered with Mingle. A
// keyed-archivable record; a new one is all zero, false and unset.

#include "platform/foundation/Coding.h"
#include "social/platforms/MGMediaObject.h"

#include <cstdint>
#include <memory>
#include <string_view>

class AppSettingItem : public ns::Coding {
public:
    static constexpr std::string_view kCodingClassName = "AppSettingItem";
    static std::shared_ptr<AppSettingItem> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;

    MGText appID;
    MGText openID;
    std::uint32_t flag { 0 };
    bool appAddedByUser { false };
};
