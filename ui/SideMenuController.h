#pragma once
// A container screen holding a root screen and up to two menu screens, one on
// each side. Dragging the root sideways (or showLeft/showRight) slides it
// 220 points aside and uncovers the menu beneath; a tap on the uncovered
// part of the root, or the end of a drag, settles it at one of three resting
// places: closed, left open or right open.
//
//   auto menu = std::make_shared<SideMenuController>(rootNavigation);
//   menu->setLeftViewController(leftMenu);
//   menu->setDelegate(screen);               // optional
//   navigation->pushViewController(menu, true);   // or a window's root
//
// The end of a drag settles with a keyframe slide (overshooting by 10 points
// after a fling); the view kit draws no layer animations, so the keyframes
// are kept (settleAnimation()) and the root lands when the slide's time has
// passed on the main loop's clock.

#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Geometry.h"
#include "platform/uikit/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class GestureRecognizer;
class PanGestureRecognizer;
class SideMenuController;
class TapGestureRecognizer;

class SideMenuControllerDelegate {
public:
    virtual ~SideMenuControllerDelegate() = default;
    // A menu screen is about to be uncovered.
    virtual void menuControllerWillShowViewController(SideMenuController&, ViewController&) {}
};

class SideMenuController : public ViewController {
public:
    // The keyframes of the slide that ends a drag: key times (0..1) and the
    // root's centre x at each.
    struct SettleAnimation {
        double duration { 0 };
        std::vector<double> keyTimes;
        std::vector<double> centreX;
    };

    // Makes the menu buttons put into the root's navigation bar.
    using BarButtonItemFactory = std::function<std::shared_ptr<BarButtonItem>(
        Image image, BarButtonItem::Style style, const void* target, std::function<void()> action)>;
    static constexpr const char* kMenuButtonImage = "nav_menu_icon.png";

    explicit SideMenuController(std::shared_ptr<ViewController> root = nullptr);
    ~SideMenuController() override;

    const BarButtonItemFactory& barButtonItemFactory() const { return m_barButtonItemFactory; }
    void setBarButtonItemFactory(BarButtonItemFactory factory) { m_barButtonItemFactory = std::move(factory); }

    std::shared_ptr<SideMenuControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<SideMenuControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    const std::shared_ptr<ViewController>& rootViewController() const { return m_root; }
    void setRootViewController(std::shared_ptr<ViewController> root);
    const std::shared_ptr<ViewController>& leftViewController() const { return m_left; }
    void setLeftViewController(std::shared_ptr<ViewController> left);
    const std::shared_ptr<ViewController>& rightViewController() const { return m_right; }
    void setRightViewController(std::shared_ptr<ViewController> right);

    // Free strings for a host tab bar; the container never reads them.
    const std::string& tabImageName() const { return m_tabImageName; }
    void setTabImageName(std::string name) { m_tabImageName = std::move(name); }
    const std::string& tabTitle() const { return m_tabTitle; }
    void setTabTitle(std::string title) { m_tabTitle = std::move(title); }

    const std::shared_ptr<TapGestureRecognizer>& tap() const { return m_tap; }
    const std::shared_ptr<PanGestureRecognizer>& pan() const { return m_pan; }

    bool isShowingLeftView() const { return m_showingLeftView; }
    bool isShowingRightView() const { return m_showingRightView; }
    bool isShadowShown() const { return m_shadowShown; }
    const std::optional<SettleAnimation>& settleAnimation() const { return m_settleAnimation; }

    void showLeftController(bool animated);
    void showRightController(bool animated);
    void showRootController(bool animated);
    // Menu-button actions: the same, animated.
    void showLeft();
    void showRight();
    // Replaces the root; with the left menu open the old root slides out first.
    void setRootController(std::shared_ptr<ViewController> root, bool animated);
    // Pushes on the root's navigation stack (the root, or the selected tab
    // when the root is a tab bar controller).
    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // Pushes on the navigation controller holding the container itself.
    void navPushViewController(std::shared_ptr<ViewController> controller);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The root decides; while it turns it keeps to the side that is open
    // and lands where the open menu leaves it.
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const override;
    void willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation) override;

    static constexpr double kMenuWidth = 320;
    static constexpr double kUncoveredWidth = 220;
    static constexpr double kBounce = 10;
    static constexpr double kSlideDuration = 0.3;
    static constexpr double kBounceTail = 0.3;
    static constexpr double kFlingSpeed = 800;
    static constexpr double kMaxPanStartSpeed = 600;

protected:
    std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;

private:
    enum PanDirection { Left = 0, Right = 1 };

    bool panShouldBegin();
    bool tapShouldBegin();
    void handleTap();
    void handlePan();
    void settlePan(Point velocity);
    void showShadow(bool show);
    void insertMenuView(ViewController& menu, bool right);
    void removeMenuView(const std::shared_ptr<ViewController>& menu);
    void slideRoot(double x, bool animated, std::function<void()> completion);
    double overlayWidth();
    NavigationController* rootNavigationController() const;
    // The screen whose navigation bar carries the menu buttons.
    ViewController* menuButtonHost() const;
    void resetNavButtons();

    std::shared_ptr<TapGestureRecognizer> m_tap;
    std::shared_ptr<PanGestureRecognizer> m_pan;
    double m_panOriginX { 0 };
    Point m_panVelocity;
    int m_panDirection { Left };
    bool m_showingLeftView { false };
    bool m_showingRightView { false };
    bool m_shadowShown { false };
    std::string m_tabImageName;
    std::string m_tabTitle;
    std::weak_ptr<SideMenuControllerDelegate> m_delegate;
    BarButtonItemFactory m_barButtonItemFactory;
    std::shared_ptr<ViewController> m_left;
    std::shared_ptr<ViewController> m_right;
    std::shared_ptr<ViewController> m_root;
    std::optional<SettleAnimation> m_settleAnimation;
};

}  // namespace ui
