#pragma once
// What the data layer needs to know of the share platforms: their type
// numbers, which have a descriptor, the configured names and their OAuth
// paths. The platform table answers once it is built and installed; until
// then the built-in rows answer: the five platforms the service posts to
// itself (types 10 to 14), e-mail and SMS (18, 19) and the system share
// sheets (21, 22). The Mingle names (15 to 17) are added by their handler.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CVSocialPlatformDirectory {
public:
    virtual ~CVSocialPlatformDirectory() = default;

    // 0 for a name without a descriptor.
    virtual int shareToType(std::string_view platformName) const = 0;
    virtual bool hasDescriptor(std::string_view platformName) const = 0;
    // The name of the descriptor of a type; "" when none.
    virtual std::string platformName(int shareToType) const = 0;
    // The configured platform names, flattened.
    virtual std::vector<std::string> configuredPlatformNames() const = 0;
    // "" for a platform without web login.
    virtual std::string oauthBaseURLString(std::string_view platformName) const = 0;

    // Main thread only.
    static const CVSocialPlatformDirectory& current();
    // Null goes back to the built-in rows.
    static void install(std::shared_ptr<const CVSocialPlatformDirectory> directory);
};
