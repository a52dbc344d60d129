/*
 * Lets code that needs account screens run without the real ones. A test hands this object over as
 * an AccountScreens, makes the code under test ask for a screen, and then reads `calls` to see
 * what was requested, in order.
 */
#pragma once
// Account-screens stand-in: records each request and answers with a
// placeholder screen titled with the screen's name.

#include "shell/AccountScreens.h"
#include "tests/support/standins/RecordedCalls.h"

class PlaceholderAccountScreens : public AccountScreens {
public:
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

    // Public so that tests can read it and clear it between steps; the text is the service name
    // shown in the log lines.
    RecordedCalls calls { "account screens" };
};
