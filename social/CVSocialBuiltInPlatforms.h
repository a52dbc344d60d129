#pragma once
// The platform rows that exist before any handler adds its own, with the
// default configured order.

#include "social/CVSocialPlatformDirectory.h"

class CVSocialBuiltInPlatforms final : public CVSocialPlatformDirectory {
public:
    int shareToType(std::string_view platformName) const override;
    bool hasDescriptor(std::string_view platformName) const override;
    std::string platformName(int shareToType) const override;
    std::vector<std::string> configuredPlatformNames() const override;
    std::string oauthBaseURLString(std::string_view platformName) const override;
};
