#pragma once
// A stack of screens under a navigation bar: push, pop, pop to root. Only
// the top screen's view is in the container, below the bar (or in its place
// when the bar is hidden). The bar's back button pops.

#include "platform/uikit/ViewController.h"

namespace ui {

class NavigationBar;

class NavigationController : public ViewController {
public:
    explicit NavigationController(std::shared_ptr<ViewController> root = nullptr);
    ~NavigationController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return childViewControllers(); }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    std::shared_ptr<ViewController> topViewController() const;
    // The top screen, or what it presents.
    std::shared_ptr<ViewController> visibleViewController() const;

    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // None when only the root is left.
    std::shared_ptr<ViewController> popViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController& controller, bool animated);

    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    const std::shared_ptr<NavigationBar>& navigationBar() const { return m_bar; }

    // Shows the top screen's title and the back button's; screens' title
    // changes call it.
    void updateNavigationBar();

    void loadView() override;

protected:
    std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;

private:
    // Shows `to` in place of `from` with the appearance callbacks; the
    // popped ones have already left the stack.
    void transition(std::shared_ptr<ViewController> from, std::vector<std::shared_ptr<ViewController>> popped,
        bool animated);
    Rect contentFrame() const;
    void install(ViewController& controller);

    std::shared_ptr<NavigationBar> m_bar;
    bool m_barHidden { false };
};

}  // namespace ui
