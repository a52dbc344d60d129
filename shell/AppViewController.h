#pragma once
// The base of most full screens: the light-grey background and a hidden
// busy overlay, shown with appStartAnim and hidden with appStopAnim.
// Subclasses that override viewDidLoad call this one first.

#include "platform/uikit/ViewController.h"

#include <memory>
#include <string>

class SVWaitingView;

class AppViewController : public ui::ViewController {
public:
    // The app's usual message for a load that got no answer, where a screen
    // has none of its own.
    static constexpr const char* kNetworkFailure = "网络请求异常，请稍后再试!";

    explicit AppViewController(std::string layoutName = {});
    ~AppViewController() override;

    void viewDidLoad() override;

    void appStartAnim();
    void appStopAnim();

    // The busy overlay; null until the view has loaded.
    const std::shared_ptr<SVWaitingView>& appWaiting() const { return m_appWaiting; }

private:
    std::shared_ptr<SVWaitingView> m_appWaiting;
};
