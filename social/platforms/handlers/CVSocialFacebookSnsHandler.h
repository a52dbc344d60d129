#pragma once
// Shares the content record to Facebook and Twitter through the system's
// compose sheet (svc::ComposeSheet) with the accounts of the device's
// settings: the platform rows "facebook" and "twitter", the sheet with
// text and picture when one is chosen, and its answer to the share's UI
// delegate (and, after a post, to the sharing service). Main thread only.

#include "social/CVSocialSnsHandler.h"

#include <memory>
#include <string>

class CVSocialFacebookSnsHandler : public CVSocialSnsHandler {
public:
    static std::shared_ptr<CVSocialFacebookSnsHandler> shareInstance();
    static void resetSharedInstance();

    // The row of "facebook" or "twitter"; null for any other name.
    static std::shared_ptr<CVSocialSnsPlatform> getFacebookTwitterPlatform(const std::string& platformName);
    std::shared_ptr<CVSocialSnsPlatform> socialSnsPlatform(const std::string& platformName) override;

    void clickHandlerWithSnsName(const std::string& platformName, std::shared_ptr<ui::ViewController> presenter,
        std::shared_ptr<CVSocialControllerService> service) override;
};
