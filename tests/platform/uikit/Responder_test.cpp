// Keys go only to a field the person can see: a text input that leaves the
// window, is hidden, or whose screen goes (its tab left, a screen pushed or
// presented over it) stops being the first responder, and keeps what was
// typed into it for when the person comes back.
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/Window.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewTesting.h"

#include "tests/support/MainLoopTest.h"
#include "tests/support/ScopedMainThreadLayout.h"
#include "tests/support/WebPagesFreed.h"

#include <gtest/gtest.h>

using namespace ui;
namespace uitest = ui::testing;

namespace {

// One kind of text input: made, tapped where a finger starts its editing,
// and read back.
struct Input {
    const char* name;
    std::function<std::shared_ptr<View>()> make;
    std::function<void(View&)> tap;
    std::function<std::string(View&)> text;
};

const Input kInputs[] = {
    { "text field", [] { return std::make_shared<TextField>(Rect { 20, 40, 200, 30 }); },
        [](View& v) { uitest::tap(v); }, [](View& v) { return static_cast<TextField&>(v).text(); } },
    { "text view", [] { return std::make_shared<TextView>(Rect { 20, 40, 200, 100 }); },
        [](View& v) { uitest::tap(v); }, [](View& v) { return static_cast<TextView&>(v).text(); } },
    { "web page's field",
        [] {
            auto web = std::make_shared<WebView>(Rect { 0, 20, 320, 300 });
            web->loadHTMLString("<body style='margin:0'><form action='/sent'><input type='text' name='q' "
                                "style='display:block;width:200px'></form>");
            return web;
        },
        [](View& v) {
            auto& web = static_cast<WebView&>(v);
            if (auto box = web.textFieldFrame("q"))
                uitest::tap(*web.window(), web.convertPointToWindow(box->mid()));
        },
        [](View& v) { return static_cast<WebView&>(v).textFieldText("q"); } },
};

class ResponderTest : public testsupport::MainLoopTest {
protected:
    void SetUp() override { Application::resetShared(); }
    void TearDown() override
    {
        if (auto responder = Responder::firstResponder())
            responder->resignFirstResponder();
        testsupport::letGoOfWebPages(window);
        Application::resetShared();
        MainLoopTest::TearDown();
    }

    ns::ScopedVirtualClock clock;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
};

}  // namespace

TEST_F(ResponderTest, AnInputThePersonNoLongerSeesStopsTakingKeysAndKeepsWhatWasTyped)
{
    // Each way out, and the way back to the input.
    struct Way {
        const char* name;
        std::function<void(ViewController& screen, View& holder)> leave;
        std::function<void(ViewController& screen, View& holder)> comeBack;
    };
    auto& loop = ns::RunLoop::main();
    auto tabsOf = [](ViewController& screen) { return screen.tabBarController(); };
    auto outOfTheWindow = std::make_shared<View>();
    const Way ways[] = {
        { "its tab left", [&](ViewController& s, View&) { tabsOf(s)->setSelectedIndex(1); },
            [&](ViewController& s, View&) { tabsOf(s)->setSelectedIndex(0); } },
        // Still in the window while the new screen slides over it.
        { "a screen pushed over it",
            [&](ViewController& s, View&) {
                s.navigationController()->pushViewController(std::make_shared<ViewController>(), true);
            },
            [&](ViewController& s, View&) {
                loop.advance(ViewController::kTransitionDuration);
                s.navigationController()->popViewController(false);
            } },
        { "a screen presented over it",
            [&](ViewController& s, View&) { s.presentViewController(std::make_shared<ViewController>(), false); },
            [&](ViewController& s, View&) { s.dismissViewController(false); } },
        { "a view around it hidden", [](ViewController&, View& holder) { holder.setHidden(true); },
            [](ViewController&, View& holder) { holder.setHidden(false); } },
        { "taken out of the window", [](ViewController&, View& holder) { holder.removeFromSuperview(); },
            [](ViewController& s, View& holder) {
                s.view()->addSubview(std::static_pointer_cast<View>(holder.shared_from_this()));
            } },
        { "moved to a view out of the window",
            [&](ViewController&, View& holder) {
                outOfTheWindow->addSubview(std::static_pointer_cast<View>(holder.shared_from_this()));
            },
            [](ViewController& s, View& holder) {
                s.view()->insertSubview(std::static_pointer_cast<View>(holder.shared_from_this()), 0);
            } },
    };
    for (const auto& input : kInputs)
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(input.name) + ", " + way.name);
            auto screen = std::make_shared<ViewController>();
            auto navigation = std::make_shared<NavigationController>(screen);
            auto tabs = std::make_shared<TabBarController>();
            tabs->setViewControllers({ navigation, std::make_shared<ViewController>() });
            window->setRootViewController(tabs);
            window->makeKeyAndVisible();
            auto holder = std::make_shared<View>(screen->view()->bounds());
            auto field = input.make();
            holder->addSubview(field);
            screen->view()->addSubview(holder);
            ASSERT_TRUE(testsupport::waitUntilIdle());  // a web page is made on another thread

            input.tap(*field);
            ASSERT_TRUE(field->isFirstResponder());
            ASSERT_TRUE(uitest::type(field, "ab"));
            way.leave(*screen, *holder);
            EXPECT_FALSE(Responder::firstResponder()) << "still takes keys";
            if (auto web = std::dynamic_pointer_cast<WebView>(field)) {
                EXPECT_FALSE(web->editedField()) << "its caret still shows";
            }
            EXPECT_EQ(input.text(*field), "ab");

            way.comeBack(*screen, *holder);
            input.tap(*field);
            ASSERT_TRUE(field->isFirstResponder());
            uitest::type(field, "c");
            EXPECT_EQ(input.text(*field), "abc");
            field->resignFirstResponder();
            window->setRootViewController(nullptr);
        }
}

// A field that what its page took since its last layout moved (a new width
// here; an image arriving above it does the same) is tapped where the next
// frame draws it, which is where a person aims.
TEST_F(ResponderTest, ATapOnAWebFieldLandsWhereTheNextFrameDrawsIt)
{
    // Laid out again at once, not away from the loop.
    const testsupport::ScopedMainThreadLayout onTheLoop(testsupport::ScopedMainThreadLayout::kEveryLayoutOnTheLoop);
    std::string words;
    for (int i = 0; i < 80; ++i)
        words += "word ";
    auto web = std::make_shared<WebView>(Rect { 0, 20, 320, 400 });
    web->loadHTMLString("<body style='margin:0;font-size:16px'><p>" + words
        + "</p><form action='/sent'><input type='text' name='q' style='display:block;width:100px'></form>");
    window->addSubview(web);
    window->makeKeyAndVisible();
    ASSERT_TRUE(testsupport::waitUntilIdle());
    ASSERT_TRUE(web->textFieldFrame("q"));
    const double before = web->textFieldFrame("q")->minY();

    // Narrower: the words take more lines and push the field down, at the
    // window's next layout.
    web->setFrame({ 0, 20, 160, 400 });
    EXPECT_TRUE(uitest::tapWebField(*web, "q"));
    EXPECT_GT(web->textFieldFrame("q")->minY(), before + 40);
}
