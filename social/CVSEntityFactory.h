#pragma once
// Turns the payloads of the sharing service's replies into records: the
// bar of a content record (action 3), the user's platform accounts (10) and
// friend lists (12), and the CVSocialResponseEntity of every reply.
// Main thread only.

#include "social/CVSBarEntity.h"
#include "social/CVSUserManager.h"
#include "social/CVSocialJobParameters.h"
#include "social/CVSocialResponseEntity.h"
#include "social/platforms/CVJsonBase.h"

#include <cstdint>

class CVSEntityFactory {
public:
    static CVSEntityFactory& sharedInstance();

    // The action of the reply being handled.
    std::int32_t config { 0 };

    // Stores what the payload of the `config` action carries.
    void saveObjects(const CVJsonValue& payload, const CVSocialJobParameters& parameters);
    // "st", "msg" and "data" of a whole reply; code 0 for anything that is no
    // object. Also the current data manager's response entity.
    CVSocialResponseEntity makeResponse(const CVJsonValue& reply);

    void makeSocialBarDataFromDictionary(const CVJsonValue& payload);
    void makeAccountDicFromDictionary(const CVJsonValue& payload);
    void makeFriendDicFromDictionary(const CVJsonValue& payload, const std::string& platformName);

    // ---- reading payloads (no state touched) ----------------------------------
    struct BarReply {
        std::shared_ptr<CVSBarEntity> bar;  // counters and keys only
        std::optional<std::string> uid;
    };
    struct AccountsReply {
        CVSUserManager::AccountDictionary accounts;
        std::map<std::string, std::string> commentShareAccounts;
        std::optional<std::string> userName;
    };
    // None for a payload that is no dictionary of the expected shape.
    static std::optional<BarReply> readBar(const CVJsonValue& payload);
    // `stored`: the accounts held now; their tokens are kept.
    static std::optional<AccountsReply> readAccounts(
        const CVJsonValue& payload, const CVSUserManager::AccountDictionary& stored);
    static std::optional<CVSUserManager::FriendDictionary> readFriends(const CVJsonValue& payload);
    static CVSocialResponseEntity readResponse(const CVJsonValue& reply, std::int32_t action);
};
