#pragma once
// One authorised platform account. Archived with its platform name, user
// name, ids, addresses and expiry; the access token is never archived nor
// printed: the user manager keeps it in the keychain.

#include "platform/foundation/Coding.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CVSocialAccountEntity : public ns::Coding {
public:
    static constexpr std::string_view kCodingClassName = "CVSocialAccountEntity";

    // Empty texts, no expiry, first authorisation.
    static std::shared_ptr<CVSocialAccountEntity> initWithPlatformName(std::string platformName);
    static std::shared_ptr<CVSocialAccountEntity> initWithCoder(ns::KeyedUnarchiver& coder);

    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;

    // The seven archived fields as a dictionary's text, the token masked.
    std::string description() const;

    std::string platformName;
    std::string userName;
    std::string usid;
    std::string iconURL;
    std::string accessToken;
    std::string profileURL;
    std::optional<std::string> openId;
    std::optional<std::string> refreshToken;
    // Seconds since 1970; none: the token does not expire.
    std::optional<double> expirationDate;
    bool isFirstOauth { false };
};
