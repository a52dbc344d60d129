/*
 * Answers account forms from an in-memory map of accounts keyed by phone. The constructor ties
 * each path to the forms it accepts and to an action; the handler made by post decodes the body,
 * matches it to a form, records the fields and runs the action. Handlers and the public accessors
 * share m_mutex, which is not recursive, so actions work on the members and the private helpers
 * and must not call the public accessors.
 */
#include "tests/fakes/FakeProductSite.h"

#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"

namespace fakes {

namespace {

// The code travels only in the JSON body: post sends an action's answer with HTTP status 200 even
// when the code is 400. An HTTP 400 means the form itself was refused.
ns::Value answer(int code, const char* info)
{
    return { { "code", code }, { "info", info } };
}

// The name must be among the fields. Matching the form guarantees that for single-form paths; an
// action with several forms has to find out first which one came.
std::string get(const ns::Value& fields, const char* name)
{
    return fields[name].get<std::string>();
}

}  // namespace

FakeProductSite::FakeProductSite()
    : m_adverts({ { { "lowsrc", "http://127.0.0.1/ad1.png" }, { "href", "http://127.0.0.1/ad1.html" },
        { "target", "_blank" }, { "title", "ad1" } } })
{
    post("login", { { "username", "password" } }, &FakeProductSite::login);
    post("reg", { { "act", "module", "phone", "check_code", "code", "password", "gid" } }, &FakeProductSite::reg);
    // Two alternative forms: act and phone for a registration, phone and tid for a password
    // recovery. The sms action tells them apart by the presence of tid.
    post("send_sms", { { "act", "phone" }, { "phone", "tid" } }, &FakeProductSite::sms);
    post("retrieve", { { "phone", "code", "password" } }, &FakeProductSite::retrieve);
    post("edit", { { "phone", "oldpassword", "password", "repassword" } }, &FakeProductSite::edit);
    post("getAdmanage", { { "platform" } }, &FakeProductSite::adverts);
}

void FakeProductSite::post(const char* path, std::vector<std::vector<std::string_view>> forms, Action action)
{
    // The handler outlives this call, so it owns its copy of the path and the list of forms. The
    // field names remain views, so they must point to text that lives as long as the server, as
    // the constructor's literals do.
    serve("POST", std::string("/varnpost/") + path,
          [this, path = std::string(path), forms = std::move(forms), action](const Request& request) {
              auto type = request.header("Content-Type");
              // Only the prefix is compared, so a type followed by "; charset=UTF-8" is accepted
              // too.
              if (!type || !ns::hasPrefix(*type, "application/x-www-form-urlencoded"))
                  return text("form body expected", 400);
              // A body that cannot be decoded gives nullopt, which matches no form and ends at
              // "bad form".
              auto decoded = decodeFields(request.body);
              for (const auto& names : forms) {
                  if (auto fields = exactly(decoded, names)) {
                      // One lock covers both the record and the action. The fields are stored
                      // before the action runs, so a refused login is recorded as well, while a
                      // malformed form leaves the previous record in place. The key is the short
                      // path, such as "login".
                      std::lock_guard lock(m_mutex);
                      m_lastFields[path] = *fields;
                      return json((this->*action)(*fields));
                  }
              }
              return text("bad form", 400);
          });
}

void FakeProductSite::addAccount(std::string phone, std::string password, std::string name)
{
    std::lock_guard lock(m_mutex);
    // Adding a phone again replaces its account and gives it a new id: if the first was 10001 and
    // the next is 10002, findById no longer finds 10001.
    m_accounts[phone] = makeAccount(phone, std::move(password), std::move(name));
}

// The token is derived from the phone and the id, and ids count up from 10001, so creating the
// same accounts in the same order gives the same tokens on every run.
FakeProductSite::Account FakeProductSite::makeAccount(const std::string& phone, std::string password, std::string name)
{
    std::string userId = std::to_string(m_nextUserId++);
    return { std::move(password), std::move(name), userId, signature({ "token", phone, userId }) };
}

// Scans all accounts, because the map is keyed by phone. The caller must hold m_mutex for the call
// and for as long as it uses the iterator.
std::map<std::string, FakeProductSite::Account>::iterator FakeProductSite::findById(const std::string& userId)
{
    for (auto it = m_accounts.begin(); it != m_accounts.end(); ++it)
        if (it->second.userId == userId)
            return it;
    return m_accounts.end();
}

std::optional<FakeProductSite::CommunityUser> FakeProductSite::userByMobile(const std::string& mobile)
{
    std::lock_guard lock(m_mutex);
    auto account = m_accounts.find(mobile);
    if (account == m_accounts.end())
        return std::nullopt;
    const Account& a = account->second;
    // The result is a copy, so it stays usable after the lock is released but does not follow
    // later changes to the account.
    return CommunityUser { a.userId, a.token, account->first, a.password, a.name };
}

std::optional<FakeProductSite::CommunityUser> FakeProductSite::userById(const std::string& userId)
{
    std::lock_guard lock(m_mutex);
    auto account = findById(userId);
    if (account == m_accounts.end())
        return std::nullopt;
    const Account& a = account->second;
    return CommunityUser { a.userId, a.token, account->first, a.password, a.name };
}

void FakeProductSite::setName(const std::string& userId, const std::string& name)
{
    std::lock_guard lock(m_mutex);
    // An unknown id is ignored without any sign to the caller.
    if (auto account = findById(userId); account != m_accounts.end())
        account->second.name = name;
}

void FakeProductSite::setPassword(const std::string& userId, const std::string& password)
{
    std::lock_guard lock(m_mutex);
    if (auto account = findById(userId); account != m_accounts.end())
        account->second.password = password;
}

std::optional<std::string> FakeProductSite::passwordOf(const std::string& phone)
{
    std::lock_guard lock(m_mutex);
    auto account = m_accounts.find(phone);
    return account == m_accounts.end() ? std::nullopt : std::optional(account->second.password);
}

std::optional<ns::Value> FakeProductSite::lastFields(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    auto fields = m_lastFields.find(path);
    return fields == m_lastFields.end() ? std::nullopt : std::optional(fields->second);
}

// Each action runs under m_mutex.

ns::Value FakeProductSite::login(const ns::Value& fields)
{
    // The username is the phone. An unknown phone and a wrong password get the same answer.
    auto account = m_accounts.find(get(fields, "username"));
    if (account == m_accounts.end() || account->second.password != get(fields, "password"))
        return answer(400, "用户名或密码错误");
    ns::Value reply = answer(200, "登录成功");
    reply["truename"] = account->second.name;
    // A picture on the site itself (the simulator serves it).
    reply["picurl"] = "/img/avatar.png";
    reply["user_id"] = account->second.userId;
    reply["token"] = account->second.token;
    return reply;
}

ns::Value FakeProductSite::reg(const ns::Value& fields)
{
    // The order of the checks decides which message a form with several errors gets: fixed fields
    // first, then the code, then whether the phone is taken.
    if (get(fields, "act") != "reg" || get(fields, "module") != "app" || get(fields, "check_code") != "1"
        || get(fields, "gid") != "1")
        return answer(400, "参数错误");
    if (get(fields, "code") != kSmsCode)
        return answer(400, "验证码错误");
    std::string phone = get(fields, "phone");
    if (m_accounts.contains(phone))
        return answer(400, "手机号已注册");
    // The phone doubles as the name until setName changes it, so a login right after registering
    // returns it as "truename".
    m_accounts[phone] = makeAccount(phone, get(fields, "password"), phone);
    return answer(200, "注册成功");
}

ns::Value FakeProductSite::sms(const ns::Value& fields)
{
    bool recovery = fields.contains("tid");
    if (recovery ? get(fields, "tid") != "1" : get(fields, "act") != "reg")
        return answer(400, "参数错误");
    // Registration needs a phone without an account, recovery one that has an account. An unknown
    // phone with tid "1" is therefore refused, while the same phone with act "reg" passes.
    if (recovery != m_accounts.contains(get(fields, "phone")))
        return answer(400, recovery ? "手机号未注册" : "手机号已注册");
    return answer(200, "验证码已发送");
}

ns::Value FakeProductSite::retrieve(const ns::Value& fields)
{
    auto account = m_accounts.find(get(fields, "phone"));
    if (account == m_accounts.end() || get(fields, "code") != kSmsCode)
        return answer(400, "验证码错误");
    // Only the password changes; the user id and token stay valid for the community side.
    account->second.password = get(fields, "password");
    return answer(200, "密码已重置");
}

ns::Value FakeProductSite::edit(const ns::Value& fields)
{
    auto account = m_accounts.find(get(fields, "phone"));
    if (account == m_accounts.end() || account->second.password != get(fields, "oldpassword"))
        return answer(400, "原密码错误");
    // Checked after the old password and before the assignment, so a refused edit leaves the
    // account as it was.
    if (get(fields, "password") != get(fields, "repassword"))
        return answer(400, "两次密码不一致");
    account->second.password = get(fields, "password");
    return answer(200, "密码已修改");
}

ns::Value FakeProductSite::adverts(const ns::Value& fields)
{
    // Success carries only "frame", without "code" or "info"; those appear only in the refusal.
    if (get(fields, "platform") != "ios")
        return answer(400, "参数错误");
    // Called with m_mutex held.
    return { { "frame", m_adverts } };
}

void FakeProductSite::setAdverts(ns::Value frames)
{
    std::lock_guard lock(m_mutex);
    // Replaces the whole list and stores it without checking its shape; later getAdmanage replies
    // carry it under "frame".
    m_adverts = std::move(frames);
}

}  // namespace fakes
