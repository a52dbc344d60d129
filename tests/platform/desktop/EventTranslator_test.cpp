// Desktop input as the view kit sees it: mouse positions in pixels become
// touches in points (through the window's bars and scale), the wheel drags,
// keys reach the first responder the person sees and Escape goes back.
#include "platform/desktop/EventTranslator.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/KeyOverlay.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TabBar.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/Window.h"
#include "platform/web/WebView.h"
#include "tests/fakes/FakeHttpServer.h"

#include "tests/support/DesktopKeys.h"
#include "tests/support/MainLoopTest.h"
#include "tests/support/WebPagesFreed.h"
#include <SDL.h>

#include <gtest/gtest.h>

using desktop::ContentFit;
using desktop::EventTranslator;
using fakes::FakeHttpServer;
using testsupport::heldKey;
using testsupport::keyDown;
using testsupport::keyUp;
using testsupport::textInput;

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

// The buttons a dialog's delegate was told of, as an alert's and a sheet's.
class ClickedButtons : public ui::AlertViewDelegate, public ui::ActionSheetDelegate {
public:
    void alertViewClickedButtonAtIndex(ui::AlertView&, int index) override { clicked.push_back(index); }
    void actionSheetClickedButtonAtIndex(ui::ActionSheet&, int index) override { clicked.push_back(index); }
    std::vector<int> clicked;
};

// An overlay of the comment dialog's shape: a panel with an editor of its
// own over the whole window, closed by its cancel or its default.
class CommentOverlay : public ui::KeyOverlay {
public:
    explicit CommentOverlay(ui::Window& window)
        : KeyOverlay(window.bounds())
    {
        editor = std::make_shared<ui::TextView>(ui::Rect { 40, 200, 240, 100 });
        addSubview(editor);
    }
    bool cancelByKey() override { return close("cancel"); }
    bool pressDefaultByKey() override { return close("default"); }

    std::shared_ptr<ui::TextView> editor;
    std::vector<std::string> pressed;

private:
    bool close(const char* how)
    {
        pressed.push_back(how);
        removeFromSuperview();
        return true;
    }
};

// Counts the returns a field was sent; Return may bring up an alert, as a
// price warning's validation does.
class ReturnCounter : public ui::TextFieldDelegate {
public:
    bool textFieldShouldReturn(ui::TextField&) override
    {
        ++returns;
        if (alertOnReturn) {
            alert = std::make_shared<ui::AlertView>(
                "请输入价格", "", std::weak_ptr<ui::AlertViewDelegate> {}, "确定");
            alert->show();
        }
        return true;
    }
    int returns { 0 };
    bool alertOnReturn { false };
    std::shared_ptr<ui::AlertView> alert;
};

// The 4-inch phone's screen filling a window at this scale.
ContentFit filling(double scale) { return ContentFit::atScale({ 320, 568 }, scale); }

// The same screen in a window taller than its shape: at 1.5, under a bar
// of 142 pixels and over another.
ContentFit betweenBars() { return ContentFit::inWindow({ 320, 568 }, 480, 1136); }

// A page of the fake server's, as a web view is served one.
FakeHttpServer::Reply servedPage(const std::string& body)
{
    return FakeHttpServer::Reply("<body style='margin:0'>" + body).type("text/html; charset=UTF-8");
}

// A booking form of one text field ("name"), served at /form; it books at
// /book.
void serveBookingForm(FakeHttpServer& server)
{
    server.on("GET", "/form",
        servedPage("<form action='/book'><input type='text' name='name' style='display:block;width:200px'></form>"));
    server.on("GET", "/book", servedPage("<p>预约成功</p>"));
}

// What the one booking the form sent asked for, once it came.
std::string theOneBooking(FakeHttpServer& server)
{
    EXPECT_TRUE(testsupport::waitFor([&] { return !server.requests("/book").empty(); }, 30));
    auto sent = server.requests("/book");
    EXPECT_EQ(sent.size(), 1u);
    return sent.empty() ? std::string() : sent[0].query;
}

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
    // The page is made on another thread: its field comes with it.
    ASSERT_TRUE(testsupport::waitFor([&] { return web->textFieldFrame("q").has_value(); }, 60));
    auto box = web->textFieldFrame("q");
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

// A first responder the person cannot see takes no key: made so while out
// of the window, in another window, or under a hidden or see-through view.
TEST_F(EventTranslatorTest, KeysGoNowhereWithoutAShownFirstResponder)
{
    window->makeKeyAndVisible();
    EventTranslator input(window, filling(1));
    auto other = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 568 });
    const struct {
        const char* name;
        std::function<void(const std::shared_ptr<ui::View>& holder)> place;
    } cases[] = {
        { "out of any window", [](const auto&) {} },
        { "in another window", [&](const auto& holder) { other->addSubview(holder); } },
        { "under a hidden view",
            [&](const auto& holder) {
                holder->setHidden(true);
                window->addSubview(holder);
            } },
        { "under a see-through view",
            [&](const auto& holder) {
                holder->setAlpha(0);
                window->addSubview(holder);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto holder = std::make_shared<ui::View>(ui::Rect { 0, 0, 320, 200 });
        auto field = std::make_shared<ui::TextField>(ui::Rect { 10, 10, 200, 30 });
        field->setText("ab");
        holder->addSubview(field);
        c.place(holder);
        ASSERT_TRUE(field->becomeFirstResponder());

        input.handle(textInput("XYZ"));
        EXPECT_FALSE(input.handle(keyDown(SDLK_BACKSPACE)));
        EXPECT_FALSE(input.handle(keyDown(SDLK_RETURN)));
        EXPECT_EQ(field->text(), "ab");
        EXPECT_TRUE(field->isFirstResponder()) << "Return reached it";
        field->resignFirstResponder();
        holder->removeFromSuperview();
    }
}

// As a person goes: a name typed into one tab's form, then keys and Return
// on another tab (after a tap on its page): the server gets no request and
// the form keeps what was typed there. Back on the form, a tap on the field,
// more keys and Return send what was typed on that tab alone.
TEST_F(EventTranslatorTest, KeysAndReturnOnAnotherTabSendNothing)
{
    FakeHttpServer server;
    serveBookingForm(server);
    server.on("GET", "/quotes", servedPage("<p>行情 行情 行情</p>"));
    auto tab = [&](const char* path) {
        auto screen = std::make_shared<ui::ViewController>();
        auto web = std::make_shared<ui::WebView>(ui::Rect { 0, 0, 320, 400 });
        screen->view()->addSubview(web);
        web->loadRequest(server.url(path));
        return std::pair { screen, web };
    };
    auto [booking, form] = tab("/form");
    auto [quotes, list] = tab("/quotes");
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({ booking, quotes });
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    EventTranslator input(window, filling(1));
    auto click = [&](ui::Point at) {
        input.handle(button(SDL_MOUSEBUTTONDOWN, int(at.x), int(at.y)));
        input.handle(button(SDL_MOUSEBUTTONUP, int(at.x), int(at.y)));
    };
    auto& bar = *tabs->tabBar();
    auto clickTab = [&](std::size_t i) { click(bar.convertPointToWindow(bar.itemFrame(i).mid())); };
    auto shown = [](const std::shared_ptr<ui::WebView>& web) {
        return testsupport::waitFor([&] { return web->page() && !web->isLoading(); }, 60);
    };
    ASSERT_TRUE(shown(form));
    ASSERT_TRUE(shown(list));
    auto clickField = [&] { click(form->convertPointToWindow(form->textFieldFrame("name")->mid())); };

    clickField();
    ASSERT_TRUE(form->isFirstResponder());
    input.handle(textInput("abc"));
    clickTab(1);
    EXPECT_FALSE(ui::Responder::firstResponder()) << "the form left still takes keys";
    EXPECT_FALSE(form->editedField()) << "its caret stays";
    click(list->convertPointToWindow({ 20, 10 }));
    input.handle(textInput("XYZ"));
    EXPECT_FALSE(input.handle(keyDown(SDLK_RETURN)));
    ASSERT_TRUE(testsupport::waitUntilIdle());
    EXPECT_TRUE(server.requests("/book").empty());
    EXPECT_EQ(form->textFieldText("name"), "abc");

    clickTab(0);
    clickField();
    input.handle(textInput("d"));
    EXPECT_TRUE(input.handle(keyDown(SDLK_RETURN)));
    EXPECT_EQ(theOneBooking(server), "name=abcd");
    window->setRootViewController(nullptr);
    testsupport::letGoOfWebPages(form, list, booking, quotes, tabs);
}

// While a dialog shows, its keys are its own: typing, Backspace, Tab and
// Return reach nothing beneath it, Return presses its default button and
// Escape its cancel button (and never goes back a screen beneath it). The
// field beneath keeps its text and takes keys again once the dialog goes.
TEST_F(EventTranslatorTest, ADialogsKeysAreItsOwnWhileItShows)
{
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ui::Dialog>(const std::shared_ptr<ClickedButtons>&)> make;
        // Pressed in turn; the last takes the dialog down.
        std::vector<SDL_Keycode> keys;
        int clicked;
    };
    auto alert = [](std::string cancel, std::vector<std::string> others) {
        return [=](const std::shared_ptr<ClickedButtons>& delegate) -> std::shared_ptr<ui::Dialog> {
            return std::make_shared<ui::AlertView>("价格预警", "现货白银 涨跌幅 0.25", delegate, cancel, others);
        };
    };
    const Case cases[] = {
        { "an alert of one button, Return", alert("确定", {}), { SDLK_RETURN }, 0 },
        { "an alert of one button, Enter", alert("确定", {}), { SDLK_KP_ENTER }, 0 },
        { "an alert of one button, Escape", alert("确定", {}), { SDLK_ESCAPE }, 0 },
        { "an alert of two buttons, Return goes on", alert("取消", { "确定" }), { SDLK_RETURN }, 1 },
        { "an alert of two buttons, Escape cancels", alert("取消", { "确定" }), { SDLK_ESCAPE }, 0 },
        { "an alert without a cancel button ignores Escape", alert("", { "确定" }), { SDLK_ESCAPE, SDLK_RETURN }, 0 },
        { "a sheet has no default button",
            [](const std::shared_ptr<ClickedButtons>& delegate) -> std::shared_ptr<ui::Dialog> {
                return std::make_shared<ui::ActionSheet>(
                    "分享", delegate, "取消", "", std::vector<std::string> { "微信" });
            },
            { SDLK_RETURN, SDLK_ESCAPE }, 1 },
    };
    auto screen = std::make_shared<ui::ViewController>();
    auto navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    navigation->pushViewController(screen, false);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    EventTranslator input(window, filling(1));
    auto field = std::make_shared<ui::TextField>(ui::Rect { 10, 80, 200, 30 });
    screen->view()->addSubview(field);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Point at = field->convertPointToWindow(field->bounds().mid());
        input.handle(button(SDL_MOUSEBUTTONDOWN, int(at.x), int(at.y)));
        input.handle(button(SDL_MOUSEBUTTONUP, int(at.x), int(at.y)));
        ASSERT_TRUE(field->isFirstResponder());
        field->setText("");
        input.handle(textInput("ab"));
        auto delegate = std::make_shared<ClickedButtons>();
        auto dialog = c.make(delegate);
        dialog->show();

        input.handle(textInput("Q"));
        input.handle(keyDown(SDLK_BACKSPACE));
        input.handle(keyDown(SDLK_TAB));
        for (std::size_t i = 0; i + 1 < c.keys.size(); ++i) {
            input.handle(keyDown(c.keys[i]));
            EXPECT_TRUE(dialog->isVisible()) << "taken down by key " << i;
        }
        EXPECT_TRUE(input.handle(keyDown(c.keys.back())));
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(delegate->clicked, std::vector<int> { c.clicked });
        EXPECT_EQ(field->text(), "ab");
        EXPECT_TRUE(field->isFirstResponder()) << "Return reached the field";
        EXPECT_EQ(navigation->topViewController(), screen) << "Escape went back beneath the dialog";

        // Gone: the field takes keys as before it came.
        input.handle(textInput("c"));
        EXPECT_EQ(field->text(), "abc");
    }
    field->resignFirstResponder();
    window->setRootViewController(nullptr);
}

// Of overlays stacked over the window (alerts, the comment dialog), the
// front-most takes the keys, whichever came first; the one beneath takes
// them once it is gone.
TEST_F(EventTranslatorTest, TheFrontmostOfStackedOverlaysTakesTheKeys)
{
    window->makeKeyAndVisible();
    EventTranslator input(window, filling(1));
    struct Stacked {
        std::function<void()> show;
        std::function<std::vector<std::string>()> pressed;
        std::function<bool()> shows;
    };
    auto alert = [&]() -> Stacked {
        auto delegate = std::make_shared<ClickedButtons>();
        auto dialog =
            std::make_shared<ui::AlertView>("价格预警", "", delegate, "取消", std::vector<std::string> { "确定" });
        return { [=] { dialog->show(); },
            [=] {
                std::vector<std::string> named;
                for (int i : delegate->clicked)
                    named.push_back(i == dialog->cancelButtonIndex() ? "cancel" : "default");
                return named;
            },
            [=] { return dialog->isVisible(); } };
    };
    auto comment = [&]() -> Stacked {
        auto overlay = std::make_shared<CommentOverlay>(*window);
        return { [overlay, shownIn = window] { shownIn->addSubview(overlay); }, [=] { return overlay->pressed; },
            [=] { return overlay->window() != nullptr; } };
    };
    const struct {
        const char* name;
        std::function<Stacked()> below, above;
    } cases[] = {
        { "two alerts", alert, alert },
        { "an alert over the comment dialog", comment, alert },
        { "the comment dialog over an alert", alert, comment },
    };
    using Pressed = std::vector<std::string>;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stacked below = c.below(), above = c.above();
        below.show();
        above.show();
        EXPECT_TRUE(input.handle(keyDown(SDLK_ESCAPE)));
        EXPECT_EQ(above.pressed(), Pressed { "cancel" });
        EXPECT_EQ(below.pressed(), Pressed {});
        EXPECT_TRUE(below.shows());
        EXPECT_TRUE(input.handle(keyDown(SDLK_RETURN)));
        EXPECT_EQ(below.pressed(), Pressed { "default" });
        EXPECT_EQ(above.pressed(), Pressed { "cancel" });
        EXPECT_FALSE(below.shows());
    }
}

// Under an overlay typing goes only to a field of its own, not to the field
// beneath being edited. Once its editor is tapped, typing, Backspace and
// Return (a line of the comment) go there, and Escape still cancels it.
TEST_F(EventTranslatorTest, AnOverlaysOwnFieldAloneTakesTyping)
{
    window->makeKeyAndVisible();
    EventTranslator input(window, filling(1));
    auto beneath = std::make_shared<ui::TextField>(ui::Rect { 10, 80, 200, 30 });
    window->addSubview(beneath);
    ASSERT_TRUE(beneath->becomeFirstResponder());
    input.handle(textInput("ab"));
    auto overlay = std::make_shared<CommentOverlay>(*window);
    window->addSubview(overlay);

    input.handle(textInput("Q"));
    EXPECT_FALSE(input.handle(keyDown(SDLK_BACKSPACE)));
    EXPECT_FALSE(input.handle(keyDown(SDLK_TAB)));
    EXPECT_EQ(beneath->text(), "ab");

    ui::Point at = overlay->editor->convertPointToWindow(overlay->editor->bounds().mid());
    input.handle(button(SDL_MOUSEBUTTONDOWN, int(at.x), int(at.y)));
    input.handle(button(SDL_MOUSEBUTTONUP, int(at.x), int(at.y)));
    ASSERT_TRUE(overlay->editor->isFirstResponder());
    input.handle(textInput("看涨"));
    EXPECT_TRUE(input.handle(keyDown(SDLK_RETURN)));
    input.handle(textInput("吧"));
    EXPECT_TRUE(input.handle(keyDown(SDLK_BACKSPACE)));
    EXPECT_EQ(overlay->editor->text(), "看涨\n");
    EXPECT_TRUE(overlay->pressed.empty());

    EXPECT_TRUE(input.handle(keyDown(SDLK_ESCAPE)));
    EXPECT_EQ(overlay->pressed, std::vector<std::string> { "cancel" });
    EXPECT_EQ(beneath->text(), "ab");
}

// A held key's repeats go only where its press went: not to the field
// beneath once the alert its press closed is gone, nor to an alert its
// press brought; the text a dropped repeat brings goes with it. Released
// and pressed again, the key works as before; held with nothing coming
// or going, it repeats.
TEST_F(EventTranslatorTest, AHeldKeyRepeatsOnlyWhereItsPressWent)
{
    window->makeKeyAndVisible();
    EventTranslator input(window, filling(1));
    auto showAlert = [] {
        auto alert =
            std::make_shared<ui::AlertView>("价格预警", "", std::weak_ptr<ui::AlertViewDelegate> {}, "确定");
        alert->show();
        return alert;
    };
    auto press = [&](SDL_Keycode key, const char* text = nullptr) {
        input.handle(keyDown(key));
        if (text)
            input.handle(textInput(text));
    };
    auto hold = [&](SDL_Keycode key, const char* text = nullptr) {
        for (int i = 0; i < 3; ++i) {
            input.handle(heldKey(key));
            if (text)
                input.handle(textInput(text));
        }
        input.handle(keyUp(key));
    };
    const struct {
        const char* name;
        bool alertOnReturn;
        std::function<void()> keys;
        std::string text;
        int returns;
        bool alertShows;
    } cases[] = {
        { "Return closes an alert, then is held", false,
            [&] {
                showAlert();
                press(SDLK_RETURN);
                hold(SDLK_RETURN);
            },
            "ab", 0, false },
        { "Return brings an alert, then is held", true,
            [&] {
                press(SDLK_RETURN);
                hold(SDLK_RETURN);
            },
            "ab", 1, true },
        { "a letter held over an alert that Return closes", false,
            [&] {
                showAlert();
                press(SDLK_x, "x");
                press(SDLK_RETURN);
                hold(SDLK_x, "x");
            },
            "ab", 0, false },
        { "pressed again once released", false,
            [&] {
                showAlert();
                press(SDLK_RETURN);
                hold(SDLK_RETURN);
                press(SDLK_RETURN);
                press(SDLK_c, "c");
            },
            "abc", 1, false },
        { "Backspace held in the field", false,
            [&] {
                press(SDLK_BACKSPACE);
                hold(SDLK_BACKSPACE);
            },
            "", 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto counter = std::make_shared<ReturnCounter>();
        counter->alertOnReturn = c.alertOnReturn;
        auto field = std::make_shared<ui::TextField>(ui::Rect { 10, 80, 200, 30 });
        field->setDelegate(counter);
        window->addSubview(field);
        ASSERT_TRUE(field->becomeFirstResponder());
        field->setText("ab");
        c.keys();
        EXPECT_EQ(field->text(), c.text);
        EXPECT_EQ(counter->returns, c.returns);
        EXPECT_EQ(counter->alert && counter->alert->isVisible(), c.alertShows);
        ui::testing::dismissDialogs();
        field->resignFirstResponder();
        field->removeFromSuperview();
    }
}

// A second overlay that comes during a hold gets nothing of it: a held
// Return that pressed one alert presses no alert that then shows (brought
// by the first's button, or shown beneath it before), and puts no line
// break into the comment dialog's editor that the first's button opened.
TEST_F(EventTranslatorTest, AHeldKeyPressesNoSecondOverlay)
{
    window->makeKeyAndVisible();
    EventTranslator input(window, filling(1));
    auto beneath = std::make_shared<ui::TextField>(ui::Rect { 10, 80, 200, 30 });
    window->addSubview(beneath);
    ASSERT_TRUE(beneath->becomeFirstResponder());
    beneath->setText("ab");
    // The first alert, whose button (its only one) brings what `then` shows.
    class Bringing : public ui::AlertViewDelegate {
    public:
        explicit Bringing(std::function<void()> then)
            : m_then(std::move(then))
        {
        }
        void alertViewClickedButtonAtIndex(ui::AlertView&, int) override { m_then(); }

    private:
        std::function<void()> m_then;
    };
    auto second = std::make_shared<ClickedButtons>();
    auto secondAlert = [&] {
        return std::make_shared<ui::AlertView>("价格预警", "", second, "取消", std::vector<std::string> { "确定" });
    };
    std::shared_ptr<CommentOverlay> comment;
    const struct {
        const char* name;
        std::function<void()> before;  // shown before the first alert
        std::function<void()> brought;  // by the first alert's button
        std::function<bool()> secondShowsUntouched;
    } cases[] = {
        { "an alert its button brings", [] {}, [&] { secondAlert()->show(); },
            [&] { return ui::testing::topAlert() && second->clicked.empty(); } },
        { "an alert shown beneath it", [&] { secondAlert()->show(); }, [] {},
            [&] { return ui::testing::topAlert() && second->clicked.empty(); } },
        { "the comment dialog its button brings, its editor being edited", [] {},
            [&] {
                comment = std::make_shared<CommentOverlay>(*window);
                window->addSubview(comment);
                comment->editor->becomeFirstResponder();
            },
            [&] { return comment->window() && comment->pressed.empty() && comment->editor->text().empty(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        second->clicked.clear();
        c.before();
        auto bringing = std::make_shared<Bringing>(c.brought);
        auto first = std::make_shared<ui::AlertView>("价格预警", "", bringing, "确定");
        first->show();

        EXPECT_TRUE(input.handle(keyDown(SDLK_RETURN)));
        EXPECT_FALSE(first->isVisible());
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(input.handle(heldKey(SDLK_RETURN)));
        input.handle(keyUp(SDLK_RETURN));
        EXPECT_TRUE(c.secondShowsUntouched());
        EXPECT_EQ(beneath->text(), "ab");

        ui::testing::dismissDialogs();
        if (comment)
            comment->removeFromSuperview();
        comment.reset();
        ASSERT_TRUE(beneath->becomeFirstResponder());
    }
}

// As a person goes: a name being typed into a web form when an alert comes
// over it. A key and Return under the alert send nothing and leave the
// field alone; Return takes the alert down, and held on, sends nothing
// either; a tap on the field, a key and Return then send what the field
// shows.
TEST_F(EventTranslatorTest, ReturnUnderAnAlertSendsNothingAndTheFormThenSendsWhatItShows)
{
    FakeHttpServer server;
    serveBookingForm(server);
    auto form = std::make_shared<ui::WebView>(ui::Rect { 0, 0, 320, 400 });
    window->addSubview(form);
    window->makeKeyAndVisible();
    form->loadRequest(server.url("/form"));
    ASSERT_TRUE(testsupport::waitFor([&] { return form->page() && !form->isLoading(); }, 60));
    EventTranslator input(window, filling(1));
    auto clickField = [&] {
        ui::Point at = form->convertPointToWindow(form->textFieldFrame("name")->mid());
        input.handle(button(SDL_MOUSEBUTTONDOWN, int(at.x), int(at.y)));
        input.handle(button(SDL_MOUSEBUTTONUP, int(at.x), int(at.y)));
    };

    clickField();
    ASSERT_TRUE(form->isFirstResponder());
    input.handle(textInput("abcdP"));
    auto alert = std::make_shared<ui::AlertView>(
        "价格预警", "现货白银 涨跌幅 0.25", std::weak_ptr<ui::AlertViewDelegate> {}, "确定");
    alert->show();
    input.handle(textInput("Q"));
    EXPECT_TRUE(input.handle(keyDown(SDLK_RETURN)));
    EXPECT_FALSE(alert->isVisible());
    // Held past the repeat delay.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(input.handle(heldKey(SDLK_RETURN)));
    input.handle(keyUp(SDLK_RETURN));
    ASSERT_TRUE(testsupport::waitUntilIdle());
    EXPECT_TRUE(server.requests("/book").empty());
    EXPECT_EQ(form->textFieldText("name"), "abcdP");

    clickField();
    input.handle(textInput("Q"));
    EXPECT_TRUE(input.handle(keyDown(SDLK_RETURN)));
    EXPECT_EQ(theOneBooking(server), "name=abcdPQ");
    form->removeFromSuperview();
    testsupport::letGoOfWebPages(form);
}
