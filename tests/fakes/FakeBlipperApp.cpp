/*
 * Stands in for the sign-on app: it takes the login URL a client would open and returns the
 * callback URL the app would open in reply. answer checks the URL, then the callback scheme, then
 * the client's identity, and only after that consumes the next scripted answer. Without a usable
 * callback there is nowhere to reply, so it returns nullopt and leaves a complaint.
 */
#include "tests/fakes/FakeBlipperApp.h"

#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "tests/fakes/FakePeer.h"

#include <utility>

namespace fakes {

namespace {

std::string field(std::string_view name, std::string_view value)
{
    // Only the value is escaped, as the names are literals; a raw "&" or "=" in a value would read
    // as a separator.
    return std::string(name) + "=" + ns::percentEscape(value, {}, "!*'();:@&=+$,/?%#[]");
}

}  // namespace

FakeBlipperApp::FakeBlipperApp(Account account, std::vector<std::string> answers)
    : m_account(std::move(account))
    , m_answers(std::move(answers))
{
    // Guarantees at least one answer, which the size() - 1 in answer() depends on.
    if (m_answers.empty())
        m_answers.push_back("success");
}

bool FakeBlipperApp::isValidAnswer(std::string_view answer)
{
    for (std::string_view known : { "success", "success-never-expires", "success-without-remind", "success-without-uid",
             "cancel", "invalid-params" })
        if (answer == known)
            return true;
    // A code must follow the six characters of "error:", so "error:5" is valid and "error:" alone
    // is not.
    return ns::hasPrefix(answer, "error:") && answer.size() > 6;
}

std::optional<std::string> FakeBlipperApp::answer(std::string_view url)
{
    // The complaint describes the latest call only.
    m_complaint.clear();
    std::size_t question = url.find('?');
    std::string_view start = url.substr(0, question);
    if (question == std::string_view::npos || (start != "blippersso://login" && start != "blipperhdsso://login")) {
        m_complaint = "not a login URL";
        return std::nullopt;
    }
    auto fields = FakePeer::exactly(
        FakePeer::decodeFields(url.substr(question + 1)), { "client_id", "redirect_uri", "callback_uri" });
    if (!fields) {
        m_complaint = "the login's fields are not client_id, redirect_uri and callback_uri, each once";
        return std::nullopt;
    }
    // The callback is a scheme, or "<scheme>://".
    std::string callback = (*fields)["callback_uri"].get<std::string>();
    if (ns::hasSuffix(callback, "://"))
        callback.resize(callback.size() - 3);
    if (!ns::hasPrefix(callback, "blipper") || callback.find_first_of(":/?#&") != std::string::npos) {
        m_complaint = "callback_uri is no scheme of the blipper family";
        return std::nullopt;
    }
    std::string base = callback + "://sso?";
    // Here the callback is usable, so the client gets an error URL as well as the complaint, and
    // no scripted answer is used up.
    if ((*fields)["client_id"] != m_account.appKey || (*fields)["redirect_uri"] != m_account.redirectURI) {
        m_complaint = "unknown client_id or redirect_uri";
        return base + "sso_error_invalid_params=1";
    }
    // The last answer repeats once the list runs out: "cancel", "success" gives cancel, success,
    // success.
    std::string chosen = m_answers[std::min(m_next, m_answers.size() - 1)];
    ++m_next;
    if (chosen == "cancel")
        return base + "sso_error_user_cancelled=1";
    if (chosen == "invalid-params")
        return base + "sso_error_invalid_params=1";
    if (ns::hasPrefix(chosen, "error:"))
        return base
            + ns::join({ field("error", "user_refused"), field("error_uri", "/oauth2/authorize"),
                           field("error_code", chosen.substr(6)), field("error_description", "用户拒绝了授权") },
                "&");
    std::vector<std::string> parts { field("access_token", m_account.accessToken), field("expires_in", "157679999") };
    // remind_in is "0", the account's value or absent, depending on the answer; expires_in is sent
    // in each case.
    if (chosen == "success-never-expires")
        parts.push_back(field("remind_in", "0"));
    else if (chosen != "success-without-remind")
        parts.push_back(field("remind_in", m_account.remindIn));
    parts.push_back(field("refresh_token", m_account.refreshToken));
    if (chosen != "success-without-uid")
        parts.push_back(field("uid", m_account.uid));
    return base + ns::join(parts, "&");
}

}  // namespace fakes
