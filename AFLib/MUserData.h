#pragma once
// The signed-in community user, as the account screens keep it: the record
// "QV_USER" in the user defaults (user_id, name, mobile, avatar_small,
// avatar_original) and its password and session token in the keychain, never
// in the defaults. Every accessor reads the store afresh (nothing is cached).
//
// A record stored with a "password" or "token" entry (by an older version,
// or by a caller that wrote the defaults itself) has them moved to the
// keychain the first time it is read.

#include "platform/foundation/ValueFwd.h"

#include <memory>
#include <optional>
#include <string>

class MUserData {
public:
    static std::shared_ptr<MUserData> manager();
    static void resetManager();  // tests

    // Stores a signed-in user's record, its password and token going to the
    // keychain (a record without them, as after a rename, keeps the stored
    // ones); a null record signs out: record, password and token are removed.
    void setUserDict(const ns::Value& record);

    // The record without its password and token; null when no user is
    // signed in.
    ns::Value userDict() const;
    // "0" when no record is stored; nullopt for a record without user_id.
    std::optional<std::string> userId() const;
    std::optional<std::string> userName() const;
    // The mobile number read as a 64-bit integer ("0" when absent).
    std::string userMobile() const;
    std::optional<std::string> userPassword() const;
    std::optional<std::string> userAvatarSmall() const;
    std::optional<std::string> userAvatarOriginal() const;
    std::optional<std::string> userToken() const;

private:
    std::optional<std::string> entry(const char* key) const;
    std::optional<std::string> secret(const char* key) const;
};
