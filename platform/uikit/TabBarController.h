#pragma once
// Screens side by side under a tab bar. A tap on an item asks the delegate
// first; choosing from code does not. Only the selected screen's view is in
// the container, and only it gets appearance callbacks.

#include "platform/uikit/ViewController.h"

namespace ui {

class TabBar;
class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController&, ViewController&) { return true; }
    virtual void didSelectViewController(TabBarController&, ViewController&) {}
};

class TabBarController : public ViewController {
public:
    TabBarController();
    ~TabBarController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return childViewControllers(); }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    std::size_t selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(std::size_t index);
    std::shared_ptr<ViewController> selectedViewController() const;
    void setSelectedViewController(const ViewController& controller);

    std::shared_ptr<TabBarControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TabBarControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::shared_ptr<TabBar>& tabBar() const { return m_tabBar; }

    // Shows the screens' current tab bar items; title changes call it.
    void updateTabBar();

    void loadView() override;

protected:
    std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;

private:
    void userSelected(std::size_t index);
    void show(std::size_t index);
    void install(ViewController& controller);

    std::shared_ptr<TabBar> m_tabBar;
    std::weak_ptr<TabBarControllerDelegate> m_delegate;
    std::size_t m_selectedIndex { 0 };
};

}  // namespace ui
