/*
 * Keeps the stack as the inherited list of child view controllers, whose last entry is the screen
 * on show. Push, pop and setViewControllers first change that list and then hand over to
 * transition, which installs the new top, refreshes the bar, sends the appearance callbacks and
 * drops the old view when runTransition calls back. Screens taken off the stack are detached at
 * once but released only at that end, or straight away while no view is loaded.
 */
#include "platform/uikit/NavigationController.h"

#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/View.h"

#include <algorithm>

namespace ui {

NavigationController::NavigationController(std::shared_ptr<ViewController> root)
    : m_bar(std::make_shared<NavigationBar>())
{
    m_bar->onBack = [this] { popViewController(true); };
    if (root)
        addChildViewController(std::move(root));
}

NavigationController::~NavigationController()
{
    // The bar is shared and can outlive the controller, while its callback holds a bare this.
    m_bar->onBack = nullptr;
}

std::shared_ptr<ViewController> NavigationController::topViewController() const
{
    auto& stack = childViewControllers();
    return stack.empty() ? nullptr : stack.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const
{
    auto top = topViewController();
    if (auto presented = presentedViewController())
        return presented;
    return top;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::appearanceChildren() const
{
    if (auto top = topViewController())
        return { top };
    return {};
}

void NavigationController::loadView()
{
    auto view = std::make_shared<View>(Screen::main().bounds());
    view->setBackgroundColor(Color::white());
    m_bar->setFrame({ 0, 0, view->bounds().width(), NavigationBar::kHeight });
    m_bar->setAutoresizingMask(View::FlexibleWidth);
    m_bar->setHidden(m_barHidden);
    view->addSubview(m_bar);
    setView(view);
    if (auto top = topViewController())
        install(*top);
    updateNavigationBar();
}

Rect NavigationController::contentFrame() const
{
    Rect box = const_cast<NavigationController*>(this)->view()->bounds();
    double top = m_barHidden ? 0 : NavigationBar::kHeight;
    // With a 320 by 480 view and the bar shown this gives y 44 and height 436; a view lower than
    // the bar gets height 0, not a negative one.
    return { box.minX(), box.minY() + top, box.width(), std::max(0.0, box.height() - top) };
}

void NavigationController::install(ViewController& controller)
{
    auto content = controller.view();
    content->setFrame(contentFrame());
    content->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    // Below the bar.
    view()->insertSubview(content, 0);
}

void NavigationController::updateNavigationBar()
{
    auto& stack = childViewControllers();
    m_bar->setTitle(stack.empty() ? std::string() : stack.back()->title());
    m_bar->setLeftItem(stack.empty() ? nullptr : stack.back()->leftBarButtonItem());
    m_bar->setRightItem(stack.empty() ? nullptr : stack.back()->rightBarButtonItem());
    if (stack.size() < 2) {
        m_bar->setBackTitle(std::nullopt);
        return;
    }
    // With screens titled Inbox and Mail on the stack the back button reads Inbox; an untitled
    // screen underneath gives Back.
    const std::string& previous = stack[stack.size() - 2]->title();
    m_bar->setBackTitle(previous.empty() ? std::string("Back") : previous);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    m_barHidden = hidden;
    m_bar->setHidden(hidden);
    // loadView applies the stored flag later, so no view is loaded here just to hide the bar.
    if (!isViewLoaded())
        return;
    if (auto top = topViewController(); top && top->isViewLoaded())
        top->view()->setFrame(contentFrame());
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated)
{
    auto& stack = childViewControllers();
    if (!controller || std::find(stack.begin(), stack.end(), controller) != stack.end())
        return;
    auto from = topViewController();
    addChildViewController(std::move(controller));
    transition(std::move(from), {}, animated);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated)
{
    if (childViewControllers().size() < 2)
        return nullptr;
    // Detaching first makes the screen underneath the top that transition looks up; from is kept
    // for the release at the end.
    auto from = detachChild(*topViewController());
    transition(from, { from }, animated);
    return from;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated)
{
    auto& stack = childViewControllers();
    if (stack.size() < 2)
        return {};
    return popToViewController(*stack.front(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const ViewController& controller, bool animated)
{
    auto& stack = childViewControllers();
    auto it = std::find_if(stack.begin(), stack.end(), [&](const auto& c) { return c.get() == &controller; });
    if (it == stack.end() || it + 1 == stack.end())
        return {};
    // Copied first, because detaching alters the stack these iterators point into. Popping A, B,
    // C, D to B gives C, D, lowest first.
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack.end());
    auto from = topViewController();
    for (auto& p : popped)
        detachChild(*p);
    transition(from, popped, animated);
    return popped;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated)
{
    auto from = topViewController();
    std::vector<std::shared_ptr<ViewController>> removed;
    // Loops over a copy, since detachChild shortens the list. Going from A, B, C to A, D, C
    // removes B, keeps A and C, and adds all three in the new order; C is still the top, so no
    // appearance callbacks follow.
    for (auto& old : std::vector(childViewControllers()))
        if (std::find(controllers.begin(), controllers.end(), old) == controllers.end())
            removed.push_back(detachChild(*old));
    std::vector<std::shared_ptr<ViewController>> kept(childViewControllers());
    for (auto& old : kept)
        detachChild(*old);
    for (auto& controller : controllers)
        addChildViewController(controller);
    // Back on the stack: off the list of those leaving.
    for (auto& old : kept)
        releaseChild(*old);
    transition(from, removed, animated);
}

void NavigationController::transition(std::shared_ptr<ViewController> from,
    std::vector<std::shared_ptr<ViewController>> popped, bool animated)
{
    auto to = topViewController();
    if (!isViewLoaded()) {
        for (auto& p : popped)
            releaseChild(*p);
        return;
    }
    if (to)
        install(*to);  // loads its view: viewDidLoad comes before the appearance callbacks
    // After install, so a title or bar button set while the view loads is shown.
    updateNavigationBar();
    // Captured by the completion, so each begin gets its matching end even if visibility changes
    // meanwhile.
    bool visible = isVisible() && from != to;
    if (visible) {
        if (from)
            from->beginAppearanceTransition(false, animated);
        if (to)
            to->beginAppearanceTransition(true, animated);
    }
    std::weak_ptr<Responder> alive = weak_from_this();
    // A controller not held by a shared_ptr has an expired weak pointer from the start; this tells
    // it apart from one destroyed during the animation, whose members must not be touched.
    bool owned = !alive.expired();
    runTransition(animated, [this, alive, owned, from, to, popped, visible] {
        if (owned && alive.expired())
            return;
        // The old screen may have become the top again, or had its view moved elsewhere, by now;
        // its view then stays.
        if (from && from != topViewController() && from->isViewLoaded() && from->view()->superview() == view().get())
            from->view()->removeFromSuperview();
        if (visible) {
            if (from)
                from->endAppearanceTransition();
            if (to)
                to->endAppearanceTransition();
        }
        for (auto& p : popped)
            releaseChild(*p);
    });
}

}  // namespace ui
