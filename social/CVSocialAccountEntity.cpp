/*
 * Builds, archives and prints one platform account. encodeWithCoder and initWithCoder are a pair:
 * a key written by one is read under the same name by the other, so a renamed key has to change in
 * both. Fields left out of the archive, such as the tokens and isFirstOauth, come back from
 * initWithCoder at their defaults.
 */
#include "social/CVSocialAccountEntity.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Value.h"

std::shared_ptr<CVSocialAccountEntity> CVSocialAccountEntity::initWithPlatformName(std::string platformName)
{
    auto account = std::make_shared<CVSocialAccountEntity>();
    account->platformName = std::move(platformName);
    account->isFirstOauth = true;
    return account;
}

std::shared_ptr<CVSocialAccountEntity> CVSocialAccountEntity::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto account = std::make_shared<CVSocialAccountEntity>();
    account->platformName = coder.decodeString("platformName");
    account->userName = coder.decodeString("userName");
    account->usid = coder.decodeString("usid");
    account->iconURL = coder.decodeString("iconURL");
    account->profileURL = coder.decodeString("profileURL");
    // A missing key leaves expirationDate empty, which stands for a token without expiry; a 0 in
    // its place would read as expired long ago.
    if (coder.containsValueForKey("expirationDate"))
        account->expirationDate = coder.decodeDouble("expirationDate");
    // One check after the reads covers them all, so callers get null rather than a half-filled
    // account.
    return coder.failed() ? nullptr : account;
}

void CVSocialAccountEntity::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    coder.encodeString(platformName, "platformName");
    coder.encodeString(userName, "userName");
    coder.encodeString(usid, "usid");
    coder.encodeString(iconURL, "iconURL");
    coder.encodeString(profileURL, "profileURL");
    if (expirationDate)
        coder.encodeDouble(*expirationDate, "expirationDate");
}

std::string CVSocialAccountEntity::description() const
{
    ns::Value fields = {
        { "platformName", platformName },
        { "userName", userName },
        { "usid", usid },
        { "iconURL", iconURL },
        { "accessToken", accessToken.empty() ? "" : "<hidden>" },
        { "profileURL", profileURL },
    };
    if (expirationDate)
        fields["expirationDate"] = *expirationDate;
    return ns::description(fields);
}
