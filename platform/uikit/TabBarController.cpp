/*
 * Keeps a set of child controllers and lays the selected one's view out above a bar fixed to the
 * bottom edge. Taps reach userSelected through the bar's onSelect and choices from code come
 * through setSelectedIndex; both change tabs in show. m_selectedIndex is an index into
 * childViewControllers(), so replacing the children must also bring it back in range. The bar
 * holds copies of the children's items, which updateTabBar refreshes after every change.
 */
#include "platform/uikit/TabBarController.h"

#include "platform/uikit/Screen.h"
#include "platform/uikit/TabBar.h"
#include "platform/uikit/View.h"

#include <algorithm>

namespace ui {

TabBarController::TabBarController()
    : m_tabBar(std::make_shared<TabBar>())
{
    m_tabBar->onSelect = [this](std::size_t index) { userSelected(index); };
}

TabBarController::~TabBarController()
{
    // The bar is shared through tabBar() and can outlive the controller, while its handler holds a
    // bare this.
    m_tabBar->onSelect = nullptr;
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const
{
    auto& controllers = childViewControllers();
    // With no children the index stays 0 and is out of range, which gives null here.
    return m_selectedIndex < controllers.size() ? controllers[m_selectedIndex] : nullptr;
}

std::vector<std::shared_ptr<ViewController>> TabBarController::appearanceChildren() const
{
    if (auto selected = selectedViewController())
        return { selected };
    return {};
}

void TabBarController::loadView()
{
    auto view = std::make_shared<View>(Screen::main().bounds());
    view->setBackgroundColor(Color::white());
    Rect box = view->bounds();
    m_tabBar->setFrame({ 0, box.maxY() - TabBar::kHeight, box.width(), TabBar::kHeight });
    m_tabBar->setAutoresizingMask(View::FlexibleWidth | View::FlexibleTopMargin);
    view->addSubview(m_tabBar);
    setView(view);
    // install works on view(), so the container has to be set before this.
    if (auto selected = selectedViewController())
        install(*selected);
    updateTabBar();
}

void TabBarController::install(ViewController& controller)
{
    Rect box = view()->bounds();
    auto content = controller.view();
    // A container 568 high leaves the content 519 above the 49 of the bar; one lower than the bar
    // gives 0, not a negative height.
    content->setFrame({ box.minX(), box.minY(), box.width(), std::max(0.0, box.height() - TabBar::kHeight) });
    content->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    // Index 0 puts the content beneath the bar, and in show also beneath the outgoing view until
    // that one is removed.
    view()->insertSubview(content, 0);
}

void TabBarController::updateTabBar()
{
    std::vector<TabBarItem> items;
    for (auto& controller : childViewControllers())
        items.push_back(controller->tabBarItem());
    m_tabBar->setItems(std::move(items));
    m_tabBar->setSelectedIndex(m_selectedIndex);
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool)
{
    auto old = selectedViewController();
    bool visible = isVisible();
    if (old && visible)
        old->beginAppearanceTransition(false, false);
    if (old && old->isViewLoaded())
        old->view()->removeFromSuperview();
    // Walks a copy, since removing a child changes the controller's own list.
    for (auto& child : std::vector(childViewControllers()))
        child->removeFromParentViewController();
    for (auto& controller : controllers)
        addChildViewController(controller);
    // Keeps the chosen position where it can: index 3 becomes 1 when two controllers remain, and 0
    // when none do.
    m_selectedIndex = std::min(m_selectedIndex, controllers.empty() ? 0 : controllers.size() - 1);
    auto selected = selectedViewController();
    if (selected && isViewLoaded())
        install(*selected);
    if (selected && visible)
        selected->beginAppearanceTransition(true, false);
    if (old && visible)
        old->endAppearanceTransition();
    if (selected && visible)
        selected->endAppearanceTransition();
    updateTabBar();
}

void TabBarController::setSelectedIndex(std::size_t index)
{
    if (index >= childViewControllers().size() || index == m_selectedIndex)
        return;
    show(index);
}

void TabBarController::setSelectedViewController(const ViewController& controller)
{
    auto& controllers = childViewControllers();
    auto it = std::find_if(controllers.begin(), controllers.end(), [&](const auto& c) { return c.get() == &controller; });
    if (it != controllers.end())
        setSelectedIndex(static_cast<std::size_t>(it - controllers.begin()));
}

// The index must be that of a child, since the new controller is used without a null check; both
// callers test it first. Before the view is loaded only the index changes, and loadView installs
// the screen later.
void TabBarController::show(std::size_t index)
{
    auto from = selectedViewController();
    m_selectedIndex = index;
    auto to = selectedViewController();
    bool visible = isVisible();
    if (isViewLoaded())
        install(*to);
    if (visible) {
        if (from)
            from->beginAppearanceTransition(false, false);
        to->beginAppearanceTransition(true, false);
    }
    if (from && from->isViewLoaded())
        from->view()->removeFromSuperview();
    if (visible) {
        if (from)
            from->endAppearanceTransition();
        to->endAppearanceTransition();
    }
    updateTabBar();
}

void TabBarController::userSelected(std::size_t index)
{
    auto& controllers = childViewControllers();
    if (index >= controllers.size())
        return;
    auto controller = controllers[index];
    auto d = delegate();
    if (d && !d->shouldSelectViewController(*this, *controller))
        return;
    if (index != m_selectedIndex)
        show(index);
    // The platform tells the delegate even when the tab was already chosen.
    if (d)
        d->didSelectViewController(*this, *controller);
}

}  // namespace ui
