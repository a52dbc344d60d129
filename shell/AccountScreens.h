#pragma once
// The screens of the account, price-warning and settings part of the app
// that other screens open. Each call makes a new screen; the caller pushes
// it (or keeps it and pushes it again, as its own behaviour says).

#include <memory>
#include <string>

namespace ui {
class ViewController;
}

// What the price-warning editor is opened with, as the quote shows it.
struct PriceWarningQuote {
    std::string name;
    std::string exCode;
    std::string code;
    std::string last;
    std::string upDown;
    std::string upDownRate;
};

class AccountScreens {
public:
    virtual ~AccountScreens() = default;
    // The product-site login; with returnAfterLogin it only returns after a
    // successful login.
    virtual std::shared_ptr<ui::ViewController> loginScreen(bool returnAfterLogin) = 0;
    // The product site's account-opening page, where a logged-in user goes.
    virtual std::shared_ptr<ui::ViewController> accountOpeningPage() = 0;
    // Registration ("注册") or password recovery ("忘记密码"), by title.
    virtual std::shared_ptr<ui::ViewController> registerScreen(const std::string& title) = 0;
    // The live-flash and news settings.
    virtual std::shared_ptr<ui::ViewController> settingsScreen() = 0;
    // The currency converter.
    virtual std::shared_ptr<ui::ViewController> converterScreen() = 0;
    // The list of fired price warnings.
    virtual std::shared_ptr<ui::ViewController> priceWarningMessages() = 0;
    // The price-warning editor for one quote.
    virtual std::shared_ptr<ui::ViewController> priceWarningEditor(const PriceWarningQuote& quote) = 0;
    // The push-notification settings.
    virtual std::shared_ptr<ui::ViewController> pushSettingScreen() = 0;
    // The logged-in community user's account page (name, password, logout).
    virtual std::shared_ptr<ui::ViewController> accountScreen() = 0;
    // The notification-status settings.
    virtual std::shared_ptr<ui::ViewController> notificationSettingScreen() = 0;
};
