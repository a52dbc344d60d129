/*
 * Carries touches to the views and gesture recognizers under them, and keeps the root view
 * controller's view, appearance calls and memory warnings in step with the window. touchDown()
 * picks the view and its recognizers for the whole touch, deliver() passes each phase on,
 * recognizers first, and finishTouch() clears both. One touch is followed at a time, and
 * m_touchView is set exactly while it lasts. tap() and drag() play whole touches through the same
 * path.
 */
#include "platform/uikit/Window.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Control.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/ViewController.h"

#include <algorithm>

namespace ui {

namespace {

// A tap on a control belongs to the control: single-tap recognizers of the
// views around it stay out, as on the platform. Other gestures (a swipe, a
// scroll view's pan) still work over controls.
bool tapBelongsToControl(const View& hit, const GestureRecognizer& recognizer)
{
    if (!dynamic_cast<const TapGestureRecognizer*>(&recognizer))
        return false;
    // The walk ends before the recognizer's own view, so a tap recognizer attached to the control
    // itself still gets the touch. For a label inside a button inside a cell, the cell's tap
    // recognizer is kept out; if the button is disabled, it is not.
    for (const View* v = &hit; v && v != recognizer.view(); v = v->superview())
        if (auto control = dynamic_cast<const Control*>(v); control && control->isEnabled())
            return true;
    return false;
}

// Goes depth first: the controller, then its children, then what it presents. The children and the
// presented screen are read after the controller was told, so what it let go is not visited.
void passMemoryWarning(ViewController& controller)
{
    controller.didReceiveMemoryWarning();
    // A copy: a screen may let children go on a warning.
    const auto children = controller.childViewControllers();
    for (const auto& child : children)
        passMemoryWarning(*child);
    // Every screen of a container names what the whole screen presents;
    // only the one that presented it passes the warning on.
    if (auto presented = controller.presentedViewController();
        presented && presented->presentingViewController() == &controller)
        passMemoryWarning(*presented);
}

}  // namespace

Window::Window(Rect frame)
    : View(frame.isEmpty() ? Screen::main().bounds() : frame)
{
}

Window::~Window() { ns::NotificationCenter::defaultCenter().removeObserver(this); }

// May be called again: the window becomes key each time, but the observer is added and the
// appearance calls are made only once. The window must already be owned by a shared_ptr, or
// shared_from_this() throws.
void Window::makeKeyAndVisible()
{
    auto self = std::static_pointer_cast<Window>(shared_from_this());
    Application::shared().makeKeyWindow(self);
    // Done here and not in the constructor, where shared_from_this() cannot work yet.
    if (!m_observesMemoryWarnings) {
        m_observesMemoryWarnings = true;
        ns::NotificationCenter::defaultCenter().addObserver<Window>(self,
            Application::kDidReceiveMemoryWarningNotification, nullptr, [](Window& window, const ns::Notification&) {
                if (auto root = window.rootViewController())
                    passMemoryWarning(*root);
            });
    }
    if (m_visible)
        return;
    m_visible = true;
    setHidden(false);
    // A controller set before the window was shown has had no appearance calls; it gets them now.
    if (m_rootViewController) {
        m_rootViewController->beginAppearanceTransition(true, false);
        m_rootViewController->endAppearanceTransition();
    }
}

bool Window::isKeyWindow() const
{
    return Application::shared().keyWindow().get() == this;
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    if (controller == m_rootViewController)
        return;
    // Swapped before the old controller is told, so anything it runs while disappearing already
    // finds the new root.
    auto old = std::exchange(m_rootViewController, std::move(controller));
    if (old) {
        if (m_visible) {
            old->beginAppearanceTransition(false, false);
            old->endAppearanceTransition();
        }
        // Asked first, so that a view never needed is not loaded only to be removed.
        if (old->isViewLoaded())
            old->view()->removeFromSuperview();
    }
    if (!m_rootViewController)
        return;
    auto view = m_rootViewController->view();
    view->setFrame(bounds());
    view->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // Placed at the back, so other views added straight to the window stay above it.
    insertSubview(view, 0);
    // In a window not yet shown, makeKeyAndVisible() makes these calls later.
    if (m_visible) {
        m_rootViewController->beginAppearanceTransition(true, false);
        m_rootViewController->endAppearanceTransition();
    }
}

// ---- Touches ----------------------------------------------------------------

void Window::touchDown(Point p)
{
    // A second finger down ends the touch under way as cancelled, so its view and recognizers are
    // not left waiting for an end.
    if (m_touchView)
        touchCancel();
    // Against the views as the last frame drew them: a layout pending since
    // would move what the person aimed at before the finger finds it.
    m_touchView = hitTest(p);
    if (!m_touchView)
        return;
    // The touch holds plain pointers to the window and the view; m_touchView is what keeps the
    // view alive until finishTouch().
    m_touch = Touch { Touch::Phase::Began, p, p, p, ns::Clock::current().monotonic(), this, m_touchView.get() };
    m_touchCancelledInView = false;
    // From the hit view outwards, up to the window, so inner recognizers see each phase before
    // outer ones. The list is fixed here: a recognizer added during the touch takes no part in it.
    for (View* v = m_touchView.get(); v; v = v->superview())
        for (auto& recognizer : v->gestureRecognizers())
            if (recognizer->isEnabled() && !tapBelongsToControl(*m_touchView, *recognizer))
                m_touchRecognizers.push_back(recognizer);
    // The callback stays on the recognizer after the touch and may outlive the window, so it
    // checks the weak pointer before using this.
    std::weak_ptr<View> weakSelf = std::static_pointer_cast<View>(shared_from_this());
    for (auto& recognizer : m_touchRecognizers) {
        recognizer->reset();
        recognizer->m_onRecognized = [this, weakSelf](GestureRecognizer& winner) {
            if (weakSelf.lock())
                recognizerRecognized(winner);
        };
    }
    deliver(Touch::Phase::Began, p);
}

void Window::touchMove(Point p)
{
    if (m_touchView)
        deliver(Touch::Phase::Moved, p);
}

void Window::touchUp(Point p)
{
    if (!m_touchView)
        return;
    deliver(Touch::Phase::Ended, p);
    finishTouch();
}

void Window::touchCancel()
{
    if (!m_touchView)
        return;
    // A cancel brings no point of its own, so the last known one is used.
    deliver(Touch::Phase::Cancelled, m_touch.location);
    finishTouch();
}

void Window::tap(Point p)
{
    touchDown(p);
    touchUp(p);
}

void Window::drag(Point from, Point to, int steps)
{
    // Zero or fewer steps become one, which also avoids dividing by zero. From x = 0 to 100 in 4
    // steps the moves go to 25, 50, 75 and 100, so the finger lifts where the last move left it.
    steps = std::max(1, steps);
    touchDown(from);
    for (int i = 1; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps;
        touchMove({ from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t });
    }
    touchUp(to);
}

// Gives the window point for a point in the view, but only if a touch there would land on the view
// or something inside it. A view in another window, or one covered at that point, gives nothing.
std::optional<Point> Window::pointReaching(const View& view, Point local)
{
    if (view.window() != this)
        return std::nullopt;
    // Unlike touchDown(), brings the layout up to date first, so the point is worked out from
    // current frames.
    layoutIfNeeded();
    Point p = view.convertPointToWindow(local);
    auto hit = hitTest(p);
    for (View* v = hit.get(); v; v = v->superview())
        if (v == &view)
            return p;
    return std::nullopt;
}

// Aims at the middle of the view; false means that no touch was sent.
bool Window::tap(const View& view)
{
    auto p = pointReaching(view, view.bounds().mid());
    if (!p)
        return false;
    tap(*p);
    return true;
}

// Follows what is presented before looking inside containers, since a presented screen covers
// them. With tabs showing a navigation controller that shows a detail screen, it steps through
// both and returns the detail. It gives null only without a root.
std::shared_ptr<ViewController> Window::visibleViewController() const
{
    auto controller = rootViewController();
    while (controller) {
        std::shared_ptr<ViewController> next = controller->presentedViewController();
        // A controller that names itself as presented would keep the loop going for ever.
        if (next == controller)
            next = nullptr;
        if (!next) {
            if (auto navigation = std::dynamic_pointer_cast<NavigationController>(controller))
                next = navigation->topViewController();
            else if (auto tabs = std::dynamic_pointer_cast<TabBarController>(controller))
                next = tabs->selectedViewController();
        }
        if (!next)
            return controller;
        controller = next;
    }
    return nullptr;
}

void Window::deliver(Touch::Phase phase, Point p)
{
    m_touch.phase = phase;
    // The first phase has no earlier point, so both are the same. A move from x = 10 to 14 gives a
    // previous location of 10, read before the location is overwritten.
    m_touch.previousLocation = phase == Touch::Phase::Began ? p : m_touch.location;
    m_touch.location = p;
    m_touch.timestamp = ns::Clock::current().monotonic();

    // Recognizers see the touch first; one that recognizes may cancel the
    // touch in the view before the view would have seen this phase.
    auto recognizers = m_touchRecognizers;
    for (auto& recognizer : recognizers) {
        using State = GestureRecognizer::State;
        // Also skips those that recognizerRecognized() failed earlier in this same loop, so they
        // do not see the phase in which another one won.
        if (recognizer->state() == State::Failed || recognizer->state() == State::Cancelled)
            continue;
        recognizer->m_touch = m_touch;
        switch (phase) {
        case Touch::Phase::Began: recognizer->touchBegan(m_touch); break;
        case Touch::Phase::Moved: recognizer->touchMoved(m_touch); break;
        case Touch::Phase::Ended: recognizer->touchEnded(m_touch); break;
        case Touch::Phase::Cancelled: recognizer->touchCancelled(m_touch); break;
        }
    }
    // The view is told nothing more once it was sent a cancel, or once a recognizer's action has
    // ended the touch.
    if (m_touchCancelledInView || !m_touchView)
        return;
    std::vector<Touch> touches { m_touch };
    // Holds the view while its handler runs, even if that handler ends the touch and m_touchView
    // is reset.
    auto view = m_touchView;
    switch (phase) {
    case Touch::Phase::Began: view->touchesBegan(touches); break;
    case Touch::Phase::Moved: view->touchesMoved(touches); break;
    case Touch::Phase::Ended: view->touchesEnded(touches); break;
    case Touch::Phase::Cancelled: view->touchesCancelled(touches); break;
    }
}

// Called by a recognizer while deliver() is passing it a phase. Only those still undecided are
// failed; one that has already recognized keeps its state. When a pan wins over a pressed button,
// the button gets touchesCancelled and neither the move nor the end that follows.
void Window::recognizerRecognized(GestureRecognizer& winner)
{
    // Only one gesture wins a touch.
    for (auto& recognizer : m_touchRecognizers) {
        if (recognizer.get() == &winner)
            continue;
        if (recognizer->state() == GestureRecognizer::State::Possible)
            recognizer->setState(GestureRecognizer::State::Failed);
    }
    if (winner.cancelsTouchesInView() && !m_touchCancelledInView && m_touchView) {
        // Set before the view is told, so the cancel is sent once and deliver() then leaves the
        // view out.
        m_touchCancelledInView = true;
        // A copy takes the cancelled phase, since deliver() still hands m_touch to the remaining
        // recognizers with the real one.
        Touch cancelled = m_touch;
        cancelled.phase = Touch::Phase::Cancelled;
        m_touchView->touchesCancelled({ cancelled });
    }
}

// Resets the recognizers for the next touch and lets the view go. Moves and ends that come after
// this are ignored until the next touchDown().
void Window::finishTouch()
{
    for (auto& recognizer : m_touchRecognizers)
        recognizer->reset();
    m_touchRecognizers.clear();
    m_touchView.reset();
}

}  // namespace ui
