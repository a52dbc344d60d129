#include "AFLib/MUserData.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"

namespace {

ns::SharedInstance<MUserData> s_sharedMUserData;

constexpr const char* kUserKey = "QV_USER";
constexpr const char* kPasswordKey = "password";
constexpr const char* kTokenKey = "token";

// The record's secrets and where each is kept in the keychain (account
// "QV_USER").
struct Secret {
    const char* key;
    const char* service;
};
constexpr Secret kSecrets[] = { { kPasswordKey, "community" }, { kTokenKey, "community-token" } };

// Moves the record's secrets, if any, to the keychain. False when the
// keychain cannot take one: reading then leaves it in the old record, while
// storing a new record drops it rather than keep it in the clear.
bool moveSecrets(ns::Value& record)
{
    bool moved = true;
    for (const Secret& secret : kSecrets) {
        const ns::Value* value = ns::find(record, secret.key);
        if (!value)
            continue;
        if (sec::Keychain().setSecret(ns::description(*value), secret.service, kUserKey))
            record.erase(secret.key);
        else
            moved = false;
    }
    return moved;
}

std::optional<std::string> keychainSecret(const char* key)
{
    for (const Secret& secret : kSecrets) {
        if (std::string_view(secret.key) == key)
            return sec::Keychain().secret(secret.service, kUserKey);
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<MUserData> MUserData::manager() { return s_sharedMUserData.get(); }
void MUserData::resetManager() { s_sharedMUserData.reset(); }

void MUserData::setUserDict(const ns::Value& record)
{
    if (!record.is_object()) {
        ns::UserDefaults::standard().removeObjectForKey(kUserKey);
        for (const Secret& secret : kSecrets)
            sec::Keychain().removeSecret(secret.service, kUserKey);
        return;
    }
    // A record without a password or token (a rename) keeps the one already
    // stored.
    ns::Value stored = record;
    if (!moveSecrets(stored)) {
        ns::log("MUserData: keychain unavailable, password or token not stored");
        for (const Secret& secret : kSecrets)
            stored.erase(secret.key);
    }
    ns::UserDefaults::standard().setObject(stored, kUserKey);
}

ns::Value MUserData::userDict() const
{
    ns::Value record = ns::UserDefaults::standard().dictionaryForKey(kUserKey);
    if (!record.is_object())
        return ns::Value();
    std::size_t entries = record.size();
    moveSecrets(record);
    if (record.size() != entries)
        ns::UserDefaults::standard().setObject(record, kUserKey);
    return record;
}

std::optional<std::string> MUserData::entry(const char* key) const
{
    ns::Value record = userDict();
    const ns::Value* value = ns::find(record, key);
    if (!value || !(value->is_string() || value->is_number()))
        return std::nullopt;
    return ns::description(*value);
}

std::optional<std::string> MUserData::userId() const
{
    if (userDict().is_null())
        return "0";
    return entry("user_id");
}

std::optional<std::string> MUserData::userName() const { return entry("name"); }

std::string MUserData::userMobile() const
{
    ns::Value record = userDict();
    const ns::Value* mobile = ns::find(record, "mobile");
    return ns::format("%lld", mobile ? ns::longLongValue(*mobile) : 0LL);
}

std::optional<std::string> MUserData::userPassword() const { return secret(kPasswordKey); }
std::optional<std::string> MUserData::userAvatarSmall() const { return entry("avatar_small"); }
std::optional<std::string> MUserData::userAvatarOriginal() const { return entry("avatar_original"); }
std::optional<std::string> MUserData::userToken() const { return secret(kTokenKey); }

std::optional<std::string> MUserData::secret(const char* key) const
{
    ns::Value record = userDict();  // moves a secret left in the defaults first
    if (record.is_null())
        return std::nullopt;
    if (const ns::Value* unmoved = ns::find(record, key))  // the keychain could not take it
        return ns::description(*unmoved);
    return keychainSecret(key);
}
