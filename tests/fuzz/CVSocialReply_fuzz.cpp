/*
 * Runs the sharing service's reply readers on one input along two paths, deciphered and plain.
 * Both end in readEntities, which passes the value to the response, bar, account and friend
 * readers in turn. A reader may refuse a value, but a result with a null entry or a mismatched key
 * aborts the run.
 */
#include "social/CVSEntityFactory.h"
#include "social/CVSocialCryptor.h"
#include "social/CVSocialJob.h"
#include "social/CVUtils.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string_view>

namespace {

// The readers of a reply object: whatever they accept must be whole.
void readEntities(const CVJsonValue& reply)
{
    // Built once and shared by all inputs. The tencent token is a marker for the check on merged
    // accounts below.
    static const CVSUserManager::AccountDictionary stored = [] {
        CVSUserManager::AccountDictionary accounts;
        accounts["facebook"] = CVSocialAccountEntity::initWithPlatformName("facebook");
        accounts["tencent"] = CVSocialAccountEntity::initWithPlatformName("tencent");
        accounts["tencent"]->accessToken = "kept";
        return accounts;
    }();
    CVSocialResponseEntity response = CVSEntityFactory::readResponse(reply, 3);
    (void)response.description();
    // Without a "data" member the whole reply serves as the payload, so unwrapped inputs reach the
    // readers too.
    const CVJsonValue payload = reply.is_object() && reply.contains("data") ? reply["data"] : reply;
    if (auto bar = CVSEntityFactory::readBar(payload); bar && !bar->bar)
        std::abort();
    if (auto accounts = CVSEntityFactory::readAccounts(payload, stored)) {
        for (const auto& [key, account] : accounts->accounts) {
            if (!account)
                std::abort();
            // If the result lists tencent, its token must still be the stored one, whatever the
            // reply holds.
            if (key == "tencent" && account->accessToken != "kept")
                std::abort();
        }
    }
    if (auto friends = CVSEntityFactory::readFriends(payload)) {
        for (const auto& [usid, person] : *friends) {
            if (!person || person->usid != usid)
                std::abort();
        }
    }
}

}  // namespace

// A reply body of the sharing service (Base64 cipher text of a JSON object),
// and the same bytes read as the deciphered JSON text itself.
BRENMOOR_FUZZ_TARGET(CVSocialReply)
{
    // Set once, before the first readReply.
    static const bool keyed = [] {
        CVSocialCryptor::setAppKey("4db60ce198da552ffc774d4d");
        return true;
    }();
    (void)keyed;
    const ns::Data body(data, data + size);
    if (std::optional<CVJsonValue> reply = CVSocialJob::readReply(body)) {
        if (!reply->is_object())
            std::abort();
        readEntities(*reply);
    }
    // Needs no valid cipher text to reach the readers. The value need not be an object here, hence
    // the is_object test in readEntities.
    if (std::optional<CVJsonValue> plain =
            CVUtils::JSONValue(std::string_view(reinterpret_cast<const char*>(data), size)))
        readEntities(*plain);
    return 0;
}
