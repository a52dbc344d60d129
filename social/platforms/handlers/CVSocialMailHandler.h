#pragma once
// Shares the content record by e-mail and by text message through the
// system's composers (svc::MailComposer, svc::MessageComposer): the
// platform rows "email" and "sms", the filled composer when one is chosen,
// and the composer's answer to the share's UI delegate (and, after a send,
// to the sharing service). Main thread only.
//
// The mail body is HTML: the share text and a picture link go in escaped,
// so text such as "<b>" or "'" in them shows as written and cannot add
// markup. An attached picture is a JPEG named "Image.jpg" (raw data keeps
// its own kind).

#include "social/CVSocialSnsHandler.h"

#include <memory>
#include <optional>
#include <string>

class CVSocialMailHandler : public CVSocialSnsHandler {
public:
    static std::shared_ptr<CVSocialMailHandler> shareInstance();
    static void resetSharedInstance();

    // The row of "email" or "sms"; any other name gives a bare platform.
    static std::shared_ptr<CVSocialSnsPlatform> getEmailSmsPlatform(const std::string& platformName);
    std::shared_ptr<CVSocialSnsPlatform> socialSnsPlatform(const std::string& platformName) override;

    void clickHandlerWithSnsName(const std::string& platformName, std::shared_ptr<ui::ViewController> presenter,
        std::shared_ptr<CVSocialControllerService> service) override;

    // Fills and shows the composer; false (nothing shown) when the device
    // cannot send mail or texts.
    bool presentEmailComposer(std::shared_ptr<CVSocialControllerService> service);
    bool presentSmsComposer(std::shared_ptr<CVSocialControllerService> service);

    const std::optional<std::string>& shareText() const { return m_shareText; }

    static constexpr const char* kDefaultSubject = "分享给你";
    static constexpr const char* kCancelMessage = "user cancel the operation";

private:
    // Tells the share's UI delegate, then closes the sharing screens.
    void report(const std::string& platformName, int responseCode);
    void closeFromMessageOrMail();

    std::shared_ptr<CVSocialControllerService> m_socialControllerService;
    std::optional<std::string> m_shareText;
};
