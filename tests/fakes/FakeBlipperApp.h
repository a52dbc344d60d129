#pragma once
// What the Blipper app does with a single-sign-on URL handed to it: it
// checks the request as the app does and works out the URL it opens in
// answer. tools/blipper-peer runs it as a program of its own.
//
// A login URL is "blippersso://login?" (or "blipperhdsso://login?", the
// tablet app) with exactly the fields client_id, redirect_uri and
// callback_uri (a scheme of the "blipper" family, bare or followed by
// "://"). The answer opens "<scheme>://sso?" with the fields of
// the scripted answer; a login for another key or redirect URI is answered
// "sso_error_invalid_params". A URL without a usable callback_uri gets no
// answer.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fakes {

class FakeBlipperApp {
public:
    struct Account {
        std::string appKey;
        std::string redirectURI;
        std::string uid { "2718281828" };
        std::string accessToken { "2.00blipper-token" };
        std::string refreshToken { "2.00blipper-refresh" };
        std::string remindIn { "157679999" };  // seconds
    };
    // The answers, used in turn, the last one again for later logins:
    // "success", "success-never-expires" (remind_in 0),
    // "success-without-remind", "success-without-uid", "cancel",
    // "invalid-params" or "error:<code>".
    FakeBlipperApp(Account account, std::vector<std::string> answers);

    static bool isValidAnswer(std::string_view answer);
    // The URL to open in answer, or nullopt.
    std::optional<std::string> answer(std::string_view url);
    // What the last call found wrong, for the log; empty when nothing.
    const std::string& complaint() const { return m_complaint; }

private:
    Account m_account;
    std::vector<std::string> m_answers;
    std::size_t m_next { 0 };
    std::string m_complaint;
};

}  // namespace fakes
