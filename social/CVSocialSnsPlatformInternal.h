#pragma once
// The working object of a platform: the common road of a share click (log
// in first when the platform needs an account and has none, then the share
// edit screen) and of a login (through the client application when its
// handler can, else the OAuth web screen). While a login runs it stands in
// for the service's UI delegate to follow the login screens.
// Main thread only.

#include "social/CVSocialSnsHandlerDelegate.h"
#include "social/CVSocialSnsPlatform.h"
#include "social/CVSocialUIDelegate.h"

#include <memory>
#include <optional>
#include <string>

class CVSocialSnsPlatformInternal : public CVSocialSnsPlatform,
                                    public CVSocialUIDelegate,
                                    public std::enable_shared_from_this<CVSocialSnsPlatformInternal> {
public:
    static constexpr double kLoginCompletionDelay = 0.5;

    explicit CVSocialSnsPlatformInternal(CVSocialSnsPlatform& owner);

    // Not owned.
    CVSocialSnsPlatform* snsPlatform { nullptr };
    // The client handler (Blipper, Mingle) that logs in through its app.
    std::shared_ptr<CVSocialSnsHandlerDelegate> socialLoginDelegate;
    // The delegate stood in for while a login runs.
    std::shared_ptr<CVSocialUIDelegate> socialUIDelegate;
    CVSocialCompletion loginCompletion;
    // "1" while a share click is under way, "0" for a plain login.
    std::string shareStatus { "0" };
    // Hidden platforms are left out of the icon sheet and the share list.
    bool isHidden { false };

    void snsLoginHandlerWithController(std::shared_ptr<ui::ViewController> presenter,
        std::shared_ptr<CVSocialControllerService> service, bool present, CVSocialCompletion completion,
        const std::optional<std::string>& sourceOpType);
    void snsClickHandlerWithController(std::shared_ptr<ui::ViewController> presenter,
        std::shared_ptr<CVSocialControllerService> service, bool present,
        const std::optional<std::string>& sourceOpType);

    void didFinishGetCVSocialDataInViewController(const CVSocialResponseEntity& response) override;
    void didCloseUIViewController(int viewControllerType) override;
    std::optional<bool> closeOauthWebViewController(
        ui::NavigationController& navigation, CVSocialControllerService& service) override;

private:
    void showEditScreen(std::shared_ptr<ui::ViewController> presenter,
        std::shared_ptr<CVSocialControllerService> service, bool present, const std::string& sourceOpType);
    // Calls the kept login completion once.
    void performLoginCompletion(const CVSocialResponseEntity& response);
};
