// The K-line game's play screen on the virtual clock, against the game fake
// (series and play records over loopback HTTP) and the share-page fakes,
// presented in landscape from a window's root screen.

#include "community/game/M2001MainView.h"

#include "AFLib/AFUtils.h"
#include "AFLib/MUserData.h"
#include "community/game/M2001QuartzKpi.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "shell/AppServices.h"
#include "tests/community/GameBoardTest.h"
#include "tests/fakes/FakeCommunityService.h"
#include "tests/fakes/FakeGameService.h"
#include "tests/fakes/FakeProductSite.h"
#include "tests/fakes/FakeShareUploadService.h"
#include "tests/support/MainLoopTest.h"
#include "tests/support/PngPath.h"
#include "tests/support/standins/RecordingSharing.h"
#include "tests/support/standins/StandInServices.h"

#include <gtest/gtest.h>

namespace {

namespace uitest = ui::testing;
using gametest::kKey;

// The helpers reach the screen's parts by outlet name and read the series through
// M2001Data::manager(), the instance the screen plays from. Replies arrive over loopback HTTP and
// need a wait, while bars and animations move with advance() on the virtual clock.
class M2001MainViewTest : public gametest::GameBoardTest {
protected:
    void SetUp() override
    {
        // Signing in comes first, as the play record checked below carries the user's id.
        signIn();
        auto& settings = ns::Configuration::shared();
        settings.set("upload.baseUrl", share.url(""));
        settings.set("dataServer.baseUrl", share.url(""));
        settings.set("application.openableURLSchemes", ns::Value::array({ "blipper", "mingle" }));
        // The default series has 200 bars and 3 price digits, so returns show three decimals.
        // Tests that need other digits or known prices install their own source before present().
        game.setSeriesSource([] {
            return fakes::FakeGameService::Series { { { "code", "XAU" }, { "code_name", "伦敦金" },
                                                        { "excode", "WGJS" }, { "excode_name", "国际黄金" },
                                                        { "decimal", 3 } },
                "min15", fakes::FakeGameService::randomBars(200, 1800, 9) };
        });
        ui::Application::shared().becomeActive();
        show(root);
    }
    void forgetScreenState() override
    {
        // The model instance and the introduction flag both outlive a screen. Left alone, one
        // test's series or flag would carry over into the next.
        M2001Data::resetManager();
        ns::UserDefaults::standard().removeObjectForKey(M2001MainView::kShowPlayInfoKey);
    }

    void present(bool skipIntroduction = true)
    {
        // True skips the introduction, so the game loads at once; false shows it. The flag is
        // written before the screen is made, because the screen decides on it when it is
        // presented.
        ns::UserDefaults::standard().setBool(skipIntroduction, M2001MainView::kShowPlayInfoKey);
        screen = std::make_shared<M2001MainView>();
        root->presentViewController(screen, false);
    }
    bool tapText(const std::string& text)
    {
        // The search covers the whole screen, so this suits titles that occur once. For a title
        // that several panels share, such as the confirm button, tapOn limits the search to one
        // panel.
        auto view = uitest::findByText(screen->view(), text);
        EXPECT_TRUE(view) << text;
        return view && uitest::tap(*view);
    }
    std::shared_ptr<ui::View> outlet(const char* name) { return uitest::findByOutlet(screen->view(), name); }
    // The cast is unchecked: the name must belong to an existing outlet that is a label.
    std::string text(const char* name) { return std::static_pointer_cast<ui::Label>(outlet(name))->text(); }
    bool shown(const char* name)
    {
        auto view = outlet(name);
        // A view counts as shown when neither it nor an ancestor is hidden, because panels are
        // hidden as a whole while the flags of their children stay as they were. A missing outlet
        // counts as not shown.
        for (const ui::View* v = view.get(); v; v = v->superview())
            if (v->isHidden())
                return false;
        return view != nullptr;
    }
    // Taps the button of that title on one panel.
    void tapOn(const char* panel, const char* title)
    {
        auto button = uitest::findByText(outlet(panel), title);
        ASSERT_TRUE(button && uitest::tap(*button)) << panel << " " << title;
    }
    void tapOutlet(const char* name) { ASSERT_TRUE(uitest::tap(*outlet(name))) << name; }
    void waitPlaying()
    {
        // Play starts when the series reply is handled, and the first bar appears in the same
        // step. The seconds counted in the tests therefore run from the return of this wait.
        ASSERT_TRUE(testsupport::waitFor([&] { return screen->playStatus() == M2001MainView::Playing; }));
    }
    int revealed() { return M2001Data::manager()->drawCount(); }
    std::map<std::string, std::string> lastRecord()
    {
        // The map drops the order of the fields, and with no record yet it is empty, so a lookup
        // then gives an empty text instead of failing.
        std::map<std::string, std::string> fields;
        auto records = game.playRecords();
        if (!records.empty())
            for (const auto& [name, value] : records.back())
                fields[name] = value;
        return fields;
    }

    // This member is built before SetUp runs, so its signing key is the one configured at that
    // moment; SetUp then points two base addresses at it.
    fakes::FakeShareUploadService share { ns::Configuration::shared().string("upload.signingKey"), kKey };
    std::shared_ptr<M2001MainView> screen;
};

// Every panel pops in the same way: down to 0.9 in 0.15 s, back in 0.15 s.
TEST_F(M2001MainViewTest, PanelsPopIn)
{
    present(false);
    auto intro = outlet("playInfoUIView");
    ASSERT_TRUE(intro);
    // The pop starts from full size, reaches 0.9 after one step and is back after the second, so a
    // panel is at its plain size both before and after.
    EXPECT_TRUE(intro->presentationTransform().isIdentity());
    ns::RunLoop::main().advance(M2001MainView::kPopStep);
    EXPECT_EQ(intro->presentationTransform(), ui::AffineTransform::scaling(0.9, 0.9));
    ns::RunLoop::main().advance(M2001MainView::kPopStep);
    EXPECT_TRUE(intro->presentationTransform().isIdentity());
    ASSERT_TRUE(tapText("开始游戏"));
    waitPlaying();

    // The leave dialog pops in where the result panel lies.
    tapOutlet("headHomeBut");
    auto dialog = outlet("isBackToHomeView");
    EXPECT_TRUE(shown("isBackToHomeView"));
    EXPECT_EQ(dialog->frame(), outlet("endInfoUIView")->frame());
    // Half a step lands inside the shrinking phase, so the scale must lie strictly between 1 and
    // 0.9. The two further steps below make 2.5 in all, past the 2 that the pop lasts.
    ns::RunLoop::main().advance(M2001MainView::kPopStep / 2);
    EXPECT_LT(dialog->presentationTransform().a, 1);
    EXPECT_GT(dialog->presentationTransform().a, 0.9);
    EXPECT_TRUE(uitest::writePNG(*window, testsupport::pngPath("m2001-leave-pop.png")));
    ns::RunLoop::main().advance(M2001MainView::kPopStep * 2);
    EXPECT_TRUE(dialog->presentationTransform().isIdentity());
}

TEST_F(M2001MainViewTest, AWholeGameInLandscapeOnTheClock)
{
    present(false);
    auto& app = ui::Application::shared();
    EXPECT_EQ(app.statusBarOrientation(), ui::InterfaceOrientation::LandscapeRight);
    // The window itself turns, swapping 320 by 568 for 568 by 320, and the screen's view fills it.
    // Leaving has to undo this, as the end of the test checks.
    EXPECT_EQ(window->frame().size, (ui::Size { 568, 320 }));
    EXPECT_EQ(screen->view()->frame().size, (ui::Size { 568, 320 }));
    EXPECT_TRUE(app.isStatusBarHidden());

    // The introduction first; nothing is asked for until it is closed.
    EXPECT_TRUE(shown("playInfoUIView"));
    EXPECT_EQ(text("playInfoLab").rfind("\"Dunmarsh\"是一款练习K线分析水平的小游戏", 0), 0u);
    EXPECT_TRUE(service.requests(M2001Data::kSeriesPath).empty());
    ASSERT_TRUE(uitest::writePNG(*window, testsupport::pngPath("m2001-intro.png")));
    ASSERT_TRUE(tapText("开始游戏"));
    // Starting the game with this button does not set the skip flag, so the introduction would
    // come again next time.
    EXPECT_FALSE(ns::UserDefaults::standard().boolForKey(M2001MainView::kShowPlayInfoKey));
    waitPlaying();

    // The first bar at once, then one every 2 s: the 60th at 118 s.
    EXPECT_EQ(revealed(), 1);
    EXPECT_TRUE(shown("buyBut"));
    EXPECT_TRUE(shown("sellBut"));
    EXPECT_FALSE(shown("closeBut1"));
    // 20 s bring 10 more bars to the first one, so 11 are shown and the long is opened on window
    // index 10.
    ns::RunLoop::main().advance(20);
    EXPECT_EQ(revealed(), 11);

    // Long, then close: the buttons and the position follow.
    tapOutlet("buyBut");
    EXPECT_FALSE(shown("buyBut"));
    EXPECT_FALSE(shown("sellBut"));
    // A long is closed with closeBut2 and a short with closeBut1, so which of the two shows tells
    // the side of the position.
    EXPECT_TRUE(shown("closeBut2"));
    EXPECT_EQ(text("holdBuySellLab"), "全仓做多");
    ns::RunLoop::main().advance(30);
    tapOutlet("closeBut2");
    EXPECT_TRUE(shown("buyBut"));
    EXPECT_FALSE(shown("closeBut2"));
    EXPECT_EQ(text("holdBuySellLab"), "没有仓位");
    // One more bar passes before the short is opened. A bar holds one marker, so a sell on the bar
    // of the close would replace that marker; on its own bar it makes the third, at indexes 10, 25
    // and 26.
    ns::RunLoop::main().advance(2);
    tapOutlet("sellBut");
    EXPECT_TRUE(shown("closeBut1"));
    EXPECT_EQ(text("holdBuySellLab"), "全仓做空");
    EXPECT_EQ(M2001Data::manager()->drawBuySellDict().size(), 3u);

    // 20 + 30 + 2 + 66 makes 118 s, and 1 + 118 / 2 makes 60 bars. The last bar gets its full 2 s
    // on the chart, so the round is still being played here.
    ns::RunLoop::main().advance(66);  // 118 s
    EXPECT_EQ(revealed(), 60);
    EXPECT_EQ(screen->playStatus(), M2001MainView::Playing);
    EXPECT_FALSE(shown("endInfoUIView"));
    // Three price digits: the return with three decimals.
    EXPECT_EQ(text("holdProfitLab"), screen->tempStr() + "%");
    // The distance from the point to the end counts the point itself, so 4 means three decimals.
    EXPECT_EQ(screen->tempStr().size() - screen->tempStr().find('.'), 4u);
    ASSERT_TRUE(uitest::writePNG(*window, testsupport::pngPath("m2001-playing.png")));

    // This tick finds no bar left to reveal, and that is what ends the round.
    ns::RunLoop::main().advance(2);  // 120 s: the result
    EXPECT_EQ(screen->playStatus(), M2001MainView::Over);
    EXPECT_FALSE(screen->isTimerRunning());
    EXPECT_TRUE(shown("endInfoUIView"));
    EXPECT_FALSE(shown("closeBut1"));
    EXPECT_FALSE(shown("headPasueBut"));
    EXPECT_EQ(text("endInfoLab"), "【伦敦金】最近的15分钟K线走势图");
    EXPECT_EQ(text("endInfoRateLab"), screen->tempStr() + "%");
    EXPECT_EQ(text("endInfoScore"), M2001MainView::calculateScore(screen->tempStr()));
    ASSERT_TRUE(uitest::writePNG(*window, testsupport::pngPath("m2001-result.png")));

    // The play record, its fields as the service takes them.
    ASSERT_TRUE(testsupport::waitFor([&] { return !game.playRecords().empty(); }));
    auto record = lastRecord();
    EXPECT_EQ(record["user_id"], user.userId);
    EXPECT_EQ(record["play_type"], "1");
    // The two times are read from the virtual clock at the start of play and at its end, so they
    // lie exactly 120 s apart however long the replies took.
    EXPECT_EQ(record["start_time"], "1700000000");
    EXPECT_EQ(record["score"], text("endInfoScore"));
    EXPECT_EQ(record["excode"], "WGJS");
    EXPECT_EQ(record["code"], "XAU");
    EXPECT_EQ(record["excode_name"], "国际黄金");
    EXPECT_EQ(record["code_name"], "伦敦金");
    EXPECT_EQ(record["kline_type"], "min15");
    EXPECT_EQ(record["time"], "1700000120");
    EXPECT_EQ(record["rate"], screen->tempStr());
    EXPECT_EQ(game.playRecords().size(), 1u);

    // The next game starts over; leaving turns the window back.
    tapOutlet("endInfoNextBut");
    // The old bars and the old return must be gone before the new series arrives. The return falls
    // back to two decimals, since the digits of the new instrument are not known yet.
    EXPECT_EQ(revealed(), 0);
    EXPECT_EQ(text("holdProfitLab"), "0.00%");
    waitPlaying();
    EXPECT_EQ(revealed(), 1);
    tapOutlet("headHomeBut");
    EXPECT_TRUE(shown("isBackToHomeView"));
    // Opening the dialog stops the timer, so no bars pass while the player decides.
    EXPECT_FALSE(screen->isTimerRunning());
    tapOn("isBackToHomeView", "确定");
    ns::RunLoop::main().advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(app.statusBarOrientation(), ui::InterfaceOrientation::Portrait);
    EXPECT_EQ(window->frame().size, (ui::Size { 320, 568 }));
    EXPECT_FALSE(app.isStatusBarHidden());
}

TEST_F(M2001MainViewTest, PausesWhenTheAppResignsActiveAndResumesOnlyByTheButton)
{
    present();
    waitPlaying();
    ns::RunLoop::main().advance(10);
    // The first bar plus one for each 2 s: 1 + 10 / 2 = 6.
    EXPECT_EQ(revealed(), 6);
    ui::Application::shared().resignActive();
    EXPECT_TRUE(screen->isPause());
    EXPECT_FALSE(shown("footUIView"));
    ns::RunLoop::main().advance(10);
    // Coming back to the app must not resume by itself; the 10 s that follow would otherwise show
    // 5 more bars.
    ui::Application::shared().becomeActive();
    ns::RunLoop::main().advance(10);
    EXPECT_EQ(revealed(), 6);
    EXPECT_TRUE(screen->isPause());

    // Resuming shows a bar at once, then one every 2 s.
    tapOutlet("headPasueBut");
    EXPECT_FALSE(screen->isPause());
    EXPECT_TRUE(shown("footUIView"));
    EXPECT_EQ(revealed(), 7);
    // Resuming starts a fresh 2 s interval: nothing new at 1.5 s, the eighth bar at 2 s.
    ns::RunLoop::main().advance(1.5);
    EXPECT_EQ(revealed(), 7);
    ns::RunLoop::main().advance(0.5);
    EXPECT_EQ(revealed(), 8);

    // Paused by hand, then leaving the app: still paused, not toggled back.
    tapOutlet("headPasueBut");
    // Resigning has to set the pause and not toggle it, or a game paused by hand would run on in
    // the background.
    ui::Application::shared().resignActive();
    EXPECT_TRUE(screen->isPause());

    // Cancel in the leave dialog resumes even a paused game.
    ui::Application::shared().becomeActive();
    screen->headHomeAction();
    tapText("取消");
    EXPECT_FALSE(screen->isPause());
    EXPECT_TRUE(screen->isTimerRunning());
    // Resuming through the dialog shows a bar at once as well, which takes the 8 shown before to
    // 9.
    EXPECT_EQ(revealed(), 9);
}

// Cancel in the leave dialog while the series is still on its way starts
// nothing: no empty game, no record without an instrument.
TEST_F(M2001MainViewTest, CancellingTheLeaveDialogDuringLoadingStartsNothing)
{
    present();
    // There is no wait after presenting, so the dialog opens before the series reply has been
    // handled.
    screen->headHomeAction();
    EXPECT_TRUE(shown("isBackToHomeView"));
    tapText("取消");
    EXPECT_FALSE(screen->isTimerRunning());
    EXPECT_EQ(screen->playStatus(), M2001MainView::Waiting);
    EXPECT_FALSE(shown("endInfoUIView"));
    // Cancelling must not lose the series still on its way: once it arrives, the round starts as
    // usual with its first bar.
    waitPlaying();
    EXPECT_EQ(revealed(), 1);
    EXPECT_TRUE(game.playRecords().empty());
}

// A series that comes while the leave dialog stands waits for the answer:
// no round behind the dialog, no record of a game nobody played.
TEST_F(M2001MainViewTest, ASeriesThatComesBehindTheLeaveDialogWaitsForTheAnswer)
{
    for (const char* answer : { "取消", "确定" }) {
        SCOPED_TRACE(answer);
        present();
        screen->headHomeAction();
        // The wait is on the model and not on the play status, because the status has to stay at
        // Waiting while the dialog stands.
        ASSERT_TRUE(testsupport::waitFor([&] { return M2001Data::manager()->klineArrayCount() > 0; }));
        // 130 s is longer than a whole round of 120 s, so a round running behind the dialog would
        // have ended by now and shown its result.
        ns::RunLoop::main().advance(130);
        EXPECT_EQ(screen->playStatus(), M2001MainView::Waiting);
        EXPECT_FALSE(screen->isTimerRunning());
        EXPECT_EQ(revealed(), 0);
        EXPECT_FALSE(shown("buyBut"));
        EXPECT_FALSE(shown("endInfoUIView"));
        EXPECT_TRUE(shown("isBackToHomeView"));
        tapOn("isBackToHomeView", answer);
        // The series is already there, so cancelling starts the round on the spot, with no further
        // wait. The dialog is then opened again to leave, so both answers end with the screen
        // closed.
        if (std::string(answer) == "取消") {
            EXPECT_EQ(screen->playStatus(), M2001MainView::Playing);
            EXPECT_EQ(revealed(), 1);
            EXPECT_TRUE(shown("buyBut"));
            EXPECT_TRUE(shown("headPasueBut"));
            screen->headHomeAction();
            tapOn("isBackToHomeView", "确定");
        }
        ns::RunLoop::main().advance(1);
        EXPECT_EQ(root->presentedViewController(), nullptr);
        // Letting outstanding work finish first gives a wrongly sent record the time to arrive;
        // without this the empty check could pass too early.
        testsupport::waitUntilIdle();
        EXPECT_TRUE(game.playRecords().empty());
    }
}

TEST_F(M2001MainViewTest, ASeriesTooShortIsALoadFailure)
{
    // 59 bars is one short of the 60 a round plays. The service does answer, so this checks that
    // an unplayable reply is reported like a failed one.
    game.setSeriesSource([] {
        return fakes::FakeGameService::Series { { { "code", "XAU" }, { "decimal", 2 } }, "day",
            fakes::FakeGameService::randomBars(59, 1800, 1) };
    });
    present();
    ASSERT_TRUE(testsupport::waitFor([&] { return shown("alertMsgUIView"); }));
    EXPECT_EQ(text("alertMsgLab"), M2001MainView::kLoadFailed);
    EXPECT_EQ(screen->playStatus(), M2001MainView::Waiting);
    EXPECT_FALSE(screen->isTimerRunning());
    ASSERT_TRUE(uitest::writePNG(*window, testsupport::pngPath("m2001-load-failed.png")));
    // Confirming the message closes the whole screen, as there is nothing to play.
    tapOn("alertMsgUIView", "确定");
    ns::RunLoop::main().advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(M2001MainViewTest, ScoreBands)
{
    // The bands are ten points wide and mirrored around zero: the size of the score is the whole
    // tens plus 1, capped at 10, so 80.00 gives 8 + 1 = 9 and -10.00 gives -2. Zero scores 0 with
    // either sign, and the number of decimals in the text does not matter.
    const std::pair<const char*, const char*> cases[] = {
        { "95.00", "10" },
        { "90.00", "10" },
        { "89.99", "9" },
        { "80.00", "9" },
        { "10.00", "2" },
        { "9.99", "1" },
        { "0.01", "1" },
        { "0.00", "0" },
        { "-0.00", "0" },
        { "-0.01", "-1" },
        { "-9.99", "-1" },
        { "-10.00", "-2" },
        { "-10.01", "-2" },
        { "-89.99", "-9" },
        { "-90.00", "-10" },
        { "-99.99", "-10" },
        { "-100.00", "-10" },
        { "-140.000", "-10" },
    };
    for (auto [rate, score] : cases)
        EXPECT_EQ(M2001MainView::calculateScore(rate), score) << rate;
    // The rate as displayed decides: 9.996 shows as 10.00.
    auto model = std::make_shared<M2001Data>();
    // A model without a series writes two decimals, so 9.996 becomes 10.00 and moves up a band,
    // while 0.004 becomes 0.00 and scores nothing.
    EXPECT_EQ(M2001MainView::calculateScore(model->formatted(9.996f)), "2");
    EXPECT_EQ(M2001MainView::calculateScore(model->formatted(0.004f)), "0");
    for (auto [type, name] : std::vector<std::pair<const char*, const char*>> {
             { "min1", "1分钟" }, { "hr4", "4小时" }, { "day", "日" }, { "week", "周" }, { "month", "天" } })
        EXPECT_EQ(M2001MainView::periodName(type), name);
}

// A whole round on a known series: the scale labels follow the bars on the
// chart; the result panel shows the return as the price digits write it,
// scores that text (a rate of 9.996 shows 10.00 and scores 2), and colours
// the rate and the score by the return itself.
TEST_F(M2001MainViewTest, TheResultScoresTheRateItShowsInTheColourOfTheReturn)
{
    auto bar = [](double open, double high, double low, double close) {
        return ns::Value { { "Open", open }, { "High", high }, { "Low", low }, { "Close", close } };
    };
    const cg::Color red(1, 0, 0, 1), green(0, 1, 0, 1), white(1, 1, 1, 1);
    struct Case {
        double lastHigh;  // the last bar's High, where a long is valued
        bool buys;
        const char* rate;
        const char* score;
        cg::Color colour;
    };
    // A long entered at 100 makes the return equal the last High less 100: 109.996 gives 9.996,
    // shown as 10.00. At 100.004 the text and the score are zero, yet the colour is still red
    // because the return itself is above zero; white is left for a return of exactly zero.
    const Case cases[] = {
        { 109.996, true, "10.00", "2", red },
        { 90.004, true, "-10.00", "-2", green },
        { 100.004, true, "0.00", "0", red },
        { 100, false, "0.00", "0", white },
    };
    // The fake keeps the records of earlier rounds, so a new one shows as a higher count and not
    // as a list that is no longer empty.
    std::size_t records = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastHigh);
        // The first bar spans 98 to 102; a long enters at the Low (100) of
        // the flat second bar and is valued at the last bar's High.
        ns::Value bars = ns::Value::array({ bar(100, 102, 98, 100) });
        // The flat bars bring the count to 59 and the last one makes 60, so the window is the
        // whole series and the bar spanning 98 to 102 is the first one shown.
        while (bars.size() < std::size_t(M2001Data::kPlayBars - 1))
            bars.push_back(bar(100, 100, 100, 100));
        // The Low follows the High down when that is below 100, so that in the 90.004 case the Low
        // does not lie above the High.
        bars.push_back(bar(100, c.lastHigh, std::min(100.0, c.lastHigh), 100));
        game.setSeriesSource([bars] {
            return fakes::FakeGameService::Series { { { "code", "XAU" }, { "code_name", "伦敦金" }, { "decimal", 2 } },
                "day", bars };
        });
        present();
        waitPlaying();
        // The window is drawn before the scale is read. With one bar on the chart the labels are
        // its High, the middle (102 + 98) / 2 = 100, and its Low.
        uitest::render(*window);
        EXPECT_EQ(text("kLineLab1"), "102.00");
        EXPECT_EQ(text("kLineLab2"), "100.00");
        EXPECT_EQ(text("kLineLab3"), "98.00");
        // This brings up the flat second bar, whose Low of 100 is the entry price. Bought on the
        // first bar, the long would enter at 98 and the rates in the table would not hold. The 118
        // s below complete the 120 s of the round.
        ns::RunLoop::main().advance(2);
        if (c.buys)
            tapOutlet("buyBut");
        ns::RunLoop::main().advance(118);
        ASSERT_EQ(screen->playStatus(), M2001MainView::Over);
        EXPECT_EQ(text("endInfoRateLab"), std::string(c.rate) + "%");
        EXPECT_EQ(text("endInfoScore"), c.score);
        EXPECT_EQ(text("holdProfitLab"), std::string(c.rate) + "%");
        for (const char* label : { "endInfoRateLab", "endInfoScore", "holdProfitLab" })
            EXPECT_EQ(std::static_pointer_cast<ui::Label>(outlet(label))->textColor(), c.colour) << label;
        ASSERT_TRUE(testsupport::waitFor([&] { return game.playRecords().size() > records; }));
        records = game.playRecords().size();
        EXPECT_EQ(lastRecord()["score"], c.score);
        EXPECT_EQ(lastRecord()["rate"], c.rate);
        // From the result panel the way home is direct, with no leave dialog in between, and the
        // next case can present a new screen from the same root.
        tapOutlet("endInfoHomeBut");
        ns::RunLoop::main().advance(1);
        ASSERT_EQ(root->presentedViewController(), nullptr);
    }
}

TEST_F(M2001MainViewTest, SharesAPictureOfTheResultThroughTheSharePage)
{
    present();
    waitPlaying();
    ns::RunLoop::main().advance(120);
    ASSERT_EQ(screen->playStatus(), M2001MainView::Over);
    tapOutlet("endInfoShareBut");
    auto picture = cg::Image::decode(screen->shareImage());
    ASSERT_TRUE(picture);
    // The picture has two pixels to a point: 568 by 320 points become 1136 by 640.
    EXPECT_EQ(picture->pixelWidth(), 1136);
    EXPECT_EQ(picture->pixelHeight(), 640);
    EXPECT_TRUE(shown("endInfoShareBut"));  // hidden only for the picture
    auto panel = screen->shareView();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->frame().size, (ui::Size { 568, 320 }));
    ASSERT_TRUE(uitest::writePNG(*window, testsupport::pngPath("m2001-share-panel.png")));

    // Mingle chat: the share page's link in the Mingle message.
    screen->qvShareViewSelectedSnsType("mgsession");
    auto& sharing = static_cast<RecordingSharing&>(*AppServices::shared().sharing());
    // The share page's link has to come back over HTTP before anything is posted. The post is the
    // last of the calls checked here, so once it is recorded the message and the app content can
    // be read too.
    ASSERT_TRUE(testsupport::waitFor([&] { return sharing.calls.last("postSNS") != nullptr; }));
    auto message = sharing.calls.last("setMingleMessage");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->args[0], "4");
    EXPECT_EQ(message->args[1], "Brenmoor财经 Dunmarsh");
    EXPECT_NE(message->args[2].find("http"), std::string::npos);
    // The message and the app content must carry the same link, so a reader lands on one page
    // either way.
    EXPECT_EQ(sharing.calls.last("setMingleApp")->args[2], message->args[2]);
    EXPECT_EQ(sharing.calls.last("postSNS")->args[0], "mgsession");
    EXPECT_EQ(sharing.calls.last("postSNS")->args[1], "Brenmoor财经");
    auto requests = share.shareRequests();
    ASSERT_EQ(requests.size(), 1u);

    // Blipper: the link in the share text.
    screen->qvShareViewSelectedSnsType("blipper");
    ASSERT_TRUE(testsupport::waitFor([&] { return sharing.calls.last("shareOnPlatform") != nullptr; }));
    EXPECT_EQ(sharing.calls.last("setShareContent")->args[0].rfind("Brenmoor财经 Dunmarsh http", 0), 0u);

    // No link: the message, the result panel stays behind it.
    share.setFailing(true);
    screen->qvShareViewSelectedSnsType("mgtimeline");
    ASSERT_TRUE(testsupport::waitFor([&] { return shown("alertMsgUIView"); }));
    EXPECT_EQ(text("alertMsgLab"), M2001MainView::kShareFailed);
    EXPECT_TRUE(shown("endInfoUIView"));
}

}  // namespace
