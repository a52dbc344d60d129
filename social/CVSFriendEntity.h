/*
 * Declares an archivable record of five texts about one friend, filled from a friend list reply or
 * from an archive.
 */
#pragma once
// A friend of the user on one platform.

#include "platform/foundation/Coding.h"

#include <memory>
#include <string>
#include <string_view>

class CVSFriendEntity : public ns::Coding {
public:
    static constexpr std::string_view kCodingClassName = "CVSFriendEntity";
    static std::shared_ptr<CVSFriendEntity> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;

    std::string name;
    std::string linkName;
    std::string imageURL;
    // Also the key of this friend in the dictionary that readFriends builds.
    std::string usid;
    std::string pinyin;
};
