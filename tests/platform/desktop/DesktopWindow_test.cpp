// The desktop window on SDL's display-less video driver: it draws a frame
// when the view tree changes or input arrives, never while idle, repaints
// only what changed, shows the screen at the scale a resized window gives
// it, and its close button ends the application through the close handler.
#include "platform/desktop/DesktopWindow.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/PresentationOrientation.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewTestAccess.h"

#include "tests/support/MainLoopTest.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

class DesktopWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ui::Application::resetShared();
        ns::Error error;
        desktop = desktop::DesktopWindow::open("test", &error);
        ASSERT_TRUE(desktop) << error.localizedDescription();
        window->addSubview(label);
        window->addSubview(button);
        window->makeKeyAndVisible();
        desktop->show(window);
    }
    void TearDown() override
    {
        desktop.reset();
        ui::Application::resetShared();
    }

    void push(SDL_Event event) { SDL_PushEvent(&event); }

    ns::ScopedVirtualClock clock;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ui::Label> label = std::make_shared<ui::Label>(ui::Rect { 10, 40, 200, 30 });
    std::shared_ptr<ui::Button> button = std::make_shared<ui::Button>(ui::Rect { 10, 100, 100, 44 });
    std::unique_ptr<desktop::DesktopWindow> desktop;
};

}  // namespace

TEST_F(DesktopWindowTest, WindowIsTheScreenTimesItsScale)
{
    EXPECT_EQ(desktop->pixelWidth(), 640);
    EXPECT_EQ(desktop->pixelHeight(), 960);
    EXPECT_EQ(desktop->scale(), 2);
}

// A screen presented in landscape turns the window: the next frame is drawn
// at the turned size, at the scale the window showed the screen at, and
// dismissing it turns the window back to the size it had.
TEST_F(DesktopWindowTest, FollowsAPresentedScreenIntoLandscapeAndBack)
{
    struct Landscape : ui::ViewController, ui::PresentationOrientation {
        ui::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override
        {
            return ui::InterfaceOrientation::LandscapeRight;
        }
    };
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    auto& loop = ns::RunLoop::main();
    struct Case {
        const char* name;
        int resizedWidth;  // 0: as it opened
        double scale;
        int portraitWidth, portraitHeight, landscapeWidth, landscapeHeight;
    } cases[] = {
        { "as it opened", 0, 2, 640, 960, 960, 640 },
        // 505.5 x 337 pixels turned: the half pixel is not shown.
        { "resized to a scale of no whole pixels", 337, 337.0 / 320, 337, 505, 505, 337 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.resizedWidth) {
            desktop->resize(c.resizedWidth, 1000);
            loop.advance(0.1);
        }
        // Twice round: a turn loses nothing of the scale.
        for (int turn = 0; turn < 2; ++turn) {
            auto screen = std::make_shared<Landscape>();
            root->presentViewController(screen, false);
            EXPECT_EQ(ui::Application::shared().statusBarOrientation(), ui::InterfaceOrientation::LandscapeRight);
            EXPECT_EQ(screen->view()->frame().size.width, 480);
            EXPECT_EQ(screen->view()->frame().size.height, 320);
            loop.advance(0.1);
            EXPECT_EQ(desktop->pixelWidth(), c.landscapeWidth);
            EXPECT_EQ(desktop->pixelHeight(), c.landscapeHeight);
            EXPECT_EQ(desktop->scale(), c.scale);

            screen->dismissViewController(false);
            EXPECT_EQ(ui::Application::shared().statusBarOrientation(), ui::InterfaceOrientation::Portrait);
            loop.advance(0.1);
            EXPECT_EQ(desktop->pixelWidth(), c.portraitWidth);
            EXPECT_EQ(desktop->pixelHeight(), c.portraitHeight);
            EXPECT_EQ(desktop->scale(), c.scale);
        }
    }
}

TEST_F(DesktopWindowTest, DrawsOnlyWhenSomethingChanged)
{
    auto& loop = ns::RunLoop::main();
    loop.advance(0.1);
    EXPECT_EQ(desktop->framesDrawn(), 1u);  // the first screen

    // Two seconds of nothing: the events are looked at, nothing is drawn.
    loop.advance(2);
    EXPECT_EQ(desktop->framesDrawn(), 1u);

    // Changes in one turn of the loop make one frame.
    label->setText("九州银");
    label->setTextColor(ui::Color::fromRGB(0xF23B3B));
    loop.advance(0.1);
    EXPECT_EQ(desktop->framesDrawn(), 2u);
    loop.advance(2);
    EXPECT_EQ(desktop->framesDrawn(), 2u);

    // A timer that changes the screen draws when it fires.
    ns::performAfterDelay(1, [this] { label->setHidden(true); });
    loop.advance(0.5);
    EXPECT_EQ(desktop->framesDrawn(), 2u);
    loop.advance(1);
    EXPECT_EQ(desktop->framesDrawn(), 3u);

    // A screen that changes all the time is drawn at most 60 times a second.
    int ticks = 0;
    auto busy = loop.addTimer(ns::Clock::current().monotonic(), 0.001, [&] { label->setText(std::to_string(++ticks)); });
    auto framesBefore = desktop->framesDrawn();
    loop.advance(1);
    loop.cancelTimer(busy);
    EXPECT_GE(ticks, 999);
    EXPECT_GE(desktop->framesDrawn() - framesBefore, 55u);
    EXPECT_LE(desktop->framesDrawn() - framesBefore, 61u);
    loop.advance(0.1);

    // So does input.
    SDL_Event press {};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.x = 40;
    press.button.y = 240;
    auto framesBeforePress = desktop->framesDrawn();
    push(press);
    loop.advance(0.1);
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_EQ(desktop->framesDrawn(), framesBeforePress + 1);
    loop.advance(2);
    EXPECT_EQ(desktop->framesDrawn(), framesBeforePress + 1);
}

namespace {

// The colours the window shows against those of the view tree drawn whole
// at the window's scale, where the window shows the screen; the bars
// beside it are black.
int pixelsDifferingFromAFullDrawing(const desktop::DesktopWindow& desktop, ui::Window& window)
{
    auto full = ui::testing::render(window, desktop.scale());
    cg::RasterContext::Pixels drawn = full->pixels();
    cg::RasterContext::Pixels shown = desktop.shownPixels();
    const ui::Rect content = desktop.fit().content();
    if (shown.width != desktop.pixelWidth() || shown.height != desktop.pixelHeight()
        || drawn.width < int(content.width()) || drawn.height < int(content.height()))
        return -1;
    int differing = 0;
    for (int y = 0; y < shown.height; ++y) {
        auto b = reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(shown.data) + y * shown.stride);
        for (int x = 0; x < shown.width; ++x) {
            int cx = x - int(content.minX()), cy = y - int(content.minY());
            std::uint32_t want = 0;
            if (cx >= 0 && cy >= 0 && cx < int(content.width()) && cy < int(content.height()))
                want = reinterpret_cast<const std::uint32_t*>(
                    static_cast<const char*>(drawn.data) + cy * drawn.stride)[cx];
            differing += (want & 0xFFFFFF) != (b[x] & 0xFFFFFF);
        }
    }
    return differing;
}

}  // namespace

// A change repaints and puts on the display its own area only, and what
// the window shows after any series of changes is what drawing the whole
// tree gives.
TEST_F(DesktopWindowTest, RepaintsOnlyWhatChangedAndShowsWhatAFullDrawingShows)
{
    auto& loop = ns::RunLoop::main();
    window->setBackgroundColor(ui::Color::white());
    auto list = std::make_shared<ui::View>(ui::Rect { 0, 200, 320, 200 });
    list->setClipsToBounds(true);
    list->setBackgroundColor(ui::Color::fromRGB(0xEEEEEE));
    auto price = std::make_shared<ui::Label>(ui::Rect { 180, 10, 120, 24 });
    price->setText("1801.25");
    list->addSubview(price);
    window->addSubview(list);
    loop.advance(0.1);
    EXPECT_EQ(pixelsDifferingFromAFullDrawing(*desktop, *window), 0);

    price->setText("1801.75");
    price->setTextColor(ui::Color::fromRGB(0xF23B3B));
    loop.advance(0.1);
    EXPECT_EQ(desktop->lastFrameAreas(), (std::vector<ui::Rect> { { 360, 420, 240, 48 } }));
    EXPECT_EQ(pixelsDifferingFromAFullDrawing(*desktop, *window), 0);

    struct Step {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        { "half-pixel move",
            [&] {
                price->setFrame({ 180.25, 30.5, 120, 24 });
            } },
        { "scroll",
            [&] {
                list->setBounds({ 0, 12, 320, 200 });
            } },
        { "hide", [&] { label->setHidden(true); } },
        { "fade", [&] { list->setAlpha(0.6); } },
        { "reorder", [&] { window->sendSubviewToBack(*list); } },
        { "remove", [&] { button->removeFromSuperview(); } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        loop.advance(0.1);
        EXPECT_EQ(pixelsDifferingFromAFullDrawing(*desktop, *window), 0);
    }
}

// A key typed into a web page's field, or Backspace, repaints the field
// alone and puts only it on the display, and the window then shows what a
// full drawing shows.
TEST_F(DesktopWindowTest, AKeyInAWebFieldRepaintsTheFieldAlone)
{
    auto& loop = ns::RunLoop::main();
    auto web = std::make_shared<ui::WebView>(ui::Rect { 0, 0, 320, 480 });
    web->setBackgroundColor(ui::Color::white());
    window->addSubview(web);
    web->loadHTMLString("<body style='margin:0;font-size:15px'><p style='margin:10px'>开户须知</p><form>"
                        "<p style='margin:10px'>姓名 <input type='text' name='name' placeholder='请输入姓名'></p>"
                        "</form></body>",
        "http://127.0.0.1/book");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading() && web->page(); }, 30));
    loop.advance(0.1);
    auto field = web->textFieldFrame("name");
    ASSERT_TRUE(field);
    const double scale = desktop->scale();
    const ui::Rect content = desktop->fit().content();
    SDL_Event click {};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = int(content.minX() + field->midX() * scale);
    click.button.y = int(content.minY() + field->midY() * scale);
    push(click);
    click.type = SDL_MOUSEBUTTONUP;
    push(click);
    loop.advance(2);
    ASSERT_TRUE(web->isFirstResponder());

    const ui::Rect fieldPixels =
        ui::Rect { field->minX() * scale, field->minY() * scale, field->width() * scale, field->height() * scale }
            .insetBy(-2, -2);
    SDL_Event text {};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "王");
    SDL_Event backspace {};
    backspace.type = SDL_KEYDOWN;
    backspace.key.keysym.sym = SDLK_BACKSPACE;
    struct Key {
        const char* name;
        SDL_Event event;
        const char* typed;
    } keys[] = { { "text", text, "王" }, { "more text", text, "王王" }, { "backspace", backspace, "王" } };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        auto frames = desktop->framesDrawn();
        push(key.event);
        loop.advance(0.1);
        EXPECT_EQ(web->textFieldText("name"), key.typed);
        EXPECT_EQ(desktop->framesDrawn(), frames + 1);
        ASSERT_FALSE(desktop->lastFrameAreas().empty());
        for (const ui::Rect& area : desktop->lastFrameAreas())
            EXPECT_TRUE(fieldPixels.contains(area))
                << area.minX() << "," << area.minY() << " " << area.width() << "x" << area.height();
        EXPECT_EQ(pixelsDifferingFromAFullDrawing(*desktop, *window), 0);
    }
}

// The user resizes the window: the screen is drawn anew at the scale the
// window gives it, centred between black bars, and repaints what changes
// at that scale; a resize that keeps the scale only moves it.
TEST_F(DesktopWindowTest, AResizedWindowShowsTheScreenAtItsScaleBetweenBars)
{
    auto& loop = ns::RunLoop::main();
    window->setBackgroundColor(ui::Color::white());
    loop.advance(0.1);

    desktop->resize(500, 1000);
    loop.advance(0.1);
    EXPECT_EQ(desktop->pixelWidth(), 500);
    EXPECT_EQ(desktop->pixelHeight(), 1000);
    EXPECT_EQ(desktop->scale(), 1.5625);
    EXPECT_EQ(desktop->fit().content(), (ui::Rect { 0, 125, 500, 750 }));
    EXPECT_EQ(pixelsDifferingFromAFullDrawing(*desktop, *window), 0);

    label->setText("九州银");
    loop.advance(0.1);
    ASSERT_EQ(desktop->lastFrameAreas().size(), 1u);
    EXPECT_LT(desktop->lastFrameAreas().front().height(), 100);
    EXPECT_EQ(pixelsDifferingFromAFullDrawing(*desktop, *window), 0);

    auto frames = desktop->framesDrawn();
    desktop->resize(800, 750);
    loop.advance(0.1);
    EXPECT_EQ(desktop->scale(), 1.5625);
    EXPECT_EQ(desktop->fit().content(), (ui::Rect { 150, 0, 500, 750 }));
    EXPECT_EQ(desktop->framesDrawn(), frames);
    EXPECT_EQ(pixelsDifferingFromAFullDrawing(*desktop, *window), 0);
}

// After a resize a click lands on the control the window shows under it,
// not on what was under that pixel before.
TEST_F(DesktopWindowTest, AfterAResizeAClickTapsTheControlShownUnderIt)
{
    auto& loop = ns::RunLoop::main();
    int tapped = 0;
    button->addAction([&] { ++tapped; }, ui::Control::TouchUpInside);
    auto click = [&](ui::Point pixel) {
        for (Uint32 type : { SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP }) {
            SDL_Event event {};
            event.type = type;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = int(pixel.x);
            event.button.y = int(pixel.y);
            push(event);
        }
        loop.advance(0.1);
    };
    const ui::Point middle = button->convertPointToWindow(button->bounds().mid());
    loop.advance(0.1);
    click({ middle.x * 2, middle.y * 2 });
    EXPECT_EQ(tapped, 1);

    desktop->resize(500, 1000);  // 1.5625 pixels a point, 125 pixels below the top
    loop.advance(0.1);
    click({ middle.x * 2, middle.y * 2 });
    EXPECT_EQ(tapped, 1);
    click({ middle.x * 1.5625, 125 + middle.y * 1.5625 });
    EXPECT_EQ(tapped, 2);
}

TEST_F(DesktopWindowTest, ClosingTheWindowCallsTheCloseHandler)
{
    int closed = 0;
    desktop->setCloseHandler([&] { ++closed; });
    // The close button of the last window sends both of these.
    SDL_Event close {};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    push(close);
    SDL_Event quit {};
    quit.type = SDL_QUIT;
    push(quit);
    ns::RunLoop::main().advance(0.1);
    EXPECT_EQ(closed, 1);
}

TEST_F(DesktopWindowTest, MinimisingAndRestoringReportTheVisibilityOncePerChange)
{
    std::vector<bool> seen;
    desktop->setVisibilityHandler([&](bool visible) { seen.push_back(visible); });
    for (auto kind : { SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_HIDDEN,
             SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_SHOWN }) {
        SDL_Event event {};
        event.type = SDL_WINDOWEVENT;
        event.window.event = static_cast<Uint8>(kind);
        push(event);
    }
    ns::RunLoop::main().advance(0.1);
    EXPECT_EQ(seen, (std::vector<bool> { false, true }));
}

TEST(DesktopWindowOpen, NoDisplayIsAnErrorNotACrash)
{
    unsetenv("SDL_VIDEODRIVER");
    const char* display = std::getenv("DISPLAY");
    std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ns::Error error;
    EXPECT_FALSE(desktop::DesktopWindow::open("test", &error));
    EXPECT_NE(error.localizedDescription().find("no display"), std::string::npos);

    // A display that is not there refuses the window.
    setenv("DISPLAY", ":99999", 1);
    EXPECT_FALSE(desktop::DesktopWindow::open("test", &error));
    EXPECT_FALSE(error.localizedDescription().empty());
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

// On a page drawn smaller to fit the view, a key repaints its field alone,
// where the page shows it, and the window then shows what a full drawing
// shows: on the window as it opened and on one resized to a scale of no
// whole pixels.
TEST_F(DesktopWindowTest, AKeyInAFieldOfAPageScaledToFitRepaintsTheFieldAlone)
{
    auto& loop = ns::RunLoop::main();
    auto web = std::make_shared<ui::WebView>(ui::Rect { 0, 0, 320, 480 });
    web->setBackgroundColor(ui::Color::white());
    web->setScalesPageToFit(true);
    window->addSubview(web);
    web->loadHTMLString("<body style='margin:0;font-size:15px'><div style='width:640px'>"
                        "<p style='margin:10px'>开户须知</p><form><p style='margin:20px 40px'>姓名 "
                        "<input type='text' name='name' placeholder='请输入姓名'></p></form></div></body>",
        "http://127.0.0.1/book");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading() && web->page(); }, 30));
    loop.advance(0.1);
    ASSERT_EQ(ui::WebViewTestAccess::pageScale(*web), 0.5);
    auto field = web->textFieldFrame("name");
    ASSERT_TRUE(field);
    ui::testing::tap(*window, web->convertPointToWindow(field->mid()));
    ASSERT_TRUE(web->isFirstResponder());

    for (int resizedWidth : { 0, 337 }) {
        SCOPED_TRACE(resizedWidth);
        if (resizedWidth)
            desktop->resize(resizedWidth, 1000);
        loop.advance(0.1);
        // The frame's pixels, the screen's alone (the bars beside it not
        // among them).
        const double scale = desktop->scale();
        const ui::Rect fieldPixels =
            ui::Rect { field->minX() * scale, field->minY() * scale, field->width() * scale, field->height() * scale }
                .insetBy(-2, -2);
        for (const char* key : { "王", "五" }) {
            SCOPED_TRACE(key);
            auto frames = desktop->framesDrawn();
            web->insertText(key);
            loop.advance(0.1);
            EXPECT_EQ(desktop->framesDrawn(), frames + 1);
            ASSERT_FALSE(desktop->lastFrameAreas().empty());
            for (const ui::Rect& area : desktop->lastFrameAreas())
                EXPECT_TRUE(fieldPixels.contains(area))
                    << area.minX() << "," << area.minY() << " " << area.width() << "x" << area.height();
            EXPECT_EQ(pixelsDifferingFromAFullDrawing(*desktop, *window), 0);
        }
    }
    EXPECT_EQ(web->textFieldText("name"), "王五王五");
}
