#pragma once
// The root of a view tree shown on the screen. It holds the root view
// controller, becomes the application's key window, and turns a finger's
// input (from the tests' helpers, later from the desktop front-end) into
// touches for the view under the finger and its gesture recognizers. Once
// shown, it passes the application's memory warnings to every controller it
// holds: the root, their children and what they present.

#include "platform/uikit/View.h"

#include <memory>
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
    // still in progress.
    void touchDown(Point p);
    void touchMove(Point p);
    void touchUp(Point p);
    void touchCancel();
    bool isTracking() const { return m_touchView != nullptr; }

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
