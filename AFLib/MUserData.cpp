#include "AFLib/MUserData.h"

#include "AFLib/AFShared.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"

namespace {

AFShared<MUserData> s_shared;

constexpr const char* kUserKey = "QV_USER";
constexpr const char* kKeychainService = "community";
constexpr const char* kPasswordKey = "password";

// Moves the record's password, if any, to the keychain. False when the
// keychain cannot take it: reading then leaves an old record as it is, while
// storing a new one drops the password rather than keep it in the clear.
bool movePassword(ns::Value& record)
{
    const ns::Value* password = ns::find(record, kPasswordKey);
    if (!password)
        return true;
    if (!sec::Keychain().setSecret(ns::description(*password), kKeychainService, kUserKey))
        return false;
    record.erase(kPasswordKey);
    return true;
}

}  // namespace

std::shared_ptr<MUserData> MUserData::manager() { return s_shared.get(); }
void MUserData::resetManager() { s_shared.reset(); }

void MUserData::setUserDict(const ns::Value& record)
{
    if (!record.is_object()) {
        ns::UserDefaults::standard().removeObjectForKey(kUserKey);
        sec::Keychain().removeSecret(kKeychainService, kUserKey);
        return;
    }
    // A record without a password (a rename) keeps the one already stored.
    ns::Value stored = record;
    if (!movePassword(stored)) {
        ns::log("MUserData: keychain unavailable, password not stored");
        stored.erase(kPasswordKey);
    }
    ns::UserDefaults::standard().setObject(stored, kUserKey);
}

ns::Value MUserData::userDict() const
{
    ns::Value record = ns::UserDefaults::standard().dictionaryForKey(kUserKey);
    if (!record.is_object())
        return ns::Value();
    if (ns::find(record, kPasswordKey) && movePassword(record))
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

std::optional<std::string> MUserData::userPassword() const
{
    ns::Value record = userDict();  // moves a stored password to the keychain first
    if (record.is_null())
        return std::nullopt;
    return sec::Keychain().secret(kKeychainService, kUserKey);
}

std::optional<std::string> MUserData::userAvatarSmall() const { return entry("avatar_small"); }
std::optional<std::string> MUserData::userAvatarOriginal() const { return entry("avatar_original"); }
std::optional<std::string> MUserData::userToken() const { return entry("token"); }
