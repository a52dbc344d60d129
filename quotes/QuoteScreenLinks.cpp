/*
 * Builds the pages behind the account and forum buttons, choosing between account opening and
 * login by a stored flag read at each call.
 */
#include "quotes/QuoteScreenLinks.h"

#include "platform/foundation/UserDefaults.h"
#include "shell/AccountScreens.h"
#include "shell/AppServices.h"
#include "shell/web/EMViewKaihu.h"
#include "shell/web/QVBbsView.h"

namespace QuoteScreenLinks {

std::shared_ptr<ui::ViewController> accountOpeningOrLogin()
{
    // An unset flag reads as empty text, so it leads to the login screen.
    if (ns::UserDefaults::standard().stringForKey("MYFLAGTAG").value_or("") == "YES") {
        auto page = std::make_shared<EMViewKaihu>();
        page->setFlag(0);
        return page;
    }
    std::shared_ptr<AccountScreens> account = AppServices::shared().accountScreens();
    return account ? account->loginScreen(false) : nullptr;
}

std::shared_ptr<ui::ViewController> forumPage() { return std::make_shared<QVBbsView>(); }

}  // namespace QuoteScreenLinks
