/*
 * Answers signed account posts and a feedback form over HTTP, working on the accounts held by a
 * FakeProductSite. The constructor registers the routes; page() wraps each user endpoint in the
 * same checks of form, field order, time and signature, and then calls a member function that
 * returns the JSON reply. The feedback route does its own, stricter checking inline and refuses
 * with plain 400 texts. What was last received is kept under m_mutex, so that a test can read it
 * back with lastFields() or lastFeedback() while requests are being served.
 */
#include "tests/fakes/FakeCommunityService.h"

#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Text.h"
#include "tests/fakes/FakeProductSite.h"

#include <algorithm>

namespace fakes {

namespace {

ns::Value refusal(int code, const char* msg) { return { { "code", code }, { "msg", msg } }; }

std::string get(const ns::Value& fields, const char* name) { return fields[name].get<std::string>(); }

bool isDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

FakeCommunityService::FakeCommunityService(FakeProductSite& accounts, std::string signingKey)
    : m_accounts(accounts), m_signingKey(std::move(signingKey))
{
    // Both SMS pages share verify(), which looks at the form of the number and not at the
    // accounts, so an unregistered number is accepted on either.
    page("create_mobile_verify", { "mobile", "time", "key", "platform" }, SignedBy::Mobile, &FakeCommunityService::verify);
    page("find_mobile_password_verify", { "mobile", "time", "key", "platform" }, SignedBy::Mobile,
         &FakeCommunityService::verify);
    page("find_mobile_password", { "mobile", "verify_code", "time", "key", "platform" }, SignedBy::Mobile,
         &FakeCommunityService::recover);
    page("modify_name", { "user_id", "token", "name", "time", "key" }, SignedBy::Token, &FakeCommunityService::modifyName);
    page("modify_password", { "user_id", "token", "password", "time", "key" }, SignedBy::Token,
         &FakeCommunityService::modifyPassword);
    serve("POST", "/society/feedback/feedback.php", [this](const Request& request) {
        auto type = request.header("Content-Type");
        if (!type || !ns::hasPrefix(*type, "application/x-www-form-urlencoded"))
            return text("form body expected", 400);
        auto decoded = decodeFields(request.body);
        // is_sorted accepts equal neighbours, so a repeated name gets past this step and is left
        // to exactly() below.
        if (!decoded || !std::is_sorted(decoded->begin(), decoded->end(),
                                        [](const auto& a, const auto& b) { return a.first < b.first; }))
            return text("fields out of order", 400);
        auto fields = exactly(decoded, { "content", "deviceinfo", "devicetype", "key", "time", "user_id" });
        if (!fields)
            return text("bad form", 400);
        std::string time = (*fields)["time"];
        // The length test has to come before substr(4), which throws when the text is shorter than
        // four characters. For the time "1767571200" the signed part is "571200", here the same as
        // the last six digits the user pages sign.
        if ((*fields)["devicetype"] != "0" || time.size() <= 4
            || (*fields)["key"] != signature({ std::string_view(time).substr(4), m_signingKey }))
            return text("bad signature", 400);
        auto device = ns::JsonSerialization::JSONObjectWithData((*fields)["deviceinfo"].get<std::string>());
        if (!device || !device->is_object() || device->contains("name"))
            return text("bad device info", 400);
        std::lock_guard lock(m_mutex);
        // Stored whatever m_feedbackCode says, so a post answered with a scripted refusal can
        // still be read back.
        m_lastFeedback = *fields;
        return json({ { "code", m_feedbackCode }, { "msg", m_feedbackMessage } });
    });
}

std::optional<FakePeer::Fields> FakeCommunityService::multipartFields(const Request& request)
{
    auto type = request.header("Content-Type");
    if (!type || !ns::hasPrefix(*type, "multipart/form-data;") || !request.body.empty() || request.parts.empty())
        return std::nullopt;
    Fields fields;
    for (const auto& part : request.parts) {
        // A part with a file name or a content type spoils the whole request, not just that field.
        if (part.name.empty() || !part.filename.empty() || !part.contentType.empty())
            return std::nullopt;
        // Order and repeated names are kept, since page() compares the names position by position.
        fields.emplace_back(part.name, part.content);
    }
    return fields;
}

std::optional<FakePeer::Fields> FakeCommunityService::lastFields(const std::string& page)
{
    std::lock_guard lock(m_mutex);
    auto found = m_lastFields.find(page);
    return found == m_lastFields.end() ? std::nullopt : std::optional(found->second);
}

void FakeCommunityService::page(const char* name, std::vector<std::string_view> order, SignedBy signedBy, Action action)
{
    // The handler outlives this call, so it owns copies of the name and the order. The order holds
    // string views, which is fine for the literals the constructor passes but would dangle for
    // temporary strings.
    serve("POST", std::string("/society/user/") + name + ".php",
        [this, page = std::string(name), order = std::move(order), signedBy, action](const Request& request) {
            if (!request.query.empty())
                return text("no query expected", 400);
            auto fields = multipartFields(request);
            // Equal sizes make the indexing below valid. Together with the name check at each
            // position this leaves no room for a missing, extra or repeated field.
            if (!fields || fields->size() != order.size())
                return text("bad form", 400);
            ns::Value values = ns::Value::object();
            for (std::size_t i = 0; i < order.size(); ++i) {
                if ((*fields)[i].first != order[i])
                    return text("fields out of order", 400);
                values[(*fields)[i].first] = (*fields)[i].second;
            }
            std::string time = get(values, "time");
            // Six digits are the minimum because the signature takes the last six: "1767571200"
            // gives "571200", and a shorter time would make size() - 6 wrap around.
            if (!isDigits(time) || time.size() < 6)
                return json(refusal(2, "时间错误"));
            std::string id = signedBy == SignedBy::Mobile ? get(values, "mobile") : get(values, "token");
            if (get(values, "key") != signature({ id, time.substr(time.size() - 6), m_signingKey }))
                return json(refusal(3, "签名错误"));
            // Pages whose order has no platform field skip this check.
            if (values.contains("platform") && get(values, "platform") != "iPhone")
                return json(refusal(4, "平台错误"));
            {
                // Recorded after the shared checks but before the action, so lastFields() also
                // returns a post that the action then refuses, such as a password that is too
                // short. The block ends the lock before the action calls into the accounts.
                std::lock_guard lock(m_mutex);
                m_lastFields[page] = *fields;
            }
            return json((this->*action)(values));
        });
}

ns::Value FakeCommunityService::verify(const ns::Value& fields)
{
    std::string mobile = get(fields, "mobile");
    if (mobile.size() != 11 || !isDigits(mobile))
        return refusal(5, "手机号码不正确");
    return { { "code", 0 }, { "msg", "验证码已发送" } };
}

ns::Value FakeCommunityService::recover(const ns::Value& fields)
{
    auto user = m_accounts.userByMobile(get(fields, "mobile"));
    if (!user)
        return refusal(6, "手机号未注册");
    // The number is looked up first, so an unknown number is answered with 6 even when the code is
    // wrong too.
    if (get(fields, "verify_code") != kSmsCode)
        return refusal(7, "验证码错误");
    return { { "code", 0 }, { "user", { { "password", user->password } } } };
}

ns::Value FakeCommunityService::modifyName(const ns::Value& fields)
{
    auto user = m_accounts.userById(get(fields, "user_id"));
    // The signature only shows that the token and the key fit together; this comparison ties the
    // token to the user whose name is changed.
    if (!user || user->token != get(fields, "token"))
        return refusal(8, "请重新登录");
    if (get(fields, "name").empty())
        return refusal(9, "名字不能为空");
    m_accounts.setName(user->userId, get(fields, "name"));
    return { { "code", 0 } };
}

ns::Value FakeCommunityService::modifyPassword(const ns::Value& fields)
{
    auto user = m_accounts.userById(get(fields, "user_id"));
    if (!user || user->token != get(fields, "token"))
        return refusal(8, "请重新登录");
    // size() counts bytes, so six ASCII letters pass, and so do two Chinese characters of three
    // UTF-8 bytes each.
    if (get(fields, "password").size() < 6)
        return refusal(10, "密码太短");
    m_accounts.setPassword(user->userId, get(fields, "password"));
    return { { "code", 0 } };
}

void FakeCommunityService::setFeedbackReply(int code, std::string message)
{
    std::lock_guard lock(m_mutex);
    m_feedbackCode = code;
    m_feedbackMessage = std::move(message);
}

std::optional<ns::Value> FakeCommunityService::lastFeedback()
{
    std::lock_guard lock(m_mutex);
    return m_lastFeedback;
}

}  // namespace fakes
