/*
 * Holds a root screen above up to two menu screens and moves the root's frame sideways to uncover
 * them. Drags, menu buttons and direct calls all end in showLeftController, showRightController or
 * showRootController, which set the resting offset, the showing flags and the tap recognizer. A
 * drag moves the root directly and then settles through those same methods once a timed slide has
 * passed. Callbacks hold the container weakly and do nothing to it once it is gone. The view
 * hookup waits for viewDidLoad, so a root set earlier is only stored and given its menu buttons.
 */
#include "ui/SideMenuController.h"

#include "platform/foundation/Log.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PanGestureRecognizer.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/ImageView.h"
#include "ui/ViewConvenience.h"

#include <cmath>

namespace ui {

// Only stores the root; its view and pan recognizer are attached when viewDidLoad passes it back
// through setRootViewController.
SideMenuController::SideMenuController(std::shared_ptr<ViewController> root)
    : m_barButtonItemFactory(
          [](Image image, BarButtonItem::Style style, const void* target, std::function<void()> action) {
              return std::make_shared<BarButtonItem>(std::move(image), style, target, std::move(action));
          })
    , m_root(std::move(root))
{
}

SideMenuController::~SideMenuController() = default;

std::vector<std::shared_ptr<ViewController>> SideMenuController::appearanceChildren() const
{
    // The menus hear of their appearance when they are uncovered.
    if (m_root)
        return { m_root };
    return {};
}

// The part of the container that the root still covers when a menu is open. A container 320 wide
// gives 320 - 220 = 100.
double SideMenuController::overlayWidth()
{
    return view()->bounds().width() - kUncoveredWidth;
}

// ---- Configuration ----------------------------------------------------------------

void SideMenuController::setRootViewController(std::shared_ptr<ViewController> root)
{
    auto previous = m_root;
    // Passing the current root again, as viewDidLoad does, skips the detaching and only repeats
    // the hookup below.
    if (previous && previous != root) {
        if (previous->isViewLoaded())
            previous->view()->removeFromSuperview();
        previous->removeFromParentViewController();
    }
    m_root = std::move(root);
    resetNavButtons();
    // Before the view is loaded there is nothing to attach to; viewDidLoad runs this method again
    // for the stored root.
    if (!m_root || !isViewLoaded())
        return;
    addChildViewController(m_root);
    auto rootView = m_root->view();
    rootView->setFrame(view()->bounds());
    // The root goes on top of the other subviews, while insertMenuView puts menus at index 0, so a
    // menu is always uncovered from beneath.
    view()->addSubview(rootView);

    std::weak_ptr<SideMenuController> weak = std::static_pointer_cast<SideMenuController>(sharedSelf());
    // The pan recognizer sits on the root's view and not on the container's, so each hookup takes
    // the old one off its view and makes a new one for the current root.
    if (m_pan && m_pan->view())
        m_pan->view()->removeGestureRecognizer(*m_pan);
    m_pan = PanGestureRecognizer::make([weak](GestureRecognizer&) {
        if (auto self = weak.lock())
            self->handlePan();
    });
    m_pan->shouldBegin = [weak](GestureRecognizer&) {
        auto self = weak.lock();
        return self && self->panShouldBegin();
    };
    rootView->addGestureRecognizer(m_pan);
}

void SideMenuController::setLeftViewController(std::shared_ptr<ViewController> left)
{
    m_left = std::move(left);
    resetNavButtons();
}

void SideMenuController::setRightViewController(std::shared_ptr<ViewController> right)
{
    m_right = std::move(right);
    resetNavButtons();
}

// Returns a borrowed pointer, owned by the root's hierarchy. For a navigation root it is the
// bottom screen of the stack: with a list and a detail screen pushed, the list carries the
// buttons. Null when there is no root, the stack is empty or no tab is selected.
ViewController* SideMenuController::menuButtonHost() const
{
    if (auto navigation = std::dynamic_pointer_cast<NavigationController>(m_root)) {
        const auto& stack = navigation->childViewControllers();
        return stack.empty() ? nullptr : stack.front().get();
    }
    if (auto tabs = std::dynamic_pointer_cast<TabBarController>(m_root))
        return tabs->selectedViewController().get();
    return m_root.get();
}

// A menu button on each side that has a menu; a button of ours goes when
// its menu does, another's stays.
void SideMenuController::resetNavButtons()
{
    ViewController* host = menuButtonHost();
    if (!host)
        return;
    std::weak_ptr<SideMenuController> weak = std::static_pointer_cast<SideMenuController>(sharedSelf());
    auto menuButton = [&](void (SideMenuController::*show)()) {
        // The container's address goes in as the button's target and is what later identifies the
        // button as its own. A custom factory has to pass it on, or the button will not be removed
        // together with its menu.
        return m_barButtonItemFactory(
            Image::named(kMenuButtonImage), BarButtonItem::Style::Bordered, this, [weak, show] {
                if (auto self = weak.lock())
                    (self.get()->*show)();
            });
    };
    if (m_left)
        host->setLeftBarButtonItem(menuButton(&SideMenuController::showLeft));
    else if (host->leftBarButtonItem() && host->leftBarButtonItem()->target() == this)
        host->setLeftBarButtonItem(nullptr);
    if (m_right)
        host->setRightBarButtonItem(menuButton(&SideMenuController::showRight));
    else if (host->rightBarButtonItem() && host->rightBarButtonItem()->target() == this)
        host->setRightBarButtonItem(nullptr);
}

// ---- Life cycle -------------------------------------------------------------------

void SideMenuController::viewDidLoad()
{
    // Attaches a root that was given before the view existed.
    setRootViewController(m_root);
    // The tap recognizer belongs to the container's view and outlives changes of root, so it is
    // made only once.
    if (m_tap)
        return;
    std::weak_ptr<SideMenuController> weak = std::static_pointer_cast<SideMenuController>(sharedSelf());
    m_tap = TapGestureRecognizer::make([weak](GestureRecognizer&) {
        if (auto self = weak.lock())
            self->handleTap();
    });
    m_tap->shouldBegin = [weak](GestureRecognizer&) {
        auto self = weak.lock();
        return self && self->tapShouldBegin();
    };
    // It sits on the container because the root's view has user interaction switched off while a
    // menu is open. It starts disabled and is switched on when a menu has finished opening.
    view()->addGestureRecognizer(m_tap);
    m_tap->setEnabled(false);
}

void SideMenuController::viewWillAppear(bool)
{
    ns::log(" SideMenuController viewWillAppear ");
}

// ---- Rotation: the view kit turns the root after the container -----------------

bool SideMenuController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const
{
    return m_root && m_root->shouldAutorotateToInterfaceOrientation(orientation);
}

void SideMenuController::willRotateToInterfaceOrientation(InterfaceOrientation, double)
{
    if (!m_root)
        return;
    // The root keeps its offset from the side of the open menu.
    unsigned mask = View::FlexibleWidth | View::FlexibleHeight;
    // With the right menu open the root is shifted left, so its left offset and width stay fixed
    // and the right margin absorbs the change; the left menu is the mirror case.
    if (m_showingRightView)
        mask = View::FlexibleRightMargin;
    else if (m_showingLeftView)
        mask = View::FlexibleLeftMargin;
    m_root->view()->setAutoresizingMask(mask);
}

void SideMenuController::didRotateFromInterfaceOrientation(InterfaceOrientation)
{
    if (!m_root)
        return;
    // Sets the resting frame afresh from the new bounds. The offset is 220 whatever the width, so
    // a root in a container turned to 480 wide still lands at x = 220 with the left menu open.
    Rect frame = view()->bounds();
    if (m_showingLeftView)
        frame.origin.x = kUncoveredWidth;
    else if (m_showingRightView)
        frame.origin.x = -kUncoveredWidth;
    auto rootView = m_root->view();
    rootView->setFrame(frame);
    // Replaces the temporary mask from willRotateToInterfaceOrientation with the container's own.
    rootView->setAutoresizingMask(view()->autoresizingMask());
    showShadow(m_shadowShown);
}

// ---- Gestures ---------------------------------------------------------------------

bool SideMenuController::panShouldBegin()
{
    Point velocity = m_pan->velocityInView(view().get());
    Point translation = m_pan->translationInView(view().get());
    if (velocity.x >= kMaxPanStartSpeed)
        return false;
    // A purely horizontal drag is accepted here, which also keeps the ratio below from dividing by
    // zero.
    if (translation.y == 0)
        return translation.x != 0;
    // The drag must be more horizontal than vertical, leaving the rest to scrolling content: a
    // move of (30, 20) gives 1.5 and begins, (20, 20) gives 1 and does not.
    return std::abs(translation.x) / std::abs(translation.y) > 1;
}

// Limits the closing tap to the visible part of the root. With the left menu open in a container
// 320 wide, a touch at x = 250 lies in the root's frame, which starts at 220, while one at x = 100
// is left to the menu.
bool SideMenuController::tapShouldBegin()
{
    if (!m_root || !(m_showingLeftView || m_showingRightView))
        return false;
    Point p = m_tap->locationInView(view().get());
    return m_root->view()->frame().contains(p);
}

void SideMenuController::handleTap()
{
    m_tap->setEnabled(false);
    showRootController(true);
}

void SideMenuController::handlePan()
{
    if (!m_root)
        return;
    using State = GestureRecognizer::State;
    auto rootView = m_root->view();
    Point velocity = m_pan->velocityInView(view().get());
    switch (m_pan->state()) {
    case State::Began:
        showShadow(true);
        m_panOriginX = view()->frame().origin.x;
        // A zero previous velocity makes the first dot product in Changed zero, so the direction
        // chosen here is not flipped by the first move.
        m_panVelocity = {};
        m_panDirection = velocity.x > 0 ? Right : Left;
        break;
    case State::Changed: {
        // A negative dot product means the finger has turned back: (300, 0) followed by (-200, 0)
        // gives -60000, and the direction flips. settlePan relies on this to tell opening from
        // closing.
        if (velocity.x * m_panVelocity.x + velocity.y * m_panVelocity.y < 0)
            m_panDirection = m_panDirection == Right ? Left : Right;
        m_panVelocity = velocity;
        Rect target = rootView->frame();
        target.origin.x = m_panOriginX + m_pan->translationInView(view().get()).x;
        // The root has moved right of its closed place while the left menu is not yet in. A right
        // menu left over from the same drag goes first, so the two are not shown together. Without
        // a left menu the root is held at 0 and cannot be dragged further this way.
        if (target.origin.x > 0 && !m_showingLeftView) {
            if (m_showingRightView) {
                m_showingRightView = false;
                removeMenuView(m_right);
            }
            if (m_left) {
                m_showingLeftView = true;
                insertMenuView(*m_left, false);
            } else {
                target.origin.x = 0;
            }
        } else if (target.origin.x < 0 && !m_showingRightView) {
            if (m_showingLeftView) {
                m_showingLeftView = false;
                removeMenuView(m_left);
            }
            if (m_right) {
                m_showingRightView = true;
                insertMenuView(*m_right, true);
            } else {
                target.origin.x = 0;
            }
        }
        rootView->setFrame(target);
        break;
    }
    case State::Ended:
    case State::Cancelled:
        settlePan(velocity);
        break;
    default:
        break;
    }
}

void SideMenuController::settlePan(Point velocity)
{
    // Touches stay off for the whole slide, so no new drag can start before the completion has set
    // the final state.
    view()->setUserInteractionEnabled(false);
    enum { Root, LeftOpen, RightOpen } rest = Root;
    // A menu stays open only if the last direction of the drag was the one that opens it. A drag
    // that uncovered the left menu and then turned back to the left therefore closes.
    if (m_panDirection == Right && m_showingLeftView)
        rest = LeftOpen;
    else if (m_panDirection == Left && m_showingRightView)
        rest = RightOpen;

    Rect rootFrame = m_root->view()->frame();
    double speed = std::abs(velocity.x);
    // Above 800 points per second the drag counts as a fling: it uses its own speed for the
    // duration and adds an overshoot.
    bool bounce = speed > kFlingSpeed;
    double origin = rootFrame.origin.x;
    double width = rootFrame.width();
    // The distance between closed and open. It comes to 220 while the root is as wide as the
    // container.
    double span = width - overlayWidth();
    double overlay = overlayWidth();
    // A fling at 1000 takes 220 / 1000 = 0.22 seconds before the tail is added. A slower release
    // scales the normal 0.3 seconds: at x = 110 it gives (220 - 110) / 220 * 0.3 = 0.15.
    double duration = bounce ? span / speed : ((span - origin) / span) * kSlideDuration;
    // A root released beyond the open position, such as x = 250, gives a negative result, and a
    // zero span would not give a finite one; both use the normal slide time.
    if (!std::isfinite(duration) || duration < 0)
        duration = kSlideDuration;

    SettleAnimation animation;
    animation.keyTimes.push_back(0);
    animation.centreX.push_back(rootFrame.mid().x);
    if (bounce) {
        duration += kBounceTail;
        // The last 0.3 seconds are for returning from the overshoot. For the 0.22 second fling the
        // total is 0.52, so the peak falls at 1 - 0.3 / 0.52, about 0.42.
        animation.keyTimes.push_back(1 - kBounceTail / duration);
        // These are centres, not left edges, each 10 points past the resting place. At a width of
        // 320 the left-open peak is 160 + 220 + 10 = 390 and the right-open one is -(160 - 90) =
        // -70. A closing root overshoots the way the drag was going.
        double x = rest == LeftOpen ? width / 2 + span + kBounce
            : rest == RightOpen     ? -(width / 2 - (overlay - kBounce))
            : m_panDirection == Right ? width / 2 + kBounce
                                      : width / 2 - kBounce;
        animation.centreX.push_back(x);
    }
    animation.keyTimes.push_back(1);
    // At a width of 320 the resting centres are 380 for left open, -60 for right open and 160 for
    // closed, which match left edges of 220, -220 and 0.
    animation.centreX.push_back(rest == LeftOpen ? width / 2 + span
            : rest == RightOpen                  ? -(width / 2 - overlay)
                                                 : width / 2);
    animation.duration = duration;
    m_settleAnimation = animation;

    std::weak_ptr<SideMenuController> weak = std::static_pointer_cast<SideMenuController>(sharedSelf());
    // The animation block is empty, so this acts as a timer for the slide. On completion the
    // unanimated show call puts the root in place and sets flags, delegate and tap as a button
    // press would; only then are the keyframes dropped and touches let back in.
    View::animate(duration, {}, [weak, rest](bool) {
        auto self = weak.lock();
        if (!self)
            return;
        if (rest == LeftOpen)
            self->showLeftController(false);
        else if (rest == RightOpen)
            self->showRightController(false);
        else
            self->showRootController(false);
        self->m_settleAnimation.reset();
        self->view()->setUserInteractionEnabled(true);
    });
}

// ---- Showing ----------------------------------------------------------------------

void SideMenuController::showShadow(bool show)
{
    if (!m_root)
        return;
    // The view kit draws no layer shadows; the rounded edge goes with it.
    m_shadowShown = show;
    if (show)
        m_root->view()->layer().cornerRadius = 4;
}

// Gives the menu its fixed width of 320 against its own side: in a container 480 wide the right
// menu starts at 480 - 320 = 160. A menu uncovered by a drag passes through here a second time
// when the drag settles.
void SideMenuController::insertMenuView(ViewController& menu, bool right)
{
    Rect bounds = view()->bounds();
    Rect frame { bounds.origin.x + (right ? bounds.width() - kMenuWidth : 0), bounds.origin.y, kMenuWidth,
        bounds.height() };
    auto menuView = menu.view();
    menuView->setFrame(frame);
    view()->insertSubview(menuView, 0);
}

// Does nothing for a missing menu or one that is not in a view, so callers can pass either side
// without checking. Whether the view is loaded is asked first, so that closing does not load a
// menu's view just to remove it.
void SideMenuController::removeMenuView(const std::shared_ptr<ViewController>& menu)
{
    if (menu && menu->isViewLoaded() && menu->view()->superview())
        menu->view()->removeFromSuperview();
}

// Moves only the root's x. Needs a root and a non-empty completion, since neither is checked here.
void SideMenuController::slideRoot(double x, bool animated, std::function<void()> completion)
{
    auto rootView = m_root->view();
    Rect target = rootView->frame();
    target.origin.x = x;
    // The switch is shared by all views, so the earlier value is put back right after the call. An
    // unanimated move takes the same path, and its completion still does the final work.
    bool wereEnabled = View::areAnimationsEnabled();
    if (!animated)
        View::setAnimationsEnabled(false);
    View::animate(kSlideDuration, [rootView, target] { rootView->setFrame(target); },
        [completion = std::move(completion)](bool) { completion(); });
    View::setAnimationsEnabled(wereEnabled);
}

void SideMenuController::showLeftController(bool animated)
{
    if (!m_left || !m_root)
        return;
    // Only one menu may be in at a time, so the right one goes before the left one is announced to
    // the delegate and inserted.
    if (m_right && m_right->isViewLoaded() && m_right->view()->superview()) {
        m_right->view()->removeFromSuperview();
        m_showingRightView = false;
    }
    if (auto d = delegate())
        d->menuControllerWillShowViewController(*this, *m_left);
    m_showingLeftView = true;
    showShadow(true);
    insertMenuView(*m_left, false);
    m_left->viewWillAppear(animated);

    // The menu's right edge less the part that stays covered: 320 - (320 - 220) = 220.
    double x = ViewConvenience::frameRight(*m_left->view()) - (kMenuWidth - kUncoveredWidth);
    // The root ignores touches while a menu is open, so a tap on its visible part closes the menu
    // instead of pressing something in it. showRootController turns them on again.
    m_root->view()->setUserInteractionEnabled(false);
    std::weak_ptr<SideMenuController> weak = std::static_pointer_cast<SideMenuController>(sharedSelf());
    slideRoot(x, animated, [weak] {
        if (auto self = weak.lock())
            self->m_tap->setEnabled(true);
    });
}

void SideMenuController::showRightController(bool animated)
{
    if (!m_right || !m_root)
        return;
    if (m_left && m_left->isViewLoaded() && m_left->view()->superview()) {
        m_left->view()->removeFromSuperview();
        m_showingLeftView = false;
    }
    if (auto d = delegate())
        d->menuControllerWillShowViewController(*this, *m_right);
    m_showingRightView = true;
    showShadow(true);
    insertMenuView(*m_right, true);

    // In a container 320 wide this is -(320 - 100) = -220, the mirror of the left position.
    double x = -(m_root->view()->frame().width() - overlayWidth());
    m_root->view()->setUserInteractionEnabled(false);
    std::weak_ptr<SideMenuController> weak = std::static_pointer_cast<SideMenuController>(sharedSelf());
    slideRoot(x, animated, [weak] {
        if (auto self = weak.lock())
            self->m_tap->setEnabled(true);
    });
}

void SideMenuController::showRootController(bool animated)
{
    // The recognizer is made in viewDidLoad and can still be null when this is called earlier.
    if (m_tap)
        m_tap->setEnabled(false);
    if (!m_root)
        return;
    m_root->view()->setUserInteractionEnabled(true);
    std::weak_ptr<SideMenuController> weak = std::static_pointer_cast<SideMenuController>(sharedSelf());
    // The menus leave only after the root has slid back over them; removing them sooner would show
    // an empty container during the slide. The showing flags therefore stay set until the slide
    // ends.
    slideRoot(0, animated, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->removeMenuView(self->m_left);
        self->removeMenuView(self->m_right);
        self->m_showingLeftView = false;
        self->m_showingRightView = false;
        self->showShadow(false);
    });
}

void SideMenuController::showLeft()
{
    showLeftController(true);
}

void SideMenuController::showRight()
{
    showRightController(true);
}

void SideMenuController::setRootController(std::shared_ptr<ViewController> root, bool animated)
{
    if (!root) {
        setRootViewController(nullptr);
        return;
    }
    // Without an open left menu, or without an old root to slide away, the new root is put in at
    // once and brought to the closed position.
    if (!m_showingLeftView || !m_root) {
        setRootViewController(std::move(root));
        showRootController(animated);
        return;
    }
    // The old root slides out to the right, then the new one slides in from
    // there; touches wait for the slide.
    auto oldView = m_root->view();
    Rect target = oldView->frame();
    target.origin.x = oldView->bounds().width();
    view()->setUserInteractionEnabled(false);
    std::weak_ptr<SideMenuController> weak = std::static_pointer_cast<SideMenuController>(sharedSelf());
    View::animate(0.1, [oldView, target] { oldView->setFrame(target); },
        [weak, root, target, animated](bool) {
            auto self = weak.lock();
            if (!self)
                return;
            self->view()->setUserInteractionEnabled(true);
            // The order matters here: setRootViewController gives the new root the full bounds, so
            // it is moved off to the right afterwards, and showRootController then slides it to 0
            // and clears the left menu away.
            self->setRootViewController(root);
            root->view()->setFrame(target);
            self->showRootController(animated);
        });
}

// Returns a borrowed pointer, or null when neither the root nor its selected tab is a navigation
// controller.
NavigationController* SideMenuController::rootNavigationController() const
{
    if (auto navigation = std::dynamic_pointer_cast<NavigationController>(m_root))
        return navigation.get();
    if (auto tabs = std::dynamic_pointer_cast<TabBarController>(m_root))
        return dynamic_cast<NavigationController*>(tabs->selectedViewController().get());
    return nullptr;
}

void SideMenuController::pushViewController(std::shared_ptr<ViewController> controller, bool animated)
{
    NavigationController* navigation = rootNavigationController();
    if (!navigation) {
        ns::log("root controller is not a navigation controller.");
        return;
    }
    // Only an open right menu needs the covered switch; otherwise this is a plain push with the
    // caller's choice of animation.
    if (!m_showingRightView) {
        navigation->pushViewController(std::move(controller), animated);
        return;
    }
    // A picture of the container covers the switch while it slides away.
    auto snapshot = std::make_shared<ImageView>(view()->bounds());
    snapshot->setImage(ViewConvenience::snapshot(*view(), view()->bounds()));
    view()->addSubview(snapshot);
    // Pushed without animation because the snapshot already hides the root, which then waits one
    // full width to the right.
    navigation->pushViewController(std::move(controller), false);
    ViewConvenience::setFrameX(*m_root->view(), m_root->view()->frame().width());
    std::weak_ptr<SideMenuController> weak = std::static_pointer_cast<SideMenuController>(sharedSelf());
    // After a quarter of a second the root is put back at 0 and the menu removed, and only then
    // does the snapshot go, so the rearranging stays hidden. The callback keeps the snapshot alive
    // and removes it even if the container has gone.
    View::animate(0.25, {}, [weak, snapshot](bool) {
        if (auto self = weak.lock())
            self->showRootController(false);
        snapshot->removeFromSuperview();
    });
}

// Does nothing when the container is not inside a navigation controller.
void SideMenuController::navPushViewController(std::shared_ptr<ViewController> controller)
{
    if (auto navigation = navigationController())
        navigation->pushViewController(std::move(controller), true);
}

}  // namespace ui
