/*
 * Turns the app's requests for account screens into concrete views, returned as shared
 * ui::ViewController pointers so that callers need not know the view classes. The object holds no
 * state of its own: the constructor hands the page factory to M0001MainView through a static call,
 * and accountOpeningPage later asks that same class for the page. The constructor therefore has to
 * run before the page can come from the given factory.
 */
#include "community/CommunityAccountScreens.h"

#include "community/PriceWarningScreens.h"
#include "community/account/M0001AccountView.h"
#include "community/account/M0001MainView.h"
#include "community/account/M0001RegisterView.h"
#include "community/settings/M0002.h"
#include "community/settings/M0002Setting.h"
#include "community/settings/PushSetting.h"

CommunityAccountScreens::CommunityAccountScreens(PageFactory accountOpeningPage)
{
    // The setter is static, so a second CommunityAccountScreens would pass its factory to the same
    // place.
    M0001MainView::setAccountOpeningPage(std::move(accountOpeningPage));
}

std::shared_ptr<ui::ViewController> CommunityAccountScreens::loginScreen(bool returnAfterLogin)
{
    auto screen = std::make_shared<M0001MainView>();
    // The flag is text: "1" asks for a return, the empty string does not.
    screen->setReturnFlag(returnAfterLogin ? "1" : "");
    return screen;
}

std::shared_ptr<ui::ViewController> CommunityAccountScreens::accountOpeningPage()
{
    return M0001MainView::accountOpeningPage();
}

std::shared_ptr<ui::ViewController> CommunityAccountScreens::registerScreen(const std::string& title)
{
    auto screen = std::make_shared<M0001RegisterView>();
    screen->setTitleStr(title);
    // Unlike login, registration gives the caller no choice and sets the return flag every time.
    screen->setReturnFlag("1");
    return screen;
}

std::shared_ptr<ui::ViewController> CommunityAccountScreens::settingsScreen() { return std::make_shared<M0002>(); }

std::shared_ptr<ui::ViewController> CommunityAccountScreens::converterScreen() { return makeConverter(); }

std::shared_ptr<ui::ViewController> CommunityAccountScreens::priceWarningMessages() { return makePriceWarningMessages(); }

std::shared_ptr<ui::ViewController> CommunityAccountScreens::priceWarningEditor(const PriceWarningQuote& quote)
{
    return makePriceWarningEditor(quote);
}

std::shared_ptr<ui::ViewController> CommunityAccountScreens::pushSettingScreen() { return std::make_shared<PushSetting>(); }

std::shared_ptr<ui::ViewController> CommunityAccountScreens::accountScreen() { return std::make_shared<M0001AccountView>(); }

std::shared_ptr<ui::ViewController> CommunityAccountScreens::notificationSettingScreen()
{
    return std::make_shared<M0002Setting>();
}
