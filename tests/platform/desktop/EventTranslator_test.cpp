// Desktop input as the view kit sees it: mouse positions in pixels become
// touches in points (through the window's bars and scale), the wheel drags,
// keys reach the first responder and Escape goes back.
#include "platform/desktop/EventTranslator.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/WebView.h"
#include "platform/uikit/Window.h"

#include <SDL.h>
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

#include <cstring>

using desktop::ContentFit;
using desktop::EventTranslator;

namespace {

struct Recorded {
    ui::Touch::Phase phase;
    ui::Point location;
};

class TouchRecorder : public ui::View {
public:
    using View::View;
    void touchesBegan(const std::vector<ui::Touch>& t) override { record(t); }
    void touchesMoved(const std::vector<ui::Touch>& t) override { record(t); }
    void touchesEnded(const std::vector<ui::Touch>& t) override { record(t); }
    void touchesCancelled(const std::vector<ui::Touch>& t) override { record(t); }
    std::vector<Recorded> touches;

private:
    void record(const std::vector<ui::Touch>& t) { touches.push_back({ t.front().phase, t.front().location }); }
};

SDL_Event button(Uint32 type, int x, int y, Uint8 which = SDL_BUTTON_LEFT)
{
    SDL_Event e {};
    e.type = type;
    e.button.button = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event motion(int x, int y)
{
    SDL_Event e {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event windowEvent(Uint8 which)
{
    SDL_Event e {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = which;
    return e;
}

SDL_Event keyDown(SDL_Keycode key)
{
    SDL_Event e {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    return e;
}

SDL_Event textInput(const char* text)
{
    SDL_Event e {};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    return e;
}

// The 4-inch phone's screen filling a window at this scale.
ContentFit filling(double scale) { return ContentFit::atScale({ 320, 568 }, scale); }

// The same screen in a window taller than its shape: at 1.5, under a bar
// of 142 pixels and over another.
ContentFit betweenBars() { return ContentFit::inWindow({ 320, 568 }, 480, 1136); }

class EventTranslatorTest : public ::testing::Test {
protected:
    void SetUp() override { ui::Application::resetShared(); }
    void TearDown() override { ui::Application::resetShared(); }

    ns::ScopedVirtualClock clock;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 568 });
};

}  // namespace

TEST_F(EventTranslatorTest, MouseButtonIsOneFingerInPointsAtTheScale)
{
    struct Case {
        const char* name;
        ContentFit fit;
        std::vector<SDL_Event> events;
        std::vector<Recorded> expected;
    } cases[] = {
        { "press, drag, release at scale 2", filling(2),
            { button(SDL_MOUSEBUTTONDOWN, 200, 100), motion(240, 160), button(SDL_MOUSEBUTTONUP, 260, 200) },
            { { ui::Touch::Phase::Began, { 100, 50 } }, { ui::Touch::Phase::Moved, { 120, 80 } },
                { ui::Touch::Phase::Ended, { 130, 100 } } } },
        { "scale 1 keeps pixels", filling(1),
            { button(SDL_MOUSEBUTTONDOWN, 100, 50), button(SDL_MOUSEBUTTONUP, 100, 50) },
            { { ui::Touch::Phase::Began, { 100, 50 } }, { ui::Touch::Phase::Ended, { 100, 50 } } } },
        { "motion without a button and other buttons are no touch", filling(2),
            { motion(100, 100), button(SDL_MOUSEBUTTONDOWN, 100, 100, SDL_BUTTON_RIGHT),
                button(SDL_MOUSEBUTTONUP, 100, 100, SDL_BUTTON_RIGHT) },
            {} },
        { "dragging out of the window cancels", filling(2),
            { button(SDL_MOUSEBUTTONDOWN, 200, 100), motion(200, 2000), motion(200, 100),
                button(SDL_MOUSEBUTTONUP, 200, 100) },
            { { ui::Touch::Phase::Began, { 100, 50 } }, { ui::Touch::Phase::Cancelled, { 100, 50 } } } },
        { "the pointer leaving the window cancels", filling(2),
            { button(SDL_MOUSEBUTTONDOWN, 200, 100), windowEvent(SDL_WINDOWEVENT_LEAVE) },
            { { ui::Touch::Phase::Began, { 100, 50 } }, { ui::Touch::Phase::Cancelled, { 100, 50 } } } },
        { "between bars: past the bar above, at the window's scale", betweenBars(),
            { button(SDL_MOUSEBUTTONDOWN, 150, 217), motion(180, 262), button(SDL_MOUSEBUTTONUP, 195, 292) },
            { { ui::Touch::Phase::Began, { 100, 50 } }, { ui::Touch::Phase::Moved, { 120, 80 } },
                { ui::Touch::Phase::Ended, { 130, 100 } } } },
        { "a press in a bar is no touch", betweenBars(),
            { button(SDL_MOUSEBUTTONDOWN, 150, 100), motion(150, 217), button(SDL_MOUSEBUTTONDOWN, 240, 1000),
                motion(150, 217) },
            {} },
        { "dragging into a bar cancels", betweenBars(),
            { button(SDL_MOUSEBUTTONDOWN, 150, 217), motion(150, 1000), motion(150, 217),
                button(SDL_MOUSEBUTTONUP, 150, 217) },
            { { ui::Touch::Phase::Began, { 100, 50 } }, { ui::Touch::Phase::Cancelled, { 100, 50 } } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = std::make_shared<TouchRecorder>(ui::Rect { 0, 0, 320, 568 });
        window->addSubview(recorder);
        EventTranslator input(window, c.fit);
        for (const auto& e : c.events)
            input.handle(e);
        EXPECT_FALSE(input.isTouching());
        ASSERT_EQ(recorder->touches.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(recorder->touches[i].phase, c.expected[i].phase) << i;
            EXPECT_EQ(recorder->touches[i].location, c.expected[i].location) << i;
        }
        recorder->removeFromSuperview();
    }
}

TEST_F(EventTranslatorTest, WheelDragsTheScrollViewUnderThePointer)
{
    auto scroll = std::make_shared<ui::ScrollView>(ui::Rect { 0, 0, 320, 568 });
    scroll->setContentSize({ 320, 2000 });
    window->addSubview(scroll);
    EventTranslator input(window, filling(2));
    input.handle(motion(320, 600));

    SDL_Event wheel {};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;  // towards the user: further down the content
    input.handle(wheel);
    EXPECT_GT(scroll->contentOffset().y, 0);
    double down = scroll->contentOffset().y;

    wheel.wheel.y = 1;
    input.handle(wheel);
    EXPECT_LT(scroll->contentOffset().y, down);
    EXPECT_FALSE(input.isTouching());

    // Over a bar beside the screen there is nothing to drag.
    double before = scroll->contentOffset().y;
    input.setFit(betweenBars());
    input.handle(motion(240, 60));
    EXPECT_FALSE(input.handle(wheel));
    EXPECT_EQ(scroll->contentOffset().y, before);
}

TEST_F(EventTranslatorTest, TypingGoesToTheFirstResponder)
{
    auto field = std::make_shared<ui::TextField>(ui::Rect { 10, 10, 200, 30 });
    window->addSubview(field);
    window->makeKeyAndVisible();
    EventTranslator input(window, filling(2));
    // Nothing to type into yet: the keys are not taken.
    EXPECT_FALSE(input.handle(keyDown(SDLK_BACKSPACE)));

    input.handle(button(SDL_MOUSEBUTTONDOWN, 40, 40));
    input.handle(button(SDL_MOUSEBUTTONUP, 40, 40));
    ASSERT_TRUE(field->isFirstResponder());
    input.handle(textInput("ab"));
    input.handle(textInput("九州"));
    input.handle(keyDown(SDLK_BACKSPACE));
    EXPECT_EQ(field->text(), "ab九");
    input.handle(keyDown(SDLK_RETURN));  // the return key ends editing by default
    EXPECT_EQ(field->text(), "ab九");

    // A web page's text field, the same way.
    auto web = std::make_shared<ui::WebView>(ui::Rect { 0, 100, 320, 200 });
    window->addSubview(web);
    web->loadHTMLString("<body style='margin:0'><input type='text' name='q' style='display:block;width:200px'>");
    // The page is made on another thread.
    testsupport::waitUntilIdle();
    auto box = web->textFieldFrame("q");
    ASSERT_TRUE(box);
    ui::Point at = web->convertPointToWindow(box->mid());
    input.handle(button(SDL_MOUSEBUTTONDOWN, int(at.x * 2), int(at.y * 2)));
    input.handle(button(SDL_MOUSEBUTTONUP, int(at.x * 2), int(at.y * 2)));
    ASSERT_TRUE(web->isFirstResponder());
    input.handle(textInput("金价"));
    input.handle(keyDown(SDLK_BACKSPACE));
    EXPECT_EQ(web->textFieldText("q"), "金");
}

TEST_F(EventTranslatorTest, EscapePopsTheNearestStackThatCanGoBack)
{
    // The application's shape: a root stack around the tabs, a stack in a tab.
    auto first = std::make_shared<ui::ViewController>();
    auto inner = std::make_shared<ui::NavigationController>(first);
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({ inner });
    auto root = std::make_shared<ui::NavigationController>(tabs);
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    EventTranslator input(window, filling(2));
    auto& loop = ns::RunLoop::main();

    EXPECT_FALSE(input.handle(keyDown(SDLK_ESCAPE)));  // nowhere to go back to

    inner->pushViewController(std::make_shared<ui::ViewController>(), false);
    EXPECT_TRUE(input.handle(keyDown(SDLK_ESCAPE)));
    loop.advance(ui::ViewController::kTransitionDuration);
    EXPECT_EQ(inner->viewControllers().size(), 1u);

    root->pushViewController(std::make_shared<ui::ViewController>(), false);
    EXPECT_TRUE(input.handle(keyDown(SDLK_ESCAPE)));
    loop.advance(ui::ViewController::kTransitionDuration);
    EXPECT_EQ(root->topViewController(), tabs);
}
