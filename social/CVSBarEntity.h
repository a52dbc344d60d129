#pragma once
// The share bar of one content record: the server's key and counters of the
// content, and the record's own content (text, pictures, link, per-platform
// content), which is kept here so that records with one identifier share it.
// Only the counters, the like state and the keys are archived.

#include "platform/foundation/Coding.h"
#include "social/CVSocialExtConfig.h"
#include "social/CVSocialImage.h"
#include "social/CVSocialUrlResource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CVSBarEntity : public ns::Coding {
public:
    static constexpr std::string_view kCodingClassName = "CVSBarEntity";
    static std::shared_ptr<CVSBarEntity> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;

    // The per-platform content for a name, or null.
    std::shared_ptr<CVSocialSnsData> getSnsData(std::string_view platformName) const;
    // The platform's value where it has one, else the bar's own.
    std::optional<std::string> shareTextFor(std::string_view platformName) const;
    CVSocialImage shareImageFor(std::string_view platformName) const;
    // The platform's resource unless its type is 0, else the bar's own.
    std::shared_ptr<CVSocialUrlResource> urlResourceFor(std::string_view platformName) const;
    // Stores the current data manager's bar entity again (and so the cache).
    static void writeToCache();

    std::int32_t viewCount { 0 };
    std::int32_t likeCount { 0 };
    std::int32_t commentCount { 0 };
    std::int32_t shareCount { 0 };
    bool isLike { false };
    std::optional<std::string> entityKey;
    std::optional<std::string> sessionId;

    std::optional<std::string> shareText;
    CVSocialImage shareImage;
    std::optional<std::string> commentText;
    CVSocialImage commentImage;
    std::shared_ptr<CVSocialUrlResource> urlResource;
    std::shared_ptr<CVSocialExtConfig> extConfig;
};
