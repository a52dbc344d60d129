/*
 * Manages a screen's view, its place among parent and child controllers, and the screens presented
 * over it. The view loads on the first call of view(). Owners hold shared pointers downwards
 * (m_children, m_presented), while m_parent and m_presenting are plain back pointers that have to
 * be cleared by hand. Presenting and dismissing act on the root of the containers: they begin the
 * appearance change, then runTransition() ends it at once or after a delay. Appearance and
 * rotation calls go to the controller first and then down through appearanceChildren().
 */
#include "platform/uikit/ViewController.h"

#include "platform/uikit/BarButtonItem.h"

#include "platform/foundation/InFlight.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/LayoutLoader.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PresentationOrientation.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TouchOutsideEndsEditing.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"

#include <algorithm>

namespace ui {

ViewController::ViewController(std::string layoutName)
    : m_layoutName(std::move(layoutName))
{
}

ViewController::~ViewController()
{
    // The view may outlive its controller in a superview's list, so its back pointer is cleared,
    // unless another controller has taken the view since.
    if (m_view && m_view->m_viewController == this)
        m_view->m_viewController = nullptr;
    // Children on their way out still point here too; one that has already moved to another parent
    // keeps that parent.
    for (auto* list : { &m_children, &m_leavingChildren })
        for (auto& child : *list)
            if (child->m_parent == this)
                child->m_parent = nullptr;
    if (m_presented)
        m_presented->m_presenting = nullptr;
}

std::shared_ptr<ViewController> ViewController::sharedSelf()
{
    // Null when no shared_ptr owns the controller, as during its destruction.
    return std::static_pointer_cast<ViewController>(weak_from_this().lock());
}

// ---- The view ---------------------------------------------------------------

std::shared_ptr<View> ViewController::view()
{
    // An override of loadView() may leave the view unset, hence the plain fallback. loadView()
    // must not call view() before it has set one, or it enters itself again; viewDidLoad() may, as
    // m_view is set by then.
    if (!m_view) {
        loadView();
        if (!m_view)
            setView(std::make_shared<View>(Screen::main().bounds()));
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    if (m_view && m_view->m_viewController == this)
        m_view->m_viewController = nullptr;
    m_view = std::move(view);
    if (m_view)
        m_view->m_viewController = this;
}

void ViewController::loadView()
{
    if (m_layoutName.empty()) {
        setView(std::make_shared<View>(Screen::main().bounds()));
        return;
    }
    ns::Error error;
    // A layout that fails to load is logged and replaced by an empty view of the screen's size, so
    // the controller still gets a view.
    auto root = LayoutLoader::load(m_layoutName, &m_bindings, &error);
    if (!root) {
        ns::log("ViewController: " + error.localizedDescription());
        root = std::make_shared<View>(Screen::main().bounds());
    }
    setView(std::move(root));
}

void ViewController::setTitle(std::string title)
{
    m_tabBarItem.title = title;
    // The move comes after the tab item's copy; the other way round the tab would get a moved-from
    // string.
    m_title = std::move(title);
    if (auto navigation = navigationController())
        navigation->updateNavigationBar();
    if (auto tabs = tabBarController())
        tabs->updateTabBar();
}

void ViewController::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item)
{
    m_leftBarButtonItem = std::move(item);
    if (auto navigation = navigationController())
        navigation->updateNavigationBar();
}

void ViewController::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item)
{
    m_rightBarButtonItem = std::move(item);
    if (auto navigation = navigationController())
        navigation->updateNavigationBar();
}

// ---- Containment ------------------------------------------------------------

void ViewController::addChildViewController(std::shared_ptr<ViewController> child)
{
    if (!child || child.get() == this)
        return;
    if (std::any_of(m_children.begin(), m_children.end(), [&](const auto& c) { return c == child; }))
        return;
    // A child still in m_leavingChildren has this parent already: it only rejoins m_children,
    // without a will-move call, and releaseChild() then leaves it in place. A child of another
    // parent is fully removed there first, so it hears of losing the old parent before it hears of
    // the new one.
    if (child->m_parent != this) {
        child->removeFromParentViewController();
        child->willMoveToParentViewController(this);
        child->m_parent = this;
    }
    m_children.push_back(std::move(child));
}

void ViewController::removeFromParentViewController()
{
    if (!m_parent)
        return;
    auto keepAlive = m_parent->detachChild(*this);
    m_parent->releaseChild(*this);
}

// First half of a removal: the child leaves m_children, but stays owned and keeps its m_parent
// until releaseChild(), so it can still find the containers above it.
std::shared_ptr<ViewController> ViewController::detachChild(const ViewController& child)
{
    auto it = std::find_if(m_children.begin(), m_children.end(), [&](const auto& c) { return c.get() == &child; });
    if (it == m_children.end())
        return nullptr;
    auto detached = std::move(*it);
    m_children.erase(it);
    m_leavingChildren.push_back(detached);
    return detached;
}

void ViewController::releaseChild(ViewController& child)
{
    // The list below may hold the last reference, and the child is used after the erase.
    auto keepAlive = child.sharedSelf();
    std::erase_if(m_leavingChildren, [&](const auto& c) { return c.get() == &child; });
    if (child.m_parent != this)
        return;
    // Pushed again meanwhile: it stays.
    if (std::any_of(m_children.begin(), m_children.end(), [&](const auto& c) { return c.get() == &child; }))
        return;
    // Cleared before the call, so the child sees no parent in it. A repeated release then stops at
    // the m_parent test above.
    child.m_parent = nullptr;
    child.didMoveToParentViewController(nullptr);
}

NavigationController* ViewController::navigationController() const
{
    // Starts at the parent, so a navigation controller does not find itself; the nearest one above
    // wins.
    for (ViewController* p = m_parent; p; p = p->m_parent)
        if (auto navigation = dynamic_cast<NavigationController*>(p))
            return navigation;
    return nullptr;
}

TabBarController* ViewController::tabBarController() const
{
    for (ViewController* p = m_parent; p; p = p->m_parent)
        if (auto tabs = dynamic_cast<TabBarController*>(p))
            return tabs;
    return nullptr;
}

// Follows m_parent alone, not m_presenting: a presented screen with no parent is a root of its own
// and can present in turn.
const ViewController* ViewController::rootController() const
{
    const ViewController* root = this;
    while (root->m_parent)
        root = root->m_parent;
    return root;
}

// ---- Modal presentation -----------------------------------------------------

void ViewController::runTransition(bool animated, std::function<void()> finish)
{
    // Without animation `finish` has run by the time this returns; with it, `finish` runs later
    // from the run loop, so the closure must own what it uses.
    if (animated)
        ns::performAfterDelay(
            kTransitionDuration, [finish = std::move(finish), inFlight = ns::InFlight::onRealClock()] { finish(); });
    else
        finish();
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const
{
    return rootController()->m_presented;
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
    std::function<void()> completion)
{
    // The whole screen presents: the root of this controller's containers.
    auto presenter = const_cast<ViewController*>(rootController())->sharedSelf();
    if (!controller || !presenter)
        return;
    // One screen at a time per root, and a controller can't be presented twice at once. A refused
    // call does not run the completion.
    if (presenter->m_presented || controller->m_presenting) {
        ns::log("ViewController: cannot present a screen while another is presented");
        return;
    }
    presenter->m_presented = controller;
    controller->m_presenting = presenter.get();
    // Asks isViewLoaded() so as not to load the presenter's view here. Without a window the new
    // screen's view is loaded but put nowhere.
    Window* window = presenter->isViewLoaded() ? presenter->m_view->window() : nullptr;
    // The window turns first, so that the screen loads in its orientation.
    auto* oriented = dynamic_cast<PresentationOrientation*>(controller.get());
    if (window && oriented
        && oriented->preferredInterfaceOrientationForPresentation() != Application::shared().statusBarOrientation()) {
        // Remembered only when the window really turns, so a dismissal turns back just what this
        // call turned.
        oriented->m_turnedFrom = Application::shared().statusBarOrientation();
        turnWindow(*window, oriented->preferredInterfaceOrientationForPresentation());
    }
    auto view = controller->view();
    if (window) {
        View* holder = window;
        // On a pad a form sheet sits centred on a dimming cover that fills the window. A sheet 400
        // wide in a window 1000 wide would start at 500 - 200 = 300. Only its margins flex, so it
        // keeps its size when the window changes.
        if (controller->m_modalPresentationStyle == ModalPresentationStyle::FormSheet
            && Device::current().userInterfaceIdiom() == Device::Idiom::Pad) {
            auto cover = std::make_shared<View>(window->bounds());
            cover->setBackgroundColor(Color(0, 0, 0, 0.4));
            cover->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
            const Rect box = window->bounds();
            auto sheet = std::make_shared<View>(Rect { box.midX() - kFormSheetSize.width / 2,
                box.midY() - kFormSheetSize.height / 2, kFormSheetSize.width, kFormSheetSize.height });
            sheet->setAutoresizingMask(View::FlexibleLeftMargin | View::FlexibleRightMargin | View::FlexibleTopMargin
                | View::FlexibleBottomMargin);
            // Rounded, and nothing shows past its edges.
            sheet->layer().cornerRadius = 6;
            sheet->setClipsToBounds(true);
            cover->addSubview(sheet);
            window->addSubview(cover);
            // Kept for the dismissal: removing the screen's own view would leave the cover and
            // sheet in the window.
            controller->m_formSheetCover = cover;
            holder = sheet.get();
        }
        view->setFrame(holder->bounds());
        view->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
        holder->addSubview(view);
    }
    // Appearance calls are made only if the presenter has fully appeared; one presenting from its
    // viewWillAppear() is still Appearing, and neither screen gets them. The closure takes this
    // answer along, so that the end calls match the begin calls.
    bool visible = presenter->m_appearance == Appearance::Appeared;
    if (visible) {
        presenter->beginAppearanceTransition(false, animated);
        controller->beginAppearanceTransition(true, animated);
    }
    runTransition(animated, [presenter, controller, visible, completion = std::move(completion)] {
        if (visible) {
            controller->endAppearanceTransition();
            presenter->endAppearanceTransition();
        }
        if (completion)
            completion();
    });
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    // Either side may ask. If A presents B and B presents C, a call on C finds nothing presented
    // there and steps back to B, removing C; a call on B also removes C; a call on A removes B,
    // after C.
    auto presenter = const_cast<ViewController*>(rootController())->sharedSelf();
    if (presenter && !presenter->m_presented && presenter->m_presenting)
        presenter = presenter->m_presenting->sharedSelf();
    if (!presenter || !presenter->m_presented) {
        if (completion)
            completion();
        return;
    }
    auto presented = presenter->m_presented;
    // Screens presented on top of it go first.
    if (presented->m_presented)
        presented->dismissViewController(false);
    auto* oriented = dynamic_cast<PresentationOrientation*>(presented.get());
    // Emptied as it is read, so a second dismissal does not turn the window again.
    if (auto turnedFrom = oriented ? std::exchange(oriented->m_turnedFrom, std::nullopt) : std::nullopt) {
        if (Window* window = presenter->isViewLoaded() ? presenter->m_view->window() : nullptr)
            turnWindow(*window, *turnedFrom);
    }
    // Read after the nested dismissal, which is not animated and so has finished: a screen that
    // was covered by another is back to Appeared by now and gets its disappearance calls.
    bool visible = presented->m_appearance == Appearance::Appeared;
    if (visible) {
        presented->beginAppearanceTransition(false, animated);
        presenter->beginAppearanceTransition(true, animated);
    }
    runTransition(animated, [presenter, presented, visible, completion = std::move(completion)] {
        if (presented->isViewLoaded())
            presented->view()->removeFromSuperview();
        if (auto cover = std::exchange(presented->m_formSheetCover, nullptr))
            cover->removeFromSuperview();
        // m_presented stays set until this point, so the presenter refuses another screen while
        // this one is leaving. Both links are cleared before the did-appear calls and the
        // completion, which may therefore present again at once.
        if (presenter->m_presented == presented)
            presenter->m_presented.reset();
        presented->m_presenting = nullptr;
        if (visible) {
            presenter->endAppearanceTransition();
            presented->endAppearanceTransition();
        }
        if (completion)
            completion();
    });
}

// ---- Appearance -------------------------------------------------------------

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    if (appearing) {
        // A repeated call in the same direction does nothing, but a reversal midway is taken:
        // Appearing goes to Disappearing, and the end call then gives viewDidDisappear() with no
        // viewDidAppear() before it.
        if (m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing)
            return;
        m_appearance = Appearance::Appearing;
        // Loads the view if needed, so viewDidLoad() comes before viewWillAppear().
        view();
        m_animatedTransition = animated;
        viewWillAppear(animated);
    } else {
        if (m_appearance == Appearance::Disappeared || m_appearance == Appearance::Disappearing)
            return;
        m_appearance = Appearance::Disappearing;
        m_animatedTransition = animated;
        // Keys go to what the person sees: a screen on its way out (covered,
        // or still there while it slides away) takes none.
        if (m_view)
            m_view->endEditing(true);
        viewWillDisappear(animated);
    }
    // Each child goes by its own state, so one that is already there is not told twice.
    for (auto& child : appearanceChildren())
        child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition()
{
    if (m_appearance == Appearance::Appearing) {
        // The state is set before the call, so a viewDidAppear() that presents a screen counts as
        // visible in presentViewController().
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_animatedTransition);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_animatedTransition);
    } else {
        // Nothing was begun here, as for a child that came in after the begin call; its children
        // are not asked either.
        return;
    }
    for (auto& child : appearanceChildren())
        child->endAppearanceTransition();
}

// ---- Rotation ---------------------------------------------------------------

bool ViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const
{
    // Portrait alone unless a subclass answers otherwise.
    return orientation == InterfaceOrientation::Portrait;
}

// The three rotation steps keep no state of their own: the caller has to run begin, animate and
// end in that order.
void ViewController::beginRotation(InterfaceOrientation orientation, double duration)
{
    willRotateToInterfaceOrientation(orientation, duration);
    for (auto& child : appearanceChildren())
        child->beginRotation(orientation, duration);
}

void ViewController::animateRotation(InterfaceOrientation orientation, double duration)
{
    willAnimateRotationToInterfaceOrientation(orientation, duration);
    for (auto& child : appearanceChildren())
        child->animateRotation(orientation, duration);
}

void ViewController::endRotation(InterfaceOrientation fromOrientation)
{
    didRotateFromInterfaceOrientation(fromOrientation);
    for (auto& child : appearanceChildren())
        child->endRotation(fromOrientation);
}

ViewController& ViewController::shownTopViewController()
{
    auto shown = appearanceChildren();
    // Goes down while exactly one child is shown: tabs showing a navigation controller showing one
    // screen give that screen. With none or several shown, the controller itself is the answer.
    return shown.size() == 1 ? shown.front()->shownTopViewController() : *this;
}

void ViewController::touchesBegan(const std::vector<Touch>& touches)
{
    // Only controllers that also derive from TouchOutsideEndsEditing end editing on a touch; the
    // touch is passed on either way.
    if (m_view && dynamic_cast<TouchOutsideEndsEditing*>(this))
        m_view->endEditing(true);
    Responder::touchesBegan(touches);
}

Responder* ViewController::nextResponder() const
{
    // Events climb through the views around this one while it has a superview; otherwise they go
    // straight to the parent controller, which is null at the root.
    if (m_view && m_view->superview())
        return m_view->superview();
    return m_parent;
}

}  // namespace ui
