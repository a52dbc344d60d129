#pragma once
// The share screens' host inside the sharing core: the controller service
// that made the screen shows and closes it and names its platform and next
// screen, the service's UI delegate hears the results, the platform's own
// actions run the click and login roads, the record's data service makes
// the requests and the toast shows the outcome. Main thread only.

#include "social/CVSShareScreenHost.h"

#include <memory>

class CVSocialControllerService;

class CVSControllerServiceHost final : public CVSShareScreenHost {
public:
    explicit CVSControllerServiceHost(std::shared_ptr<CVSocialControllerService> service);

    std::string currentSnsPlatformName() const override;
    void setCurrentSnsPlatformName(std::string name) override;
    std::shared_ptr<ui::NavigationController> navigationController() const override;

    void close() override;
    void closeWithResponse(const CVSocialResponseEntity& response) override;
    void closeWithCancelResponse() override;
    void addCloseButton(ui::ViewController& screen) override;
    int nextViewController() const override;
    void setNextViewController(int kind) override;
    std::shared_ptr<ui::ViewController> makeScreen(int kind) override;

    void didFinishGetCVSocialData(const CVSocialResponseEntity& response) override;
    bool closeOauthWebViewController() override;
    bool isDirectShareInIconActionSheet() const override;
    std::weak_ptr<CVSocialUIDelegate> socialUIDelegate() const override;
    void setSocialUIDelegate(std::weak_ptr<CVSocialUIDelegate> delegate) override;

    void runClickHandler(const std::string& platformName, ui::ViewController& presenting) override;
    void runLoginHandler(
        const std::string& platformName, ui::ViewController& presenting, CVSocialCompletion completion) override;
    void postSnsWithDictionary(const std::string& platformName, CVSShareContent content, ui::ViewController& presenting,
        CVSocialCompletion completion) override;

    void postShare(const std::string& platformName, CVSShareContent content, CVSocialCompletion completion) override;
    void requestSocialData(CVSocialCompletion completion) override;
    void requestSocialAccount(CVSocialCompletion completion) override;
    void requestAddFollow(
        const std::string& platformName, const std::vector<std::string>& usids, CVSocialCompletion completion) override;
    void requestSnsFriends(const std::string& platformName, CVSocialCompletion completion) override;

private:
    std::shared_ptr<CVSocialControllerService> m_service;
};
