#pragma once
// The entry through which the application hands messages to the Mingle app
// and takes Mingle's answers back. A request or response is stored on the
// pasteboard (AppCommunicate) and Mingle is opened at
// "mingle://app/<app id>/..."; Mingle answers by opening the application's
// own scheme (the app id), and handleOpenURL reads the answer from the URL
// (login, payment) or the pasteboard and gives the delegate a record.
//
// Anyone may open our scheme and write the pasteboard, so an answer is taken
// only while a hand-over of ours waits for it, and only the kind of answer
// that hand-over expects: a message answer after a message, a login answer
// carrying back the state the login request sent. Other answers are refused
// (NO) and leave the hand-over waiting.
//
// Class methods only; main thread. An empty text stands for none.

#include "social/platforms/MGApiDelegate.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

class MGApi {
public:
    static bool registerApp(std::string_view appId);
    static bool registerApp(std::string_view appId, const std::optional<std::string>& description);
    static const std::string& registeredAppId();

    static bool isMGAppInstalled();
    static bool isMGAppSupportApi();
    static std::string getMGAppInstallUrl();
    static std::string getApiVersion();
    static bool openMGApp();

    static bool sendReq(const BaseReq* request);
    static bool sendResp(const BaseResp* response);
    static bool safeSendReq(const BaseReq* request);
    static bool auth(const SendAuthReq* request);
    static bool pay(const PayReq* request);

    // YES when the URL was Mingle's answer (or request) and was taken.
    static bool handleOpenURL(const std::string& url, MGApiDelegate* delegate);
    static bool handleAuthOpenUrl(const std::string& url, MGApiDelegate* delegate);
    static bool handlePayOpenUrl(const std::string& url, MGApiDelegate* delegate);

    static std::optional<std::string> packReq(const BaseReq& request);
    static std::optional<std::string> packResp(const BaseResp& response);
    // The query's pairs: split at "&", then at the first "=", then
    // percent-decoded. A later key replaces an earlier one; a piece without
    // "=" or with a broken escape is left out.
    static std::map<std::string, std::string> parseURLParams(std::string_view query);

    // The account Mingle's last message named, carried back on the next
    // message the application sends.
    static const std::optional<std::string>& conversationAccount();
    // Whether a hand-over waits for Mingle's answer.
    static bool isAwaitingAnswer();

    // Tests: no app id, no account, nothing waiting.
    static void reset();

    static constexpr const char* kApiVersion = "1.4.3";
};
