#pragma once
// Connects the sharing client to the Mingle app: registers the application's
// Mingle id, adds the platforms "mgsession" (chat), "mgtimeline" (moments)
// and "mgfavorite" (favourites), turns a share into one message for Mingle,
// logs a user in through Mingle and exchanges the code Mingle hands back for
// a token at the Mingle open platform (HTTPS), and turns Mingle's answers
// into the sharing client's results.
//
// Every share and login completes once: Mingle missing, a message Mingle
// cannot take, or a failed exchange report an error rather than nothing.
// Main thread only.

#include "social/CVSocialSnsHandler.h"
#include "social/platforms/MGApiDelegate.h"

#include <memory>
#include <optional>
#include <string>

class CVSocialQLHTTPClient;

class CVSocialMingleHandler : public CVSocialSnsHandler, public MGApiDelegate {
public:
    static std::shared_ptr<CVSocialMingleHandler> shareInstance();
    // Tests: forgets the shared instance.
    static void resetSharedInstance();

    // Start-up: the id ("mg" and 16 hexadecimal digits) and secret; the link
    // of web-page messages, or none for the default link.
    static void setMGAppId(
        const std::string& appId, const std::string& appSecret, const std::optional<std::string>& url);

    // A new row for "mgsession", "mgtimeline" or "mgfavorite", else null.
    std::shared_ptr<CVSocialSnsPlatform> getMinglePlatform(const std::string& platformName);
    std::shared_ptr<CVSocialSnsPlatform> socialSnsPlatform(const std::string& platformName) override
    {
        return getMinglePlatform(platformName);
    }

    void clickHandlerWithSnsName(const std::string& platformName, std::shared_ptr<ui::ViewController> presenter,
        std::shared_ptr<CVSocialControllerService> service) override;
    void loginWithController(std::shared_ptr<ui::ViewController> presenter, CVSocialCompletion completion,
        const std::string& snsName) override;
    bool isClientInstall(const std::string& platformName) override;
    bool checkUrlSchema() override;
    bool handleOpenURL(const std::string& url) override;
    bool handleOpenURL(const std::string& url, MGApiDelegate* delegate);
    void onResp(const std::shared_ptr<BaseResp>& response) override;

    // The image scaled to fit, as it reads back from JPEG at quality 0.8.
    static cg::Image scaleAndComplessImageToImage(const cg::Image& image, double width, double height);

    // The default link of web-page and application messages.
    static constexpr const char* kDefaultLink = "http://www.brenmoor.example/social/";
    // The open platform's API base URL (setting "sharing.mingleOpenPlatformUrl").
    static constexpr const char* kOpenPlatformBaseURL = "https://api.mingle.example/";

    std::string shareToMGType;
    std::shared_ptr<CVSocialControllerService> socialControllerService;
    CVSocialCompletion completion;
    std::string mgAppId;
    std::string mgAppSecrete;
    std::string mgUrl;
    std::optional<std::string> shareText;
    std::shared_ptr<CVSocialQLHTTPClient> httpClient;

private:
    // Installed, supports the API, and the application declares its scheme
    // with id and secret set; else the log or the alert, and false.
    bool readyToHandOver();
    void onShareResp(const BaseResp& response);
    void onLoginResp(const SendAuthResp& response);
    void exchangeCode(const std::string& code);
    void finishLogin(int responseCode, const std::string& message);
};
