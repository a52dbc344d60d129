// Screens in containers: the appearance and rotation callbacks come in the
// platform's order; a form sheet on a tablet; a form whose keyboard goes on
// a touch outside its fields.
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBar.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/TouchOutsideEndsEditing.h"
#include "platform/uikit/Window.h"

#include <gtest/gtest.h>

using namespace ui;
namespace uitest = ui::testing;
using Log = std::vector<std::string>;

namespace {

// A screen that writes its callbacks, under its own name, into a log shared with the other
// screens, so one list shows the order across them. The log is held by reference and must outlive
// the page.
class Page : public ViewController {
public:
    // The title is set from the member, because the parameter has already been moved from.
    Page(std::string name, Log& log) : m_name(std::move(name)), m_log(log) { setTitle(m_name); }

    void viewDidLoad() override { m_log.push_back(m_name + " didLoad"); }
    void viewWillAppear(bool) override { m_log.push_back(m_name + " willAppear"); }
    void viewDidAppear(bool) override { m_log.push_back(m_name + " didAppear"); }
    // The suffix depends on a navigation controller alone. A presented screen or a tab's screen
    // outside one therefore logs "(orphan)" even when its own container still holds it, and the
    // expected logs below count on that.
    void viewWillDisappear(bool) override
    {
        // Still in its container while it leaves, as on the platform.
        m_log.push_back(m_name + " willDisappear" + (navigationController() ? "" : " (orphan)"));
    }
    void viewDidDisappear(bool) override { m_log.push_back(m_name + " didDisappear"); }
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const override
    {
        // Portrait is accepted whatever the flag says, so a page can be turned back even after
        // rotates is cleared.
        return rotates || orientation == InterfaceOrientation::Portrait;
    }
    // With the status bar still where it was, and the view at its new size.
    void willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration) override
    {
        // The duration is logged in tenths of a second, so 0.3 s reads "in 3". The bar's
        // orientation is read during the call, which shows whether it has changed yet.
        m_log.push_back(m_name + " willRotate " + std::to_string(int(orientation)) + " in "
            + std::to_string(int(duration * 10)) + " from bar "
            + std::to_string(int(Application::shared().statusBarOrientation())));
    }
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double) override
    {
        // The width is read from the live view, so the log proves that the new size is in place
        // before the animation callback.
        m_log.push_back(m_name + " willAnimate " + std::to_string(int(orientation)) + " width "
            + std::to_string(int(view()->bounds().width())));
    }
    void didRotateFromInterfaceOrientation(InterfaceOrientation from) override
    {
        m_log.push_back(m_name + " didRotate " + std::to_string(int(from)) + " width "
            + std::to_string(int(view()->bounds().width())));
    }

    // Read at each question, so a test can change its mind while the page is on screen.
    bool rotates { false };

private:
    std::string m_name;
    Log& m_log;
};

class ContainersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application::resetShared();
        // Counts the turns posted by the device, whether or not a screen accepts them.
        turns = ns::NotificationCenter::defaultCenter().addObserver(
            Device::kOrientationDidChangeNotification, nullptr, [this](const ns::Notification&) { ++posted; });
    }
    void TearDown() override
    {
        // The observer captures this fixture, so it must be gone before the fixture is. Removing
        // it first also keeps the turn back to portrait out of the count.
        ns::NotificationCenter::defaultCenter().removeObserver(turns);
        // The device's orientation and the configuration are shared by the whole process. Left as
        // a test set them, they would make the next one start turned or on a tablet.
        Device::setOrientation(DeviceOrientation::Portrait);
        for (const char* key : { "device.idiom", "device.screenWidth", "device.screenHeight" })
            ns::Configuration::shared().set(key, ns::Value());
        Application::resetShared();
    }

    // A visible window showing `root`; the log starts empty.
    void show(std::shared_ptr<ViewController> root)
    {
        // Clearing the log drops the root's own loading and appearing, so the expected lists start
        // with what the test does next.
        window->setRootViewController(std::move(root));
        window->makeKeyAndVisible();
        log.clear();
    }

    // Declared first and so destroyed last: the log and the window with its screens go before the
    // clock does. The log likewise stands before the window, whose pages refer to it.
    ns::ScopedVirtualClock clock;
    Log log;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
    ns::ObserverToken turns;
    int posted { 0 };
};

}  // namespace

TEST_F(ContainersTest, PushAndPopCallTheScreensInThePlatformsOrder)
{
    auto a = std::make_shared<Page>("A", log);
    auto b = std::make_shared<Page>("B", log);
    auto navigation = std::make_shared<NavigationController>(a);
    show(navigation);

    navigation->pushViewController(b, false);
    // Without animation the whole sequence is over when the push returns. The new view loads
    // before the old screen hears that it is leaving, and both "will" calls come before either
    // "did".
    EXPECT_EQ(log, (Log { "B didLoad", "A willDisappear", "B willAppear", "A didDisappear", "B didAppear" }));
    EXPECT_EQ(uitest::visibleViewController(*window), b);
    EXPECT_EQ(b->navigationController(), navigation.get());

    // The bar's back button pops, animated: the "did" calls wait for the transition.
    log.clear();
    ASSERT_TRUE(uitest::tap(*navigation->navigationBar()->backButton()));
    // The controller already counts A as its top here, though the transition is still running. B
    // logs no "(orphan)", so it still knows its navigation controller while it leaves.
    EXPECT_EQ(log, (Log { "B willDisappear", "A willAppear" }));
    EXPECT_EQ(navigation->topViewController(), a);
    ns::RunLoop::main().advance(ViewController::kTransitionDuration);
    EXPECT_EQ(log, (Log { "B willDisappear", "A willAppear", "B didDisappear", "A didAppear" }));
    // Once the transition is over, B is let go by the controller and its view is out of the
    // hierarchy.
    EXPECT_EQ(b->navigationController(), nullptr);
    EXPECT_EQ(b->view()->superview(), nullptr);
}

TEST_F(ContainersTest, PopToRootTellsOnlyTheTopAndTheRoot)
{
    auto a = std::make_shared<Page>("A", log);
    auto navigation = std::make_shared<NavigationController>(a);
    show(navigation);
    navigation->pushViewController(std::make_shared<Page>("B", log), false);
    navigation->pushViewController(std::make_shared<Page>("C", log), false);
    log.clear();

    auto popped = navigation->popToRootViewController(false);
    // B and C are both handed back, but B is silent in the log: it disappeared when C was pushed,
    // and it is not shown on the way to the root.
    EXPECT_EQ(popped.size(), 2u);
    EXPECT_EQ(log, (Log { "C willDisappear", "A willAppear", "C didDisappear", "A didAppear" }));
}

TEST_F(ContainersTest, PresentAndDismissCallTheScreensInThePlatformsOrder)
{
    auto a = std::make_shared<Page>("A", log);
    auto navigation = std::make_shared<NavigationController>(a);
    show(navigation);
    auto modal = std::make_shared<Page>("M", log);

    bool presented = false;
    a->presentViewController(modal, true, [&] { presented = true; });
    // The call itself loads M and sends the "will" calls; the "did" calls and the completion wait
    // for the transition.
    EXPECT_EQ(log, (Log { "M didLoad", "A willDisappear", "M willAppear" }));
    ns::RunLoop::main().advance(ViewController::kTransitionDuration);
    EXPECT_TRUE(presented);
    // Unlike a push, a presentation tells the arriving screen it has appeared before the one
    // beneath hears it has gone.
    EXPECT_EQ(log, (Log { "M didLoad", "A willDisappear", "M willAppear", "M didAppear", "A didDisappear" }));
    EXPECT_EQ(uitest::visibleViewController(*window), modal);
    EXPECT_EQ(a->presentedViewController(), modal);

    log.clear();
    bool dismissed = false;
    modal->dismissViewController(false, [&] { dismissed = true; });
    EXPECT_TRUE(dismissed);
    // Again the arriving screen's "did" comes first. M is marked "(orphan)" because it was
    // presented, not pushed, and so has no navigation controller.
    EXPECT_EQ(log, (Log { "M willDisappear (orphan)", "A willAppear", "A didAppear", "M didDisappear" }));
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(modal->view()->superview(), nullptr);
}

TEST_F(ContainersTest, ATurnTheScreenOnTopRefusesTurnsNothing)
{
    auto a = std::make_shared<Page>("A", log);
    a->rotates = true;  // not on top: not asked
    auto navigation = std::make_shared<NavigationController>(a);
    show(navigation);
    navigation->pushViewController(std::make_shared<Page>("B", log), false);
    log.clear();
    // B accepts portrait alone, so it refuses the landscape turn, and lying face up gives the
    // interface no new side for its top. The device still reports how it is held in both cases.
    for (DeviceOrientation held : { DeviceOrientation::LandscapeLeft, DeviceOrientation::FaceUp }) {
        Device::setOrientation(held);
        EXPECT_EQ(Device::current().orientation(), held);
    }
    EXPECT_EQ(log, Log {});
    EXPECT_EQ(Application::shared().statusBarOrientation(), InterfaceOrientation::Portrait);
    EXPECT_EQ(window->bounds().size, (Size { 320, 480 }));
    // Observers still hear that the device turned, once a turn.
    EXPECT_EQ(posted, 2);
}

TEST_F(ContainersTest, AnAcceptedTurnTellsTheScreensShownWillThenDid)
{
    auto a = std::make_shared<Page>("A", log);
    auto b = std::make_shared<Page>("B", log);
    b->rotates = true;
    auto navigation = std::make_shared<NavigationController>(a);
    show(navigation);
    navigation->pushViewController(b, false);
    log.clear();

    // Held with its left side down: the interface's top is on the right.
    Device::setOrientation(DeviceOrientation::LandscapeLeft);
    // Orientation 1 is portrait and 3 is LandscapeRight. The quarter turn takes 0.3 s, the bar is
    // still at 1 during willRotate, and the width is already the old height, 480. A lies under B
    // and hears nothing. The three calls have come by the time setOrientation returns.
    EXPECT_EQ(log, (Log { "B willRotate 3 in 3 from bar 1", "B willAnimate 3 width 480", "B didRotate 1 width 480" }));
    EXPECT_EQ(Application::shared().statusBarOrientation(), InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(window->bounds().size, (Size { 480, 320 }));
    EXPECT_EQ(posted, 1);

    // A presented screen is on top: it decides, and only it is told. Half
    // a turn takes twice as long.
    auto modal = std::make_shared<Page>("M", log);
    modal->rotates = true;
    b->presentViewController(modal, false);
    log.clear();
    Device::setOrientation(DeviceOrientation::LandscapeRight);
    // From 3 to 4 is half a turn, hence 0.6 s. The width stays 480, as both sides are landscape.
    EXPECT_EQ(log, (Log { "M willRotate 4 in 6 from bar 3", "M willAnimate 4 width 480", "M didRotate 3 width 480" }));
    modal->rotates = false;
    log.clear();
    // With the flag cleared M takes portrait alone, so upside down is refused and the interface
    // stays at 4.
    Device::setOrientation(DeviceOrientation::PortraitUpsideDown);
    EXPECT_EQ(log, Log {});
    Device::setOrientation(DeviceOrientation::Portrait);
    // The turn is reckoned from the interface, not from the device. The device goes from upside
    // down to portrait, half a turn, but the interface goes from 4 to 1, a quarter, so the time is
    // 0.3 s.
    EXPECT_EQ(log, (Log { "M willRotate 1 in 3 from bar 4", "M willAnimate 1 width 320", "M didRotate 4 width 320" }));
    // The presented view follows the window's size even after several turns.
    EXPECT_EQ(modal->view()->frame(), window->bounds());
}

TEST_F(ContainersTest, AFormSheetIsAPanelOnATabletAndTheWholeWindowOnAPhone)
{
    auto root = std::make_shared<Page>("A", log);
    show(root);
    auto modal = std::make_shared<Page>("M", log);
    modal->setModalPresentationStyle(ViewController::ModalPresentationStyle::FormSheet);
    root->presentViewController(modal, false);
    // On a phone the style has no effect on the layout: the view sits directly in the window, with
    // no panel or cover between.
    EXPECT_EQ(modal->view()->superview(), window.get());
    // The same screen is presented again below, so it has to leave first.
    modal->dismissViewController(false);

    auto& settings = ns::Configuration::shared();
    // The tablet is made up of settings and a window of the same size. The idiom decides on the
    // panel; the window's frame decides where its middle is.
    settings.set("device.idiom", "pad");
    settings.set("device.screenWidth", 768);
    settings.set("device.screenHeight", 1024);
    window->setFrame({ 0, 0, 768, 1024 });
    // Without this the screen on top would refuse the landscape turn further down and the second
    // frame would not change.
    modal->rotates = true;
    root->presentViewController(modal, false);
    View* sheet = modal->view()->superview();
    ASSERT_TRUE(sheet && sheet->superview());
    // Centred in the window: (768 - 540) / 2 = 114 and (1024 - 620) / 2 = 202. The nesting is
    // window, cover, sheet, then the screen's view, which fills the sheet.
    EXPECT_EQ(sheet->frame(), (Rect { 114, 202, 540, 620 }));
    EXPECT_EQ(modal->view()->frame(), sheet->bounds());
    EXPECT_EQ(sheet->superview()->superview(), window.get());
    EXPECT_EQ(sheet->superview()->frame(), window->bounds());
    // The sheet stays in the middle when the window turns.
    Device::setOrientation(DeviceOrientation::LandscapeLeft);
    // The window is now 1024 by 768, so the same panel starts at (1024 - 540) / 2 = 242 and (768 -
    // 620) / 2 = 74. Its size must not change.
    EXPECT_EQ(sheet->frame(), (Rect { 242, 74, 540, 620 }));
    EXPECT_EQ(sheet->superview()->frame(), window->bounds());

    // Dismissing takes the cover out of the window, which may have been its last owner. Holding it
    // here lets the test ask for its superview afterwards; sheet is a bare pointer and is not used
    // again.
    auto cover = std::static_pointer_cast<View>(sheet->superview()->shared_from_this());
    modal->dismissViewController(false);
    EXPECT_EQ(cover->superview(), nullptr);
    EXPECT_EQ(modal->view()->superview(), nullptr);
}

TEST_F(ContainersTest, ChoosingATabAsksTheDelegateAndSwapsTheScreens)
{
    class OnlyFirstTwo : public TabBarControllerDelegate {
    public:
        bool shouldSelectViewController(TabBarController& tabs, ViewController& c) override
        {
            // Compares identity, not titles: the third tab is refused and the others may be
            // chosen.
            return &c != tabs.viewControllers()[2].get();
        }
        void didSelectViewController(TabBarController&, ViewController& c) override { chosen.push_back(c.title()); }
        Log chosen;
    };
    auto tabs = std::make_shared<TabBarController>();
    auto delegate = std::make_shared<OnlyFirstTwo>();
    tabs->setDelegate(delegate);
    tabs->setViewControllers({ std::make_shared<Page>("Home", log), std::make_shared<Page>("Quotes", log),
        std::make_shared<Page>("Me", log) });
    show(tabs);

    auto& bar = *tabs->tabBar();
    // The item's frame is in the bar's coordinates, while the tap wants the window's, so the
    // middle is converted first.
    auto tapItem = [&](std::size_t i) { uitest::tap(*window, bar.convertPoint(bar.itemFrame(i).mid(), nullptr)); };
    tapItem(1);
    tapItem(2);
    // The refused third tab leaves the second one selected, and didSelect is not called for it.
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    EXPECT_EQ(delegate->chosen, (Log { "Quotes" }));
    // A tab's screen loads when it is first chosen: "Me" was refused and so does not appear. Home
    // is "(orphan)" because these tabs hold their pages without a navigation controller.
    EXPECT_EQ(log, (Log { "Quotes didLoad", "Home willDisappear (orphan)", "Quotes willAppear",
                        "Home didDisappear", "Quotes didAppear" }));
    EXPECT_EQ(tabs->viewControllers()[1]->tabBarController(), tabs.get());
}

// A view is on screen while the person may see it: in a shown window,
// itself and what it is in shown, and nothing opaque over it. A tab not
// chosen, a hidden or see-through view, one under a screen presented over
// it are not; one under a tablet's form sheet, whose dim cover shows it
// through, is.
TEST_F(ContainersTest, AViewIsOnScreenOnlyWhereThePersonMaySeeIt)
{
    auto home = std::make_shared<Page>("Home", log);
    auto quotes = std::make_shared<Page>("Quotes", log);
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({ home, quotes });
    show(tabs);
    auto content = std::make_shared<View>(Rect { 0, 0, 320, 300 });
    home->view()->addSubview(content);
    quotes->view();
    auto opaque = [](Rect frame) {
        auto view = std::make_shared<View>(frame);
        view->setBackgroundColor(Color::white());
        return view;
    };
    // Presents a white form sheet over the tab and answers the function that undoes it. On a phone
    // it fills the window and hides the content; on a tablet it is a panel over a see-through
    // cover. The undo also puts back the phone's idiom and frame, which changes nothing if they
    // were not touched.
    auto presentOver = [&](bool pad) {
        if (pad) {
            ns::Configuration::shared().set("device.idiom", "pad");
            window->setFrame({ 0, 0, 768, 1024 });
        }
        auto modal = std::make_shared<Page>("M", log);
        modal->setModalPresentationStyle(ViewController::ModalPresentationStyle::FormSheet);
        modal->view()->setBackgroundColor(Color::white());
        home->presentViewController(modal, false);
        // The screen is captured by value so that it lives until it is dismissed, long after this
        // call has returned.
        return [this, modal] {
            modal->dismissViewController(false);
            ns::Configuration::shared().set("device.idiom", ns::Value());
            window->setFrame({ 0, 0, 320, 480 });
        };
    };
    struct Case {
        const char* name;
        std::function<std::function<void()>()> change;  // answers its undoing
        bool onScreen;
    };
    // The changes work on the same content and window, so each row has to answer an undo that puts
    // things back; the loop checks this after every case.
    const Case cases[] = {
        { "in its tab", [] { return [] {}; }, true },
        { "in a tab not chosen", [&] { tabs->setSelectedIndex(1); return [&] { tabs->setSelectedIndex(0); }; }, false },
        { "hidden", [&] { content->setHidden(true); return [&] { content->setHidden(false); }; }, false },
        { "in a hidden view",
            [&] { home->view()->setHidden(true); return [&] { home->view()->setHidden(false); }; }, false },
        { "see-through", [&] { content->setAlpha(0); return [&] { content->setAlpha(1); }; }, false },
        { "under a screen presented over it", [&] { return presentOver(false); }, false },
        { "under a tablet's form sheet", [&] { return presentOver(true); }, true },
        { "under an opaque view over all of it",
            [&] {
                auto cover = opaque({ 0, 0, 320, 480 });
                window->addSubview(cover);
                // Captured by value, because the local cover is gone by the time the undo runs.
                return [cover] { cover->removeFromSuperview(); };
            },
            false },
        { "under an opaque view still sliding in",
            [&] {
                // Held by a shared pointer that the undo keeps, so the clock stays in force while
                // the loop draws and checks, not just while the change is made.
                auto clock = std::make_shared<ns::ScopedVirtualClock>();
                auto cover = opaque({ 0, 0, 320, 480 });
                // Moved down by its own height, the cover starts wholly below the window. Its
                // frame alone would suggest it hides everything, so the answer has to take the
                // transform into account.
                cover->setTransform(AffineTransform::translation(0, 480));
                window->addSubview(cover);
                View::animate(0.3, [&] { cover->setTransform(AffineTransform::identity()); });
                // A third of the way through the 0.3 s the cover is still travelling. The content
                // starts at the window's top, which stays uncovered until the cover arrives.
                ns::RunLoop::main().advance(0.1);
                return [cover, clock] {
                    // 0.2 s of the animation are left; advancing by 0.3 finishes it before the
                    // cover is taken away.
                    ns::RunLoop::main().advance(0.3);
                    cover->removeFromSuperview();
                };
            },
            true },
        { "beside an opaque view over part of it",
            [&] {
                // Hides the top 100 of the content's 300 points; the 200 still showing are enough
                // for it to count as on screen.
                auto cover = opaque({ 0, 0, 320, 100 });
                window->addSubview(cover);
                return [cover] { cover->removeFromSuperview(); };
            },
            true },
        { "out of its window", [&] { content->removeFromSuperview(); return [&] { home->view()->addSubview(content); }; },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto undo = c.change();
        // Drawn, as a frame does: a view's class is known opaque once drawn.
        uitest::render(*window);
        EXPECT_EQ(content->isOnScreen(), c.onScreen);
        undo();
        // Confirms that the undo worked, so a failure in the next case belongs to that case and
        // not to leftovers of this one.
        EXPECT_TRUE(content->isOnScreen());
    }
}

// A touch outside the fields (a label, the background) ends the editing of a
// form that asks for it; a touch on another field moves the editing there.
// A screen that does not ask keeps editing.
TEST_F(ContainersTest, ATouchOutsideTheFieldsEndsEditingOfAFormThatAsksForIt)
{
    // The base class alone marks the form as asking; nothing is overridden. The other round uses a
    // bare ViewController, so the marker is the one difference between the two.
    class Form : public ViewController, public TouchOutsideEndsEditing { };
    for (bool asks : { true, false }) {
        SCOPED_TRACE(asks ? "form" : "plain screen");
        std::shared_ptr<ViewController> screen = asks ? std::make_shared<Form>() : std::make_shared<ViewController>();
        show(screen);
        auto first = std::make_shared<TextField>(Rect { 20, 40, 200, 30 });
        auto second = std::make_shared<TextField>(Rect { 20, 80, 200, 30 });
        auto label = std::make_shared<Label>(Rect { 20, 120, 200, 30 });
        label->setText("密码");
        // The element type is spelled out because fields and label have different pointer types,
        // which a bare braced list could not bring together.
        for (const std::shared_ptr<View>& view : std::vector<std::shared_ptr<View>> { first, second, label })
            screen->view()->addSubview(view);

        ASSERT_TRUE(uitest::tap(*first));
        EXPECT_TRUE(first->isFirstResponder());
        ASSERT_TRUE(uitest::tap(*second));
        EXPECT_TRUE(second->isFirstResponder());
        // Moving to another field must take the editing from the first, on a plain screen just as
        // on a form.
        EXPECT_FALSE(first->isFirstResponder());
        uitest::tap(*window, { 120, 135 });  // on the label
        // The label is outside both fields: a form has stopped editing by now, while a plain
        // screen still has its second field active.
        EXPECT_EQ(second->isFirstResponder(), !asks);
        ASSERT_TRUE(uitest::tap(*first));
        // Right of the fields, which end at x 220, and below the label: bare background. The field
        // was tapped again just before, so that there is editing to end in both rounds.
        uitest::tap(*window, { 300, 400 });
        EXPECT_EQ(first->isFirstResponder(), !asks);
        // On the plain screen the field is still editing here, so it is ended by hand before the
        // screen is done with.
        first->resignFirstResponder();
    }
}
