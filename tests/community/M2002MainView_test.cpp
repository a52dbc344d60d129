// The dollar-index vote on the virtual clock against the game fake over
// loopback HTTP: the vote remembered per date and user, the comment dialog,
// and a state fetch that gets no answer.

#include "community/vote/M2002MainView.h"

#include "AFLib/AFUtils.h"
#include "AFLib/MUserData.h"
#include "community/vote/M2002USDHistoryView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/BackAction.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Dialog.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/Window.h"
#include "shell/AppServices.h"
#include "shell/SVWaitingView.h"
#include "tests/community/GameBoardTest.h"
#include "tests/fakes/FakeCommunityService.h"
#include "tests/fakes/FakeGameService.h"
#include "tests/fakes/FakeProductSite.h"
#include "tests/support/MainLoopTest.h"
#include "tests/support/PngPath.h"
#include "tests/support/standins/StandInServices.h"
#include "ui/ModalAlertView.h"

#include <gtest/gtest.h>

namespace {

namespace uitest = ui::testing;

class M2002MainViewTest : public gametest::GameBoardTest {
protected:
    void SetUp() override
    {
        signIn();
        first = user;
        site.addAccount("13800000002", "secret2", "李四");
        second = *site.userByMobile("13800000002");
        setVotingDate("2026-01-05");
        navigation->setNavigationBarHidden(true);
        show(navigation);
    }
    void forgetScreenState() override
    {
        ns::UserDefaults::standard().removeObjectForKey(M2002MainView::kVoteDateKey);
        ns::UserDefaults::standard().removeObjectForKey(M2002MainView::kVoteUserIdKey);
        ui::Dialog::clearShownDialogs();
    }
    // Opens the vote and waits until it shows either the vote or the results.
    void open()
    {
        // Lets the last push or pop finish its animation.
        ns::RunLoop::main().advance(1);
        screen = std::make_shared<M2002MainView>();
        navigation->pushViewController(screen, false);
        ASSERT_TRUE(testsupport::waitFor([&] { return onResults() || shown("detailUIView") || uitest::topAlert(); }));
    }
    bool onResults() { return std::dynamic_pointer_cast<M2002USDHistoryView>(navigation->topViewController()) != nullptr; }
    bool shown(const char* name)
    {
        auto view = uitest::findByOutlet(screen->view(), name);
        for (const ui::View* v = view.get(); v; v = v->superview())
            if (v->isHidden())
                return false;
        return view != nullptr;
    }
    // Votes with that comment typed in the dialog, then presses submit.
    void vote(const char* button, const std::string& comment)
    {
        ASSERT_TRUE(uitest::tap(uitest::findByOutlet(screen->view(), button)));
        auto dialog = uitest::findByClass<ui::ModalAlertView>(window);
        ASSERT_TRUE(dialog && screen->textView());
        uitest::type(screen->textView(), comment);
        for (const auto& press : uitest::findAllOfClass<ui::Button>(dialog))
            if (press->tag() == 0) {
                ASSERT_TRUE(uitest::tap(*press));
            }
        ns::RunLoop::main().advance(ui::ModalAlertView::kAnimationDuration);
        EXPECT_FALSE(uitest::findByClass<ui::ModalAlertView>(window));
    }
    std::string stored(const char* key) { return ns::UserDefaults::standard().stringForKey(key).value_or(""); }
    // The fake's day, by value: its server thread may still answer a request
    // of the screen while this fixture is being torn down.
    void setVotingDate(std::string date)
    {
        game.setUsdDateSource([date = std::move(date)] { return date; });
    }

    fakes::FakeProductSite::CommunityUser first, second;
    std::shared_ptr<ui::NavigationController> navigation =
        std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    std::shared_ptr<M2002MainView> screen;
};

TEST_F(M2002MainViewTest, AVoteIsRememberedPerDateAndUser)
{
    open();
    ASSERT_FALSE(onResults());
    EXPECT_FALSE(shown("usdLogo"));
    EXPECT_EQ(std::static_pointer_cast<ui::Label>(uitest::findByOutlet(screen->view(), "dateLabel"))->text(),
        "2026-01-05");
    ASSERT_TRUE(uitest::writePNG(*window, testsupport::pngPath("m2002-vote.png")));

    vote("upBut", " \n 美元 还会涨\n ");
    ASSERT_TRUE(testsupport::waitFor([&] { return onResults(); }));
    ASSERT_EQ(game.usdVotes().size(), 1u);
    EXPECT_EQ(game.usdVotes()[0][1], (std::pair<std::string, std::string> { "type", "1" }));
    // Trimmed at the ends only.
    EXPECT_EQ(game.usdComments()[0]["content"], "美元 还会涨");
    EXPECT_EQ(stored(M2002MainView::kVoteDateKey), "2026-01-05");
    EXPECT_EQ(stored(M2002MainView::kVoteUserIdKey), first.userId);

    // Same date, same user: straight to the results.
    navigation->popToRootViewController(false);
    open();
    EXPECT_TRUE(onResults());

    // Another user on this device votes for himself.
    navigation->popToRootViewController(false);
    logIn(second);
    open();
    EXPECT_FALSE(onResults());
    EXPECT_TRUE(shown("detailUIView"));
    EXPECT_EQ(stored(M2002MainView::kVoteDateKey), "");

    // A new voting date opens the vote again for the first user too.
    navigation->popToRootViewController(false);
    logIn(first);
    setVotingDate("2026-01-06");
    open();
    EXPECT_FALSE(onResults());
    EXPECT_EQ(stored(M2002MainView::kVoteUserIdKey), "");
}

TEST_F(M2002MainViewTest, ARefusedVoteIsNotRememberedAndABlankCommentIsNotSent)
{
    open();
    vote("downBut", "");
    ASSERT_TRUE(testsupport::waitFor([&] { return onResults(); }));
    EXPECT_EQ(game.usdVotes()[0][1], (std::pair<std::string, std::string> { "type", "2" }));

    // The memory is lost (another device, say): the service refuses a
    // second vote for the date, and that refusal is not remembered.
    ns::UserDefaults::standard().removeObjectForKey(M2002MainView::kVoteDateKey);
    navigation->popToRootViewController(false);
    open();
    ASSERT_FALSE(onResults());
    vote("upBut", " \n\t ");
    ASSERT_TRUE(testsupport::waitFor([&] { return onResults(); }));
    EXPECT_EQ(game.usdVotes().size(), 1u);
    EXPECT_EQ(stored(M2002MainView::kVoteDateKey), "");
    EXPECT_TRUE(service.requests(M2002MainView::kCommentPath).empty());
}

// Going back from the results (Escape) leaves the game as their 返回 does:
// one screen back, the vote would only open them again.
TEST_F(M2002MainViewTest, GoingBackFromTheResultsLeavesTheGame)
{
    open();
    vote("upBut", "");
    ASSERT_TRUE(testsupport::waitFor([&] { return onResults(); }));
    ns::RunLoop::main().advance(1);
    EXPECT_TRUE(ui::performBackAction(*window));
    ns::RunLoop::main().advance(1);
    ASSERT_TRUE(testsupport::waitUntilIdle());
    ns::RunLoop::main().advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

// The service refuses the voting state: its message, and the game is left.
TEST_F(M2002MainViewTest, ARefusedStateFetchShowsItsMessageAndLeaves)
{
    service.on("POST", M2002MainView::kStatePath,
        fakes::FakeHttpServer::Reply(ns::Value { { "code", 7 }, { "msg", "活动暂停" } }.dump()));
    open();
    auto alert = uitest::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "活动暂停");
    EXPECT_TRUE(testsupport::waitFor([&] { return navigation->topViewController() != screen; }));
    EXPECT_FALSE(onResults());
    alert->dismissWithClickedButtonIndex(0, false);
}

// A vote lost in transport: nothing shown, nothing remembered, no comment
// sent; the vote stays on screen to be cast again.
TEST_F(M2002MainViewTest, AVoteLostInTransportLeavesTheVoteAsItWas)
{
    open();
    ASSERT_TRUE(testsupport::waitFor([&] { return shown("detailUIView"); }));
    service.on("POST", M2002MainView::kVotePath, fakes::FakeHttpServer::Reply("", 500));
    vote("upBut", "看涨");
    ASSERT_TRUE(testsupport::waitFor([&] { return !service.requests(M2002MainView::kVotePath).empty(); }));
    ASSERT_TRUE(testsupport::waitUntilIdle());
    ns::RunLoop::main().advance(1);
    EXPECT_FALSE(onResults());
    EXPECT_TRUE(shown("detailUIView"));
    EXPECT_EQ(uitest::topAlert(), nullptr);
    EXPECT_EQ(stored(M2002MainView::kVoteDateKey), "");
    EXPECT_TRUE(service.requests(M2002MainView::kCommentPath).empty());
    EXPECT_TRUE(screen->appWaiting()->isHidden()) << "the busy overlay goes";
}

TEST_F(M2002MainViewTest, AStateFetchWithoutAnswerOffersRetryOrBack)
{
    game.setUsdStateFailing(true);
    open();
    auto alert = uitest::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), M2002MainView::kStateFailed);
    EXPECT_TRUE(shown("usdLogo"));
    // Nothing loads while the offer waits: no indicator says otherwise.
    auto indicator = uitest::findByClass<ui::ActivityIndicatorView>(screen->view());
    ASSERT_TRUE(indicator);
    EXPECT_FALSE(indicator->isAnimating());

    // Retry once the service is back.
    game.setUsdStateFailing(false);
    alert->clickButtonAtIndex(1);
    ASSERT_TRUE(testsupport::waitFor([&] { return shown("detailUIView"); }));

    // Back leaves the game.
    game.setUsdStateFailing(true);
    navigation->popToRootViewController(false);
    ui::Dialog::clearShownDialogs();
    open();
    ASSERT_TRUE(testsupport::waitFor([] { return uitest::topAlert() != nullptr; }));
    uitest::topAlert()->clickButtonAtIndex(uitest::topAlert()->cancelButtonIndex());
    EXPECT_TRUE(testsupport::waitFor([&] { return navigation->topViewController() != screen; }));
}

}  // namespace
