#pragma once
// The sharing data service. Every request carries its fields enciphered
// (AES-128-CBC with zero padding, Base64; the key is the first 16 upper-case
// hex digits of the MD5 of the application key): a GET's raw query is
// exactly "ud_get=<cipher>" of the plain query, a POST's form body (or
// multipart text part) exactly "ud_post=<cipher>" of a JSON object of
// texts; a picture comes as the file part "pic" ("pic.jpg" or "pic.gif",
// type "file-data"). Replies are the enciphered JSON {"st", "msg", "data"}.
//
// The service deciphers and checks every action as the peer does: the path
// and method of the action, the application key in the path and the
// fields, the common fields (device, versions, time), the action's own
// fields with nothing unknown, and the entity key and user id in the path
// against the fields. It reads a GET's deciphered query and the ids of the
// path as the client writes them, as they are: a percent escape (or "+")
// in a value or in the path is refused, but in the two values sent
// escaped, the descriptor "dc" and the bar's title "name"
// (free text, sent in its safe escaped form), which it reads unescaped.
// The ids it issues hold a ":" ("ek:7", "sid:8"), which an escape changes. A refused request gets HTTP 400 and its reason is
// kept. It keeps users (one per device, made at its first bar request),
// content entities with their counters and likes, platform accounts,
// friends, the application information and the operation counters posted.
//
// The login page (action 9) asks the user to approve; its button goes to
// "/share/auth/approve", which registers the platform account for the user
// and answers 302 to the platform's callback path on this server with
// "uid", "access_key" (a token holding "+" and "=") and "expires_in",
// enciphered after "ud_get=" or plain by the OAuth mode. The login page
// sets a session cookie (kSessionCookie, host-only, for /share/auth) that
// the approval must carry, as a browser would. A tablet (its device model
// "iPad...") gets the platform's desktop page, 760 pixels wide.

#include "tests/fakes/FakePeer.h"

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fakes {

class FakeSharingServer : public FakePeer {
public:
    using Json = nlohmann::ordered_json;

    // One accepted request, deciphered.
    struct Exchange {
        int action { -1 };
        std::string method;
        std::string path;
        Json fields;  // name -> text
        std::optional<std::string> pictureFileName;
    };

    static constexpr const char* kSessionCookie = "share_session";

    enum class OAuthMode {
        Enciphered,  // "?ud_get=<cipher of the query>"
        Plain,  // the query percent-encoded
        NotApproved,  // the callback comes, the account is not registered
    };

    FakeSharingServer(std::string appKey, std::string envelopeIV);
    // Stops serving first: the replies read the members.
    ~FakeSharingServer() override { stop(); }

    const std::string& appKey() const { return m_appKey; }
    // The service's envelope, for tests that make or read replies themselves.
    std::optional<std::string> encipher(const std::string& plain) const;
    std::optional<std::string> decipher(const std::string& cipher) const;

    std::vector<Exchange> exchanges() const;
    std::vector<std::string> refusals() const;

    // Replaces the answer to one action until cleared (nullopt): the request
    // is still checked and recorded, but the service does nothing with it.
    void script(int action, std::optional<Reply> reply);
    // Bar replies leave out "uid" (a service that has not made the user).
    void setBarRepliesOmitUid(bool omit);
    // A user id or entity key it never made counts as one made before a
    // restart (the simulator's service forgets them; the client keeps them).
    void setAdoptsUnknownIds(bool adopts);
    // A platform user's friends: id -> {"link_name", "name", ...}. Those of
    // kEveryUser are every other user's of the platform (the simulator's
    // users log in under ids made on the way).
    static constexpr const char* kEveryUser = "*";
    void setFriends(const std::string& platform, const std::string& usid, Json friends);
    void setOAuthMode(OAuthMode mode);
    // The callback path of a platform's login ("/blipper2/main"), "" for
    // one without web login.
    static std::string oauthCallbackPath(const std::string& platform);
    // The token an approved login of this platform user gets.
    static std::string oauthToken(const std::string& usid) { return "Tk+" + usid + "=="; }
    // Registers a platform account for a user, as an OAuth login would.
    void addAccount(
        const std::string& uid, const std::string& platform, const std::string& usid, const std::string& userName);

    // The accounts of a user: platform -> {"username", "icon", "usid",
    // "profile_url", "access_token"}.
    Json accounts(const std::string& uid) const;
    // Totals of the operation counters posted, by key.
    std::map<std::string, long long> counters() const;
    Json appInfo() const;
    // Counters of the content with this descriptor: {"pv","lk","cm","sn"}.
    Json entityCounters(const std::string& descriptor) const;

private:
    struct Entity {
        std::string ek, sid;
        long long pv { 0 }, sn { 0 };
        std::set<std::string> likedBy;
        std::vector<Json> comments;
    };
    struct User {
        Json accounts = Json::object();
        std::optional<Json> loginAccount;
        std::string userName;
    };

    Reply handle(const Request& request);
    Reply loginPage(const Json& fields);
    Reply approve(const Request& request);
    // The action's answer; a refusal sets `reason`.
    // `idSegment`: the entity key, user id or platform user id of the path.
    Json answer(int action, const std::string& idSegment, const Json& fields, std::string& reason);
    Reply envelope(const Json& reply, int status = 200) const;
    Entity* entityByKey(const std::string& ek);

    std::string m_appKey;
    std::string m_key;  // 16 bytes
    std::string m_iv;
    mutable std::mutex m_mutex;
    std::vector<Exchange> m_exchanges;
    std::vector<std::string> m_refusals;
    std::map<int, Reply> m_scripts;
    bool m_barOmitsUid { false };
    bool m_adoptsUnknownIds { false };
    std::map<std::string, std::string> m_userOfDevice;  // sharedudid -> uid
    std::map<std::string, User> m_users;
    std::map<std::string, Entity> m_entities;  // by descriptor
    std::map<std::string, Json> m_friends;  // platform + "/" + usid
    std::map<std::string, long long> m_counters;
    Json m_appInfo = Json::object();
    int m_nextId { 1 };
    OAuthMode m_oauthMode { OAuthMode::Enciphered };
    // Login grants of the pages served: grant -> {uid, platform}.
    std::map<std::string, std::pair<std::string, std::string>> m_grants;
    // The session cookie of each grant's page.
    std::map<std::string, std::string> m_sessions;
};

}  // namespace fakes
