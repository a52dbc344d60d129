#pragma once
// The Mingle open platform over HTTPS: it exchanges a login code that the
// Mingle app handed out for an access token. It answers only
//   GET /sns/oauth2/access_token?appid=&secret=&code=&grant_type=authorization_code
// with exactly these four fields, the configured app id and secret, and a
// code it was told the app hands out, each code once (unless reusable).
// A token reply is JSON {"access_token", "expires_in", "refresh_token",
// "openid", "scope"}; a refused exchange is 200 with {"errcode", "errmsg"},
// as the platform answers.

#include "tests/fakes/FakeHttpsServer.h"

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace fakes {

class FakeMingleOpenPlatform : public FakeHttpsServer {
public:
    static constexpr const char* kTokenPath = "/sns/oauth2/access_token";

    FakeMingleOpenPlatform(const sec::testing::Identity& identity, std::string appId, std::string secret);
    ~FakeMingleOpenPlatform() override { stop(); }

    // A code the Mingle app hands out; a reusable one may be exchanged again.
    void acceptCode(const std::string& code, bool reusable = false);

    struct Grant {
        std::string code;
        std::string accessToken;
        std::string refreshToken;
        std::string openId;
    };
    std::vector<Grant> grants() const;
    std::vector<std::string> refusals() const;

    static constexpr int kExpiresIn = 7200;

private:
    Reply exchange(const Request& request);
    Reply refuse(int code, const std::string& message);

    std::string m_appId;
    std::string m_secret;
    mutable std::mutex m_mutex;
    std::set<std::string> m_codes;
    std::set<std::string> m_reusableCodes;
    std::vector<Grant> m_grants;
    std::vector<std::string> m_refusals;
};

}  // namespace fakes
