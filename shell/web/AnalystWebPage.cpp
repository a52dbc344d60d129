/*
 * Gives the analysts' pages their shared title, tab icon, page-view logging and advert button.
 * Each time the page comes to the front the advert record is looked up again, and a tap on the
 * button uses the record from that latest lookup.
 */
#include "shell/web/AnalystWebPage.h"

#include "platform/foundation/Bundle.h"
#include "platform/uikit/Button.h"
#include "shell/AppAdvert.h"
#include "shell/AppCorvane.h"

// The advert key and page name are stored as bare pointers, so callers must pass strings that
// outlive the screen, such as literals.
AnalystWebPage::AnalystWebPage(const char* layoutName, const char* backAction, const char* advertKey,
    const char* pageName)
    : WebPageScreen({ .layoutName = layoutName, .backAction = backAction })
    , m_advertKey(advertKey)
    , m_pageName(pageName)
{
    setTitle(tradeTitle());
    tabBarItem().image = ui::Image::named("tabbar_icon_5");
    bindOutlet("advertBut", m_advertBut);
    bindAction("advertButAction:", [this] { advertButAction(); });
    bindAction("refresgAction:", [this] { loadPage(); });
}

std::string AnalystWebPage::tradeTitle()
{
    // The main string table's text, empty by default.
    std::string title = ns::Bundle::main().localizedString(kTitleKey);
    // A lookup that hands back the key itself means the table has no such text; an empty title is
    // then used, so the raw key never shows.
    return title == kTitleKey ? std::string() : title;
}

void AnalystWebPage::viewWillAppear(bool animated)
{
    WebPageScreen::viewWillAppear(animated);
    AppCorvane::beginLogPageView(m_pageName);
    m_advertDict = AppAdvert::manager()->advertCheckWithKey(m_advertKey, m_advertBut.get());
}

void AnalystWebPage::viewWillDisappear(bool animated)
{
    WebPageScreen::viewWillDisappear(animated);
    // Uses the same name as viewWillAppear, so that the begun page view is the one that ends.
    AppCorvane::endLogPageView(m_pageName);
}

void AnalystWebPage::advertButAction()
{
    // Without a record the value is not an object, and the tap does nothing.
    if (m_advertDict.is_object())
        showAdvert(m_advertDict);
}
