#pragma once
// The product site's account service: form POSTs to /varnpost/login, reg,
// send_sms, retrieve, edit and getAdmanage. Bodies must be
// application/x-www-form-urlencoded, percent-encoded UTF-8, with exactly the
// fields of their request, each once; anything else is refused with 400.
// Replies are JSON: {"code": 200 on success, "info": text}, a login adds
// "truename" and "picurl", the advert list is {"frame": [...]}.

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

    void addAccount(std::string phone, std::string password, std::string name = "user");
    std::optional<std::string> passwordOf(const std::string& phone);
    // The advert list's "frame" array (one "_blank" advert at first).
    void setAdverts(ns::Value frames);
    // The decoded fields of the last post to a path ("login", "reg"...).
    std::optional<ns::Value> lastFields(const std::string& path);

private:
    struct Account {
        std::string password;
        std::string name;
    };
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
    ns::Value m_adverts;
};

}  // namespace fakes
