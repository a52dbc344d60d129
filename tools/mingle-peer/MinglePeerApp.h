#pragma once
// The fake Mingle app: a second program on the same "device" (the same
// application home) that answers the application's hand-overs as the real
// app would. It answers URLs of the scheme "mingle", reads the message the
// application left on the pasteboard, checks it as strictly as the real app
// (binary property list, the entry of the app id in the URL, text values,
// command, limits, the app's registration), and answers:
//   a message (1010, 1020): a 2010 or 2020 answer with the configured result
//     on the pasteboard, then "<app id>://platformId=mingle";
//   a login (1030, or "mingle://app/<id>/auth/?scope=..&state=.."):
//     "<app id>://oauth?code=<code>&state=<state sent>", or code "authdeny".
// A message it refuses is answered with result -3. Every hand-over is
// appended to the record file as one JSON line (data values as their size).

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

class MinglePeerApp {
public:
    struct Options {
        int shareResult { 0 };
        unsigned answerCommand { 2020 };
        std::string authCode { "mingle-code-1" };
        bool denyLogin { false };
        std::string recordFile;
        std::string version { "6.0.1" };
    };

    explicit MinglePeerApp(Options options);
    // Publishes the scheme and the SDK information; false when another
    // program answers "mingle" already.
    bool start();
    // One URL opened by the application.
    void handle(const std::string& url);

private:
    void handleSendReq(const std::string& appId, const std::string& url);
    void handleAuthURL(const std::string& appId, const std::string& url);
    void answerMessage(const std::string& appId, int result);
    void answerLogin(const std::string& appId, const std::optional<std::string>& state);
    // Why the message is not what the app must send, or nullopt.
    std::optional<std::string> check(const std::string& appId, const ns::Value& message) const;
    std::optional<std::string> checkRegistration(const std::string& appId) const;
    void record(const std::string& url, const ns::Value& message, const std::optional<std::string>& refused) const;

    Options m_options;
};
