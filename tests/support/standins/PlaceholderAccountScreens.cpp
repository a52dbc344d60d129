/*
 * Answers each request for an account screen with a placeholder, so a test can check which screen
 * was asked for and with what arguments. The methods all go through placeholder(), which uses one
 * string both as the recorded call's name and as the screen's name.
 */
#include "tests/support/standins/PlaceholderAccountScreens.h"

#include "tests/support/standins/PlaceholderScreen.h"

namespace {

// The call is recorded when the screen is made, whether or not it is ever shown. A new screen is
// made each time, so two requests give two records and two separate objects.
std::shared_ptr<ui::ViewController> placeholder(
    RecordedCalls& calls, const std::string& screen, std::vector<std::string> args = {})
{
    calls.record(screen, std::move(args));
    return std::make_shared<PlaceholderScreen>(screen);
}

}  // namespace

std::shared_ptr<ui::ViewController> PlaceholderAccountScreens::loginScreen(bool returnAfterLogin)
{
    // False is recorded as an empty string, not "0": loginScreen(true) gives { "1" } and
    // loginScreen(false) gives { "" }.
    return placeholder(calls, "M0001MainView", { returnAfterLogin ? "1" : "" });
}

std::shared_ptr<ui::ViewController> PlaceholderAccountScreens::accountOpeningPage()
{
    return placeholder(calls, "EMViewKaihu", { "0" });
}

std::shared_ptr<ui::ViewController> PlaceholderAccountScreens::registerScreen(const std::string& title)
{
    return placeholder(calls, "M0001RegisterView", { title });
}

std::shared_ptr<ui::ViewController> PlaceholderAccountScreens::settingsScreen() { return placeholder(calls, "M0002"); }

std::shared_ptr<ui::ViewController> PlaceholderAccountScreens::converterScreen()
{
    return placeholder(calls, "M1001MainView");
}

std::shared_ptr<ui::ViewController> PlaceholderAccountScreens::priceWarningMessages()
{
    return placeholder(calls, "M1004Message");
}

std::shared_ptr<ui::ViewController> PlaceholderAccountScreens::priceWarningEditor(const PriceWarningQuote& quote)
{
    // Tests read these by position: args[0] is the name, args[2] the code and args[5] the change
    // rate.
    return placeholder(calls, "M1004PriceWarning",
        { quote.name, quote.exCode, quote.code, quote.last, quote.upDown, quote.upDownRate });
}

std::shared_ptr<ui::ViewController> PlaceholderAccountScreens::pushSettingScreen()
{
    return placeholder(calls, "PushSetting");
}

std::shared_ptr<ui::ViewController> PlaceholderAccountScreens::accountScreen()
{
    return placeholder(calls, "M0001AccountView");
}

std::shared_ptr<ui::ViewController> PlaceholderAccountScreens::notificationSettingScreen()
{
    return placeholder(calls, "M0002Setting");
}
