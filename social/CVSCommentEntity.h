#pragma once
// A comment being posted, or one read from the server.

#include "platform/foundation/Coding.h"
#include "social/CVSocialLocation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class CVSCommentEntity : public ns::Coding {
public:
    static constexpr std::string_view kCodingClassName = "CVSCommentEntity";
    static std::shared_ptr<CVSCommentEntity> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;

    // "%d 秒前", "%d 分钟前", "%d 小时前" or "%d 天前" from now (seconds since
    // 1970); a date in the future counts as now.
    std::string getDateString(double now) const;
    std::string description() const;

    std::string uid;
    std::string content;
    std::string nickName;
    std::string userAvatar;
    std::optional<CVSocialLocation> location;
    std::int64_t dateInterval { 0 };  // milliseconds since 1970
};
