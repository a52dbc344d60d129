#pragma once
// The product site's account service: form POSTs to /varnpost/login, reg,
// send_sms, retrieve, edit and getAdmanage. Bodies must be
// application/x-www-form-urlencoded, percent-encoded UTF-8, with exactly the
// fields of their request, each once; anything else is refused with 400.
// Replies are JSON: {"code": 200 on success, "info": text}, a login adds
// "truename" and "picurl", the advert list is {"frame": [...]}.
//
// Every account is also a community user: a login reply carries its
// "user_id" and "token", which the community service fake accepts.

#include "platform/foundation/Value.h"
#include "tests/fakes/FakePeer.h"

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace fakes {

class FakeProductSite : public FakePeer {
public:
    // The verification code every SMS carries.
    static constexpr const char* kSmsCode = "123456";

    FakeProductSite();
    // Stops serving first: the replies read the members.
    ~FakeProductSite() override { stop(); }

    void addAccount(std::string phone, std::string password, std::string name = "user");
    std::optional<std::string> passwordOf(const std::string& phone);

    // The community side of an account.
    struct CommunityUser {
        std::string userId;
        std::string token;
        std::string mobile;
        std::string password;
        std::string name;
    };
    std::optional<CommunityUser> userByMobile(const std::string& mobile);
    std::optional<CommunityUser> userById(const std::string& userId);
    void setName(const std::string& userId, const std::string& name);
    void setPassword(const std::string& userId, const std::string& password);
    // The advert list's "frame" array (one "_blank" advert at first).
    void setAdverts(ns::Value frames);
    // The decoded fields of the last post to a path ("login", "reg"...).
    std::optional<ns::Value> lastFields(const std::string& path);

private:
    struct Account {
        std::string password;
        std::string name;
        std::string userId;
        std::string token;
    };
    // A new account's community id and token (under m_mutex).
    Account makeAccount(const std::string& phone, std::string password, std::string name);
    std::map<std::string, Account>::iterator findById(const std::string& userId);
    using Action = ns::Value (FakeProductSite::*)(const ns::Value& fields);

    // Serves a path whose body must carry one of `forms` (field names).
    void post(const char* path, std::vector<std::vector<std::string_view>> forms, Action action);
    ns::Value login(const ns::Value& fields);
    ns::Value reg(const ns::Value& fields);
    ns::Value sms(const ns::Value& fields);
    ns::Value retrieve(const ns::Value& fields);
    ns::Value edit(const ns::Value& fields);
    ns::Value adverts(const ns::Value& fields);

    std::mutex m_mutex;
    std::map<std::string, Account> m_accounts;
    std::map<std::string, ns::Value> m_lastFields;
    int m_nextUserId { 10001 };
    ns::Value m_adverts;
};

}  // namespace fakes
