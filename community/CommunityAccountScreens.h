#pragma once
// The account screens the app opens through AppServices: login,
// registration and recovery, the account page, the settings and the push
// switches, the currency converter and the price warnings.

#include "shell/AccountScreens.h"

#include <functional>
#include <memory>

class CommunityAccountScreens : public AccountScreens {
public:
    using PageFactory = std::function<std::shared_ptr<ui::ViewController>()>;

    // `accountOpeningPage` makes the account-opening page, which a login
    // without return opens too.
    explicit CommunityAccountScreens(PageFactory accountOpeningPage);

    std::shared_ptr<ui::ViewController> loginScreen(bool returnAfterLogin) override;
    std::shared_ptr<ui::ViewController> accountOpeningPage() override;
    std::shared_ptr<ui::ViewController> registerScreen(const std::string& title) override;
    std::shared_ptr<ui::ViewController> settingsScreen() override;
    std::shared_ptr<ui::ViewController> converterScreen() override;
    std::shared_ptr<ui::ViewController> priceWarningMessages() override;
    std::shared_ptr<ui::ViewController> priceWarningEditor(const PriceWarningQuote& quote) override;
    std::shared_ptr<ui::ViewController> pushSettingScreen() override;
    std::shared_ptr<ui::ViewController> accountScreen() override;
    std::shared_ptr<ui::ViewController> notificationSettingScreen() override;
};
