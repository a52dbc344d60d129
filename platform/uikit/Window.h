#pragma once
// The root of a view tree shown on the screen. It holds the root view
// controller, becomes the application's key window, and turns a finger's
// input (from the tests' helpers, later from the desktop front-end) into
// touches for the view under the finger and its gesture recognizers. Once
// shown, it passes the application's memory warnings to every controller it
// holds: the root, their children and what they present.

#include "platform/uikit/View.h"

#include <memory>
#include <optional>
#include <vector>

namespace ui {

class ViewController;

class Window : public View {
public:
    // The main screen's bounds when the frame is empty.
    explicit Window(Rect frame = {});
    ~Window() override;

    void makeKeyAndVisible();
    bool isKeyWindow() const;
    bool isVisible() const { return m_visible; }

    std::shared_ptr<ViewController> rootViewController() const { return m_rootViewController; }
    // Puts the controller's view in the window, sized to it; it appears
    // when the window is visible.
    void setRootViewController(std::shared_ptr<ViewController> controller);

    // One finger, in window coordinates. A new touch-down cancels a touch
    // still in progress. A press lands on the views as last laid out (what
    // the last frame drew), not on a layout still pending.
    void touchDown(Point p);
    void touchMove(Point p);
    void touchUp(Point p);
    void touchCancel();
    bool isTracking() const { return m_touchView != nullptr; }

    // A finger the program moves as a person would (the desktop's wheel, a
    // back key): a tap at a point, and a drag from one point to another in
    // `steps` moves, lifted there.
    void tap(Point p);
    void drag(Point from, Point to, int steps);
    // Where a finger lands on the view at `local` (its coordinates), the
    // window laid out first as its next frame draws it; none when the view
    // is not in this window or another would take the finger (covered,
    // hidden, not taking touches).
    std::optional<Point> pointReaching(const View& view, Point local);
    // A tap at the view's centre, when the finger lands on it there.
    bool tap(const View& view);

    // The screen a person sees: through presented screens, the top of
    // navigation stacks and the selected tab.
    std::shared_ptr<ViewController> visibleViewController() const;

private:
    void deliver(Touch::Phase phase, Point p);
    void recognizerRecognized(GestureRecognizer& winner);
    void finishTouch();

    std::shared_ptr<ViewController> m_rootViewController;
    bool m_visible { false };
    bool m_observesMemoryWarnings { false };
    // The touch in progress.
    Touch m_touch;
    std::shared_ptr<View> m_touchView;
    std::vector<std::shared_ptr<GestureRecognizer>> m_touchRecognizers;
    bool m_touchCancelledInView { false };
};

}  // namespace ui
