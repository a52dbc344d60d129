#pragma once
// The content of one share being sent, for one platform type.

#include "social/CVSocialAccountEntity.h"
#include "social/CVSocialImage.h"
#include "social/CVSocialLocation.h"
#include "social/CVSocialUrlResource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CVSSNSEntity {
public:
    // The platform of the type, its stored account and the address of its
    // web login page (not enciphered).
    explicit CVSSNSEntity(std::int32_t shareToType);

    std::int32_t shareToType { 0 };
    std::string platformName;  // "" for an unknown type
    std::shared_ptr<CVSocialAccountEntity> snsAccount;
    std::optional<CVSocialLocation> location;
    bool isSendImage { false };
    bool isSendUrlResource { false };
    bool isShake { false };
    std::optional<std::string> shareText;
    CVSocialImage shareImage;
    std::shared_ptr<CVSocialUrlResource> urlResource;
    std::optional<std::string> accessToken;
    std::optional<std::string> usid;

    const std::string& oauthURLString() const { return m_oauthURLString; }

private:
    std::string m_oauthURLString;
};
