#pragma once
// A screen: owns its view, which is made on first use, from the screen's
// layout file (outlets and actions bound by name to what the screen
// registered) or by loadView(). Appearance callbacks come in the platform's
// order when the screen is pushed, popped, presented, dismissed or its tab
// is chosen:
//   push B on A:   A willDisappear, B willAppear, A didDisappear, B didAppear
//   pop B to A:    B willDisappear, A willAppear, B didDisappear, A didAppear
//   present B:     A willDisappear, B willAppear, B didAppear, A didDisappear
//   dismiss B:     B willDisappear, A willAppear, A didAppear, B didDisappear
// Without animation all of them run in the call; with animation the "did"
// ones and the completion run when the transition's time has passed on the
// main run loop's clock. Rotation callbacks come the same way, from the
// application when the device turns (Application::deviceDidTurn).

#include "platform/uikit/Geometry.h"
#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/Responder.h"
#include "platform/uikit/TabBarItem.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

enum class InterfaceOrientation;
class BarButtonItem;
class NavigationController;
class TabBarController;
class View;

class ViewController : public Responder {
public:
    // The layout file "<layoutName>.json" in the bundle's layouts folder
    // makes the view; without a name the screen makes it in loadView().
    explicit ViewController(std::string layoutName = {});
    ~ViewController() override;

    const std::string& layoutName() const { return m_layoutName; }

    // ---- The view ------------------------------------------------------
    // Loads the view on first use, then calls viewDidLoad().
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(std::shared_ptr<View> view);

    // A layout file that cannot be loaded is logged and gives an empty
    // view the size of the screen.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual void didReceiveMemoryWarning() {}

    const std::string& title() const { return m_title; }
    // Also the tab bar item's title.
    void setTitle(std::string title);
    TabBarItem& tabBarItem() { return m_tabBarItem; }
    const TabBarItem& tabBarItem() const { return m_tabBarItem; }
    // The buttons the navigation bar shows beside the title while this
    // screen is on top; a left one takes the back button's place.
    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return m_leftBarButtonItem; }
    const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return m_rightBarButtonItem; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item);
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item);

    // ---- Containment ---------------------------------------------------
    ViewController* parentViewController() const { return m_parent; }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return m_children; }
    void addChildViewController(std::shared_ptr<ViewController> child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) {}
    virtual void didMoveToParentViewController(ViewController* parent) {}
    // The nearest container above this screen.
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;

    // ---- Modal presentation --------------------------------------------
    // The platform's numbering. A form sheet is a panel of kFormSheetSize in
    // the middle of the window over a dimmed screen on a tablet, the whole
    // window on a phone.
    enum class ModalPresentationStyle { FullScreen = 0, FormSheet = 2 };
    ModalPresentationStyle modalPresentationStyle() const { return m_modalPresentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_modalPresentationStyle = style; }
    // Covers the window (or the form sheet) with the controller's view,
    // which follows their size. Refused (logged) while something is
    // already presented.
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
        std::function<void()> completion = {});
    // Dismisses what this screen (or the screen that presented it) shows.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const;
    ViewController* presentingViewController() const { return m_presenting; }

    // ---- Appearance ----------------------------------------------------
    // Containers drive their children's callbacks through these; a repeated
    // call for the same direction does nothing.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    bool isVisible() const { return m_appearance == Appearance::Appeared; }
    // From the start to the end of its leaving (a pop or a dismissal).
    bool isDisappearing() const { return m_appearance == Appearance::Disappearing; }

    // ---- Rotation ------------------------------------------------------
    // Asked of the screen on top when the device turns: portrait only
    // unless the screen says otherwise, as on the platform.
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const;
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration) { }
    // Once the window has turned and the views have their new size.
    virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double duration) { }
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation) { }
    // What the application drives: the callback here, then in the shown
    // children (a navigation's top, the selected tab).
    void beginRotation(InterfaceOrientation orientation, double duration);
    void animateRotation(InterfaceOrientation orientation, double duration);
    void endRotation(InterfaceOrientation fromOrientation);
    // The screen on top of what this one shows through its containers
    // (a navigation's top, the selected tab); this one when it shows none
    // or several.
    ViewController& shownTopViewController();

    Responder* nextResponder() const override;
    // Ends editing first when the screen is a TouchOutsideEndsEditing.
    void touchesBegan(const std::vector<Touch>& touches) override;

    static constexpr double kTransitionDuration = 0.35;
    // A quarter turn; half a turn takes twice as long.
    static constexpr double kRotationDuration = 0.3;
    static constexpr Size kFormSheetSize { 540, 620 };

protected:
    template <typename T>
    void bindOutlet(std::string name, std::shared_ptr<T>& slot)
    {
        m_bindings.bindOutlet(std::move(name), slot);
    }
    void bindAction(std::string name, LayoutBindings::ControlAction action)
    {
        m_bindings.bindAction(std::move(name), std::move(action));
    }
    void bindAction(std::string name, std::function<void()> action)
    {
        m_bindings.bindAction(std::move(name), std::move(action));
    }
    LayoutBindings& bindings() { return m_bindings; }

    // The children whose appearance follows this controller's: all of them
    // here, the top or selected one in containers.
    virtual std::vector<std::shared_ptr<ViewController>> appearanceChildren() const { return m_children; }
    // Runs `finish` now, or after the transition when animated.
    static void runTransition(bool animated, std::function<void()> finish);
    // Containers take a child off their list at once but let it keep its
    // parent until its disappearance is over, as on the platform.
    std::shared_ptr<ViewController> detachChild(const ViewController& child);
    void releaseChild(ViewController& child);
    std::shared_ptr<ViewController> sharedSelf();

private:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    const ViewController* rootController() const;

    std::string m_layoutName;
    LayoutBindings m_bindings;
    std::shared_ptr<View> m_view;
    std::string m_title;
    TabBarItem m_tabBarItem;
    std::shared_ptr<BarButtonItem> m_leftBarButtonItem;
    std::shared_ptr<BarButtonItem> m_rightBarButtonItem;
    ViewController* m_parent { nullptr };
    std::vector<std::shared_ptr<ViewController>> m_children;
    // Taken off the list but still leaving (see detachChild).
    std::vector<std::shared_ptr<ViewController>> m_leavingChildren;
    std::shared_ptr<ViewController> m_presented;
    ViewController* m_presenting { nullptr };
    ModalPresentationStyle m_modalPresentationStyle { ModalPresentationStyle::FullScreen };
    // The dimmed cover holding the form sheet while presented as one.
    std::shared_ptr<View> m_formSheetCover;
    Appearance m_appearance { Appearance::Disappeared };
    bool m_animatedTransition { false };
};

}  // namespace ui
