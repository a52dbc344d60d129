/*
 * Holds the shared compose sheet and the services that have an account, and hands a presented post
 * to the system sheet together with its screen.
 */
#include "platform/services/ComposeSheet.h"

#include "platform/foundation/Log.h"
#include "platform/services/ComposeSheetViewController.h"

namespace svc {

ComposeSheet& ComposeSheet::shared()
{
    static ComposeSheet sheet;
    return sheet;
}

void ComposeSheet::resetShared() { shared() = ComposeSheet(); }

void ComposeSheet::setAccount(const std::string& serviceType, bool available)
{
    if (available)
        m_accounts.insert(serviceType);
    else
        m_accounts.erase(serviceType);
}

void ComposeSheet::present(Post post, Completion completion)
{
    ns::log("ComposeSheet: presenting a post to " + post.serviceType);
    // The screen is given the post before the next line moves it away, so this order must stay.
    auto screen = std::make_shared<ComposeSheetViewController>(post);
    m_sheet.show(std::move(post), std::move(completion), std::move(screen));
}

}  // namespace svc
