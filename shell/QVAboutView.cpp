#include "shell/QVAboutView.h"

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/services/URLOpener.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"

QVAboutView::QVAboutView()
    : ContactMenu("QVAboutView_iPhone", {
          { "预约开户", [this] { openAccountOpening(); } },
          hotlineRow(),
          { "Brenmoor官网", [] { svc::URLOpener::shared().openWebURL(ns::Configuration::shared().string("mobileSite.baseUrl")); } },
          mingleRow(),
          feedbackMailRow(),
          // The about page belongs to the web pages; until they are
          // installed the row only logs.
          { "关于", [] { ns::log("QVAboutView: the about page is not available"); } },
      })
{
}

void QVAboutView::openAccountOpening()
{
    auto home = m_home.lock();
    backActio();
    if (home && home->tabBarController())
        home->tabBarController()->setSelectedIndex(kAccountOpeningTab);
}
