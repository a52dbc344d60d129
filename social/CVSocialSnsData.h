#pragma once
// Content of a share meant for one platform. Where a field is set it wins
// over the record's common content when a share for that platform is built.
// The per-platform kinds (CVSocialEmailData and its siblings, one file pair
// each) add their own fields.

#include "social/CVSocialImage.h"
#include "social/CVSocialUrlResource.h"

#include <memory>
#include <optional>
#include <string>

class CVSocialSnsData {
public:
    explicit CVSocialSnsData(std::string snsName)
        : snsName(std::move(snsName))
    {
    }
    virtual ~CVSocialSnsData() = default;

    std::string snsName;
    std::optional<std::string> shareText;
    CVSocialImage shareImage;
    std::shared_ptr<CVSocialUrlResource> urlResource = std::make_shared<CVSocialUrlResource>();
};
