/*
 * Fills the shared contact menu with this screen's rows, in display order; each title is paired
 * with the action that a tap runs.
 */
#include "shell/QVAboutView.h"

#include "platform/foundation/Configuration.h"
#include "platform/services/URLOpener.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "shell/ScreenRegistry.h"

QVAboutView::QVAboutView()
    : ContactMenu("QVAboutView_iPhone",
        {
            { "预约开户", [this] { openAccountOpening(); } },
            hotlineRow(),
            { "Brenmoor官网",
                [] { svc::URLOpener::shared().openWebURL(ns::Configuration::shared().string("mobileSite.baseUrl")); } },
            mingleRow(this),
            feedbackMailRow(),
            { "关于", [this] { open(ScreenRegistry::shared().make("EMViewAbout")); } },
        })
{
}

void QVAboutView::openAccountOpening()
{
    // Taken before backActio, because the pop may release this menu and m_home with it; the local
    // pointer stays usable for the tab switch.
    auto home = m_home.lock();
    backActio();
    if (home && home->tabBarController())
        home->tabBarController()->setSelectedIndex(kAccountOpeningTab);
}
