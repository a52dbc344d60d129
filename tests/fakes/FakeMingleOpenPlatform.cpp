/*
 * Answers login-code exchanges by checking the request's fields in a fixed order and then issuing
 * numbered tokens. The constructor routes the token path to exchange(), which looks the code up
 * among those stored by acceptCode() and ends either in a recorded Grant or, through refuse(), in
 * a recorded message. One mutex guards codes, grants and refusals, and the accessors return
 * copies, so a caller can read them while requests are being answered.
 */
#include "tests/fakes/FakeMingleOpenPlatform.h"

#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Value.h"
#include "tests/fakes/FakePeer.h"

namespace fakes {

FakeMingleOpenPlatform::FakeMingleOpenPlatform(
    const sec::testing::Identity& identity, std::string appId, std::string secret)
    : FakeHttpsServer(identity)
    , m_appId(std::move(appId))
    , m_secret(std::move(secret))
{
    on("GET", kTokenPath, [this](const Request& request) { return exchange(request); });
}

void FakeMingleOpenPlatform::acceptCode(const std::string& code, bool reusable)
{
    std::lock_guard lock(m_mutex);
    (reusable ? m_reusableCodes : m_codes).insert(code);
}

std::vector<FakeMingleOpenPlatform::Grant> FakeMingleOpenPlatform::grants() const
{
    std::lock_guard lock(m_mutex);
    return m_grants;
}

std::vector<std::string> FakeMingleOpenPlatform::refusals() const
{
    std::lock_guard lock(m_mutex);
    return m_refusals;
}

// Locks m_mutex itself, so a caller must not hold it.
FakeHttpServer::Reply FakeMingleOpenPlatform::refuse(int code, const std::string& message)
{
    {
        std::lock_guard lock(m_mutex);
        m_refusals.push_back(message);
    }
    ns::Value body = { { "errcode", code }, { "errmsg", message } };
    return Reply(ns::JsonSerialization::dataWithJSONObject(body).value_or("{}")).type("application/json");
}

FakeHttpServer::Reply FakeMingleOpenPlatform::exchange(const Request& request)
{
    std::optional<ns::Value> fields =
        FakePeer::exactly(FakePeer::decodeFields(request.query), { "appid", "secret", "code", "grant_type" });
    if (!fields)
        return refuse(41001, "the request must carry appid, secret, code and grant_type, each once");
    if (ns::stringForKey(*fields, "grant_type") != "authorization_code")
        return refuse(40002, "invalid grant_type");
    if (ns::stringForKey(*fields, "appid") != m_appId)
        return refuse(40013, "invalid appid");
    if (ns::stringForKey(*fields, "secret") != m_secret)
        return refuse(40125, "invalid appsecret");
    std::string code = ns::stringForKey(*fields, "code");
    Grant grant;
    {
        std::unique_lock lock(m_mutex);
        // Erasing tests for and spends a one-time code in a single step under the lock, so two
        // simultaneous exchanges cannot both succeed with it. A code that is also in
        // m_reusableCodes stays valid after the erase.
        bool once = m_codes.erase(code) > 0;
        if (!once && !m_reusableCodes.contains(code)) {
            // refuse() takes this same non-recursive mutex, so keeping it locked here would
            // deadlock.
            lock.unlock();
            return refuse(40029, "invalid code");
        }
        // The number counts grants, not codes: if "abc" is exchanged first, it yields
        // "MGAT_1_abc", "MGRT_1" and "oMingleUser1", and a reusable code gets a fresh set each
        // time.
        std::size_t n = m_grants.size() + 1;
        grant = Grant { code, "MGAT_" + std::to_string(n) + "_" + code, "MGRT_" + std::to_string(n),
            "oMingleUser" + std::to_string(n) };
        m_grants.push_back(grant);
    }
    ns::Value body = { { "access_token", grant.accessToken }, { "expires_in", kExpiresIn },
        { "refresh_token", grant.refreshToken }, { "openid", grant.openId }, { "scope", "snsapi_userinfo" } };
    return Reply(ns::JsonSerialization::dataWithJSONObject(body).value_or("{}")).type("application/json");
}

}  // namespace fakes
