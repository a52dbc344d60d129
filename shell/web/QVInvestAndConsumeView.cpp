/*
 * Shows a page loaded once, with a tab icon and an action that loads it again, and logs a page
 * view for the time it is in front. Begin and end pass the same kPageName.
 */
#include "shell/web/QVInvestAndConsumeView.h"

#include "shell/AppCorvane.h"
#include "shell/web/AnalystWebPage.h"

QVInvestAndConsumeView::QVInvestAndConsumeView()
    : WebPageScreen({ .layoutName = "QVInvestAndConsumeView", .backAction = "backActio:" })
{
    setTitle(AnalystWebPage::tradeTitle());
    tabBarItem().image = ui::Image::named("tabbar_icon_5");
    bindAction("refresgAction:", [this] { loadPage(); });
}

void QVInvestAndConsumeView::viewWillAppear(bool animated)
{
    WebPageScreen::viewWillAppear(animated);
    AppCorvane::beginLogPageView(kPageName);
}

void QVInvestAndConsumeView::viewWillDisappear(bool animated)
{
    WebPageScreen::viewWillDisappear(animated);
    AppCorvane::endLogPageView(kPageName);
}
