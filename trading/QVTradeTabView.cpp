/*
 * Connects a tab's home button to ending the session and returning to the entry screen.
 */
#include "trading/QVTradeTabView.h"

#include "platform/uikit/NavigationController.h"
#include "trading/QVTradeMainView.h"

QVTradeTabView::QVTradeTabView(std::string layoutName)
    : QVTradeBaseView(std::move(layoutName))
{
    bindAction("homeAction:", [this] { homeAction(); });
}

void QVTradeTabView::homeAction()
{
    auto entry = QVTradeMainView::manager();
    if (!entry)
        return;
    // The session ends before the pop, even without a navigation controller.
    entry->destroy();
    if (auto* navigation = entry->navigationController())
        navigation->popToViewController(*entry, true);
}
