// A hostile news article opened in the article screen, served over
// loopback as the news server would: the main loop keeps turning while the
// page is made (a timer of 100 ms fires while it is made), and
// the screen then shows the page or its failure message.
#include "platform/foundation/Configuration.h"
#include "platform/uikit/NavigationController.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebView.h"
#include "quotes/QVNewsViewDetail.h"
#include "shell/SharedActions.h"
#include "tests/fakes/FakeNewsServer.h"
#include "tests/quotes/ScreenTesting.h"
#include "tests/support/HostileArticle.h"
#include "tests/support/MainLoopTest.h"
#include "tests/support/ScopedMainLoopTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using testsupport::hostileArticle;

class HostileArticleTest : public screentest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ns::Configuration::shared().set("news.baseUrl", news.url(""));
    }
    fakes::FakeNewsServer news;
};

}  // namespace

TEST_F(HostileArticleTest, TheMainLoopKeepsTurningWhileItIsMadeAndTheScreenShowsItOrSaysSo)
{
    news.setArticle("NEWS_REMOTE_PUSH", "4711", hostileArticle());
    show(std::make_shared<ui::ViewController>());
    SharedActions actions(navigation, nullptr, [] { return std::make_shared<QVNewsViewDetail>(); });

    // Made on the main loop, the page would keep this timer from firing
    // until it is done; made away from it, the timer fires meanwhile.
    // Turns are counted, not timed, so a loaded machine cannot fail it.
    std::shared_ptr<ui::WebView> web;
    int ticksWhileMaking = 0;
    testsupport::ScopedMainLoopTimer timer(0.1, [&] {
        if (web && !web->content().empty() && web->isLoading())
            ++ticksWhileMaking;
    });
    actions.apnsHandle({ { "NewsID", "4711" }, { "NewsTitle", "推送新闻" }, { "NewsTime", "2026-12-15 08:30" } });
    auto article = std::dynamic_pointer_cast<QVNewsViewDetail>(navigation->presentedViewController());
    ASSERT_TRUE(article);
    web = article->detailWebView();
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->content().empty(); }, 30)) << "the article never came";
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 30));
    timer.cancel();

    EXPECT_GE(ticksWhileMaking, 2);
    // The page, or the failure message the web tabs show.
    if (web->loadFailed()) {
        EXPECT_EQ(web->failureMessage(), AppViewController::kNetworkFailure);
    } else {
        ASSERT_TRUE(web->page());
        EXPECT_TRUE(web->pageText().starts_with("黄金走高")) << web->pageText().substr(0, 40);
    }
}
