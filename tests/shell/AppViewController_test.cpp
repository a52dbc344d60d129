// The base screen: background, the busy overlay, its window and the keys it
// takes, and the
// ways it opens other screens (push, held screens, login or account-opening
// page, the advert page).
#include "platform/desktop/EventTranslator.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/Window.h"
#include "shell/AdvertPage.h"
#include "shell/AppServices.h"
#include "shell/AppViewController.h"
#include "shell/SVWaitingView.h"
#include "shell/SharedActions.h"
#include "tests/support/DesktopKeys.h"
#include "tests/support/MainLoopTest.h"
#include "tests/support/standins/PlaceholderAccountScreens.h"
#include "tests/support/standins/PlaceholderScreen.h"

#include <gtest/gtest.h>

namespace {

// Exercises the base screen in two areas: opening other screens, and the busy overlay that covers
// a screen and takes its keys. The opening tests put a screen on a navigation stack and look at
// the top screen, the depth and the log. The overlay tests add a window, because the overlay takes
// its frame from it and key events enter through it. Application, services, shared actions and the
// MYFLAGTAG setting are global, so the fixture clears them after a test, and the application
// before it too.
class AppViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override { ui::Application::resetShared(); }
    void TearDown() override
    {
        SharedActions::setManager(nullptr);
        AppServices::resetShared();
        ns::UserDefaults::standard().removeObjectForKey("MYFLAGTAG");
        ui::Application::resetShared();
    }
};

// A screen on a navigation stack, as the app's screens are.
struct Stacked {
    std::shared_ptr<AppViewController> screen = std::make_shared<AppViewController>();
    // Built from the screen, which therefore has to be declared first.
    std::shared_ptr<ui::NavigationController> navigation = std::make_shared<ui::NavigationController>(screen);
    // The root counts, so 1 means that nothing has been pushed.
    std::size_t depth() const { return navigation->viewControllers().size(); }
};

// Serves as both a screen and an advert page, and keeps the records it is handed, so a test can
// tell showing a new record from pushing the page again.
struct RecordingAdvert : ui::ViewController, AdvertPage {
    std::vector<ns::Value> shown;
    void initDataWithData(const ns::Value& record, int) override { shown.push_back(record); }
};

}  // namespace

TEST_F(AppViewControllerTest, OpenPushesAScreenAndLogsWhatItCannotOpen)
{
    Stacked stacked;
    auto next = std::make_shared<ui::ViewController>();
    EXPECT_TRUE(stacked.screen->open(next));
    EXPECT_EQ(stacked.navigation->topViewController(), next);

    ns::LogCapture log;
    // The two ways to fail: no screen to open although there is a stack, then a screen to open but
    // no stack to push it on. Both return false and log the description given.
    EXPECT_FALSE(stacked.screen->open(nullptr, "the forum page"));
    EXPECT_FALSE(std::make_shared<AppViewController>()->open(std::make_shared<ui::ViewController>(), "the login"));
    EXPECT_EQ(stacked.depth(), 2u);
    EXPECT_TRUE(log.contains("cannot open the forum page"));
    EXPECT_TRUE(log.contains("cannot open the login"));

    // A screen of another base opens screens the same way.
    auto plain = std::make_shared<ui::ViewController>();
    auto plainStack = std::make_shared<ui::NavigationController>(plain);
    auto pushed = std::make_shared<ui::ViewController>();
    EXPECT_TRUE(AppViewController::openFrom(*plain, pushed));
    EXPECT_EQ(plainStack->topViewController(), pushed);
    // The title of the screen that was asked leads the log entry, which tells the sources apart.
    EXPECT_FALSE(AppViewController::openFrom(
        *std::make_shared<ui::ViewController>("Settings"), std::make_shared<ui::ViewController>(), "the sounds"));
    EXPECT_TRUE(log.contains("Settings: cannot open the sounds"));
}

TEST_F(AppViewControllerTest, AHeldScreenIsMadeOnceAndNeverPushedTwice)
{
    Stacked stacked;
    // The caller owns the slot. openHeld() fills it on first use and finds the same screen there
    // later.
    std::shared_ptr<ui::ViewController> held;
    int made = 0;
    auto make = [&] {
        ++made;
        return std::make_shared<ui::ViewController>();
    };
    stacked.screen->openHeld(held, make);
    stacked.screen->openHeld(held, make);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(stacked.depth(), 2u) << "still on the stack: not pushed again";
    // Popping takes the screen off the stack, but the slot keeps it alive, so the next call pushes
    // the same object without asking the factory.
    stacked.navigation->popToRootViewController(false);
    stacked.screen->openHeld(held, make);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(stacked.navigation->topViewController(), held) << "the same screen again";

    std::shared_ptr<ui::ViewController> none;
    stacked.screen->openHeld(none, {});
    EXPECT_FALSE(none) << "an empty factory makes nothing";
}

TEST_F(AppViewControllerTest, AProductSiteUserGetsTheAccountOpeningPageAnyoneElseTheLogin)
{
    auto accounts = std::make_shared<PlaceholderAccountScreens>();
    AppServices::shared().setAccountScreens(accounts);
    struct Case {
        const char* flag;  // "MYFLAGTAG", or null for none
        const char* opened;
    } cases[] = { { nullptr, "M0001MainView" }, { "NO", "M0001MainView" }, { "YES", "EMViewKaihu" } };
    // The accounts object collects calls over all three cases, so the latest name is the one to
    // compare. The stack is new for each case.
    for (const Case& c : cases) {
        // The flag can be null, which must not be turned into a string.
        SCOPED_TRACE(c.flag ? c.flag : "(none)");
        if (c.flag)
            ns::UserDefaults::standard().setObject(c.flag, "MYFLAGTAG");
        else
            ns::UserDefaults::standard().removeObjectForKey("MYFLAGTAG");
        Stacked stacked;
        stacked.screen->openLoginOrAccountPage();
        // The root is no placeholder, so a null cast also catches the case where nothing was
        // pushed.
        auto page = std::dynamic_pointer_cast<PlaceholderScreen>(stacked.navigation->topViewController());
        ASSERT_TRUE(page);
        ASSERT_FALSE(accounts->calls.names().empty());
        EXPECT_EQ(accounts->calls.names().back(), c.opened);
    }
}

TEST_F(AppViewControllerTest, AnAdvertOpensTheOneSharedAdvertPage)
{
    Stacked stacked;
    ns::LogCapture log;
    // No shared actions are installed yet, so the advert has nowhere to go: the stack keeps its
    // depth and the log says why.
    stacked.screen->showAdvert({ { "key", "A" } });
    EXPECT_EQ(stacked.depth(), 1u);
    EXPECT_TRUE(log.contains("no shared actions"));

    auto advert = std::make_shared<RecordingAdvert>();
    // The factory hands out the same page whenever it is asked, so the depth shows whether that
    // page was pushed once or twice.
    SharedActions::setManager(std::make_shared<SharedActions>(
        stacked.navigation, [&] { return advert; }, nullptr));
    stacked.screen->showAdvert({ { "key", "A" } });
    stacked.screen->showAdvert({ { "key", "B" } });
    EXPECT_EQ(stacked.navigation->topViewController(), advert);
    EXPECT_EQ(stacked.depth(), 2u) << "the page already open is not pushed again";
    // Two records for one push: the page already on top is given the new advert instead of being
    // opened again.
    ASSERT_EQ(advert->shown.size(), 2u);
    EXPECT_EQ(advert->shown[1]["key"], "B");
    stacked.screen->showAdvert(ns::Value());
    EXPECT_EQ(advert->shown.size(), 2u) << "no record, no advert";
}

TEST_F(AppViewControllerTest, LoadedScreenHasTheGreyBackgroundAndAHiddenOverlayOnTop)
{
    auto window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 568 });
    // Has to come before the screen's view is loaded, since the overlay copies the window's frame
    // at that point.
    window->makeKeyAndVisible();
    auto screen = std::make_shared<AppViewController>();
    auto root = screen->view();

    EXPECT_EQ(root->backgroundColor(), cg::Color::fromRGB255(239, 239, 244));
    auto overlay = screen->appWaiting();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->superview(), root.get()) << "moved from the window into the screen's view";
    // Last among the subviews means drawn above the others.
    EXPECT_EQ(root->subviews().back(), overlay);
    EXPECT_EQ(overlay->frame(), window->frame());
    EXPECT_EQ(overlay->backgroundColor(), cg::Color(0.2, 0.2, 0.2, 0.5));
    EXPECT_TRUE(overlay->isHidden());
    // Centred across, 320 / 2 = 160, but placed above the middle of the height, which would be
    // 284.
    EXPECT_EQ(overlay->loading()->center(), (ui::Point { 160, 200 }));
    EXPECT_EQ(overlay->loading()->style(), ui::ActivityIndicatorView::Style::WhiteLarge);
}

TEST_F(AppViewControllerTest, OverlayShowsAndHidesAnyNumberOfTimes)
{
    auto screen = std::make_shared<AppViewController>();
    screen->appStartAnim();  // before the view exists: nothing to show
    screen->view();
    auto overlay = screen->appWaiting();

    screen->appStopAnim();
    EXPECT_TRUE(overlay->isHidden()) << "stop before any start leaves it hidden";
    EXPECT_FALSE(overlay->loading()->isAnimating());

    for (int round = 0; round < 2; ++round) {
        screen->appStartAnim();
        // Starts are not counted: after two of them a single stop hides the overlay. The second
        // round shows that it can be started again.
        screen->appStartAnim();
        EXPECT_FALSE(overlay->isHidden());
        EXPECT_TRUE(overlay->loading()->isAnimating());
        screen->appStopAnim();
        EXPECT_TRUE(overlay->isHidden());
        EXPECT_FALSE(overlay->loading()->isAnimating());
    }
}

TEST_F(AppViewControllerTest, OverlayWithoutAnyWindowHasAZeroFrame)
{
    auto screen = std::make_shared<AppViewController>();
    screen->view();
    // The fixture's reset left no window to take a size from. The view must still load, with an
    // overlay of no size.
    EXPECT_EQ(screen->appWaiting()->frame(), ui::Rect {});
}

// While the busy overlay shows (a change being posted) no key reaches the
// field being typed into or goes back a screen: typing, Backspace, Tab,
// Return and Escape stop at it. Once it goes, the field takes keys again.
TEST_F(AppViewControllerTest, TheOverlayTakesEveryKeyWhileItShows)
{
    // Counts the Returns that reach the field, which would otherwise leave no trace in its text.
    struct CountedReturns : ui::TextFieldDelegate {
        bool textFieldShouldReturn(ui::TextField&) override
        {
            ++returns;
            return true;
        }
        int returns { 0 };
    };
    auto window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 568 });
    Stacked stacked;
    window->setRootViewController(stacked.navigation);
    window->makeKeyAndVisible();
    auto form = std::make_shared<AppViewController>();
    // Pushed above the root, so that Escape would have a screen to go back to.
    stacked.navigation->pushViewController(form, false);
    auto field = std::make_shared<ui::TextField>(ui::Rect { 10, 80, 200, 30 });
    auto returns = std::make_shared<CountedReturns>();
    field->setDelegate(returns);
    form->view()->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    field->setText("ab");
    // At scale 1 the content matches the window, 320 by 568.
    desktop::EventTranslator input(window, desktop::ContentFit::atScale({ 320, 568 }, 1));

    form->appStartAnim();
    // Typed characters arrive as text events, apart from key presses, so the overlay has to stop
    // both kinds.
    input.handle(testsupport::textInput("XYZ"));
    for (SDL_Keycode key : { SDLK_BACKSPACE, SDLK_TAB, SDLK_RETURN, SDLK_KP_ENTER, SDLK_ESCAPE }) {
        input.handle(testsupport::keyDown(key));
        input.handle(testsupport::keyUp(key));
    }
    // "XYZ" would have lengthened the text and Backspace shortened it.
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(returns->returns, 0);
    // The field keeps the focus under the overlay, which is why typing works again below without
    // another becomeFirstResponder().
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(stacked.navigation->topViewController(), form) << "Escape went back under the overlay";

    form->appStopAnim();
    input.handle(testsupport::textInput("c"));
    input.handle(testsupport::keyDown(SDLK_RETURN));
    // The "c" lands directly after the old "ab": the keys typed under the overlay were dropped,
    // not saved up for later.
    EXPECT_EQ(field->text(), "abc");
    EXPECT_EQ(returns->returns, 1);
    window->setRootViewController(nullptr);
}

// A screen presented over a busy one (a pushed article, the login) takes
// the keys: the cover beneath it is not the person's. Dismissed, the
// cover takes them again.
TEST_F(AppViewControllerTest, AScreenPresentedOverABusyOneTakesTheKeys)
{
    auto window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 568 });
    Stacked busy;
    window->setRootViewController(busy.navigation);
    window->makeKeyAndVisible();
    // Started once and not stopped in this test, so the overlay still shows after the dismissal.
    busy.screen->appStartAnim();
    auto form = std::make_shared<AppViewController>();
    // Presented over the whole navigation stack, not pushed onto it, so the busy screen stays the
    // top of that stack.
    busy.navigation->presentViewController(form, false);
    auto field = std::make_shared<ui::TextField>(ui::Rect { 10, 80, 200, 30 });
    form->view()->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    desktop::EventTranslator input(window, desktop::ContentFit::atScale({ 320, 568 }, 1));

    input.handle(testsupport::textInput("ab"));
    EXPECT_EQ(field->text(), "ab");

    form->dismissViewController(false);
    // The keys are tried once the stack no longer reports a presented screen; until then they
    // could still belong to the form.
    ASSERT_TRUE(testsupport::waitFor([&] { return !busy.navigation->presentedViewController(); }));
    auto beneath = std::make_shared<ui::TextField>(ui::Rect { 10, 80, 200, 30 });
    busy.screen->view()->addSubview(beneath);
    // The field does get the focus, so its empty text below is the overlay's doing and not a lack
    // of focus.
    ASSERT_TRUE(beneath->becomeFirstResponder());
    input.handle(testsupport::textInput("c"));
    EXPECT_EQ(beneath->text(), "");
    window->setRootViewController(nullptr);
}
