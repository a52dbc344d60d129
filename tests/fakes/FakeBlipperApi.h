#pragma once
// The Blipper open API, as strict as the service. Every call carries its
// parameters in the URL's query:
//   POST /2/oauth2/access_token  exactly client_id, client_secret,
//        grant_type "authorization_code", redirect_uri and a code it issued
//        (each taken once) -> access_token, remind_in, expires_in, uid
//   POST /2/statuses/update.json  exactly access_token and status; no
//        multipart header
//   POST /2/statuses/upload.json  exactly access_token and status, and a
//        multipart body of the same text parts and the file part pic, once
//   GET  /2/users/show.json  exactly access_token and uid
// A request of the wrong form gets 400 with its reason kept; a wrong token
// gets 400 {"error_code": 21332}.

#include "tests/fakes/FakeBlipperApp.h"
#include "tests/fakes/FakePeer.h"

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fakes {

class FakeBlipperApi : public FakePeer {
public:
    struct Client {
        std::string appKey;
        std::string appSecret;
        std::string redirectURI;
    };
    struct Status {
        std::string uid;
        std::string text;
        std::optional<std::string> picture;  // the bytes of "pic"
    };

    FakeBlipperApi(Client client, FakeBlipperApp::Account account);
    // Stops serving first: the replies read the members.
    ~FakeBlipperApi() override { stop(); }

    // A code the token exchange takes once.
    std::string issueCode();
    std::vector<Status> statuses() const;
    std::vector<std::string> refusals() const;

    static constexpr int kInvalidTokenCode = 21332;
    static constexpr int kInvalidGrantCode = 21325;

private:
    Reply refuse(std::string reason);
    Reply serviceError(const char* error, int code, const std::string& path);
    Reply accessToken(const Request& request);
    Reply postStatus(const Request& request, bool withPicture);
    Reply showUser(const Request& request);

    Client m_client;
    FakeBlipperApp::Account m_account;
    mutable std::mutex m_mutex;
    std::set<std::string> m_codes;
    int m_nextCode { 1 };
    long long m_nextStatusId { 3'900'000'000 };
    std::vector<Status> m_statuses;
    std::vector<std::string> m_refusals;
};

}  // namespace fakes
