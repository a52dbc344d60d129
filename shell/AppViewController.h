#pragma once
// The base of most full screens: the light-grey background and a hidden
// busy overlay, shown with appStartAnim and hidden with appStopAnim, and the
// ways a screen opens others: a push onto its navigation stack, a held
// screen made once, the login or account-opening page, an advert.
// Subclasses that override viewDidLoad call this one first.

#include "platform/foundation/ValueFwd.h"
#include "platform/uikit/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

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

    // Pushes `screen` (animated) onto this screen's navigation stack; false,
    // and logged with `what`, when there is no screen or no stack.
    bool open(std::shared_ptr<ui::ViewController> screen, std::string_view what = "the screen");
    // The same from a screen of another base (settings and account pages
    // keep their own background and have no busy overlay).
    static bool openFrom(
        ui::ViewController& from, std::shared_ptr<ui::ViewController> screen, std::string_view what = "the screen");
    // A screen kept for reuse: pushed unless it is on a stack already (a
    // held screen is never pushed twice).
    void openHeld(const std::shared_ptr<ui::ViewController>& held);
    // The same, making the held screen with `make` on first use (an empty
    // factory makes none).
    template <typename Screen>
    void openHeld(
        std::shared_ptr<Screen>& held, const std::type_identity_t<std::function<std::shared_ptr<Screen>()>>& make)
    {
        if (!held && make)
            held = make();
        openHeld(std::shared_ptr<ui::ViewController>(held));
    }
    // A product-site user gets the account-opening page, anyone else the
    // login.
    void openLoginOrAccountPage();
    // The shared advert page for an advert record; a record that is not a
    // dictionary does nothing. Screens of other bases call it too.
    static void showAdvert(const ns::Value& record);

private:
    std::shared_ptr<SVWaitingView> m_appWaiting;
};
