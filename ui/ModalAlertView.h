#pragma once
// A modal dialog: a full-screen view that dims what lies under it and shows,
// centred, a content view given by the caller above a bar of two image
// buttons (submit, tag 0; cancel, tag 1). It animates in and out, turns with
// the status bar, moves above the keyboard while one is shown, and can tilt
// with the device.
//
//   auto alert = ui::ModalAlertView::make();
//   alert->setContainerView(content);       // 270 x 240 in the vote screens
//   alert->setDelegate(screen);             // or keep the default: any button closes
//   alert->setOnButtonTouchUpInside([](ModalAlertView& a, int index) { a.close(); });
//   alert->show();
//
// A press tells the delegate, then the block; the dialog closes only when
// one of them calls close() (the default delegate, the dialog itself, does).
// Once closing it presses nothing more. While it shows, the window's keys
// are its own (a KeyOverlay): Return presses submit, Escape cancel, and a
// field of its content being edited takes the typing (Return included).
// The view kit draws no layer transforms: the scale of the appearing box and
// the rotation for the status bar are kept here (boxTransform(), rotation())
// for the front-end and for tests.

#include "platform/uikit/KeyOverlay.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ns {
struct Notification;
}

namespace ui {

class Button;
class Control;
class ModalAlertView;

class ModalAlertViewDelegate {
public:
    virtual ~ModalAlertViewDelegate() = default;
    virtual void customIOS7dialogButtonTouchUpInside(ModalAlertView& alert, int buttonIndex) = 0;
};

class ModalAlertView : public KeyOverlay, public ModalAlertViewDelegate {
public:
    // A rotation about the screen's z axis (radians) and a uniform scale.
    struct Transform {
        double rotation { 0 };
        double scale { 1 };
        bool operator==(const Transform&) const = default;
    };
    using ButtonBlock = std::function<void(ModalAlertView& alert, int buttonIndex)>;

    // The main screen's size; observes orientation and keyboard changes.
    static std::shared_ptr<ModalAlertView> make();
    // Shown inside the parent instead of the first window, in its frame.
    static std::shared_ptr<ModalAlertView> make(std::shared_ptr<View> parentView);
    ~ModalAlertView() override;

    const std::shared_ptr<View>& parentView() const { return m_parentView; }
    const std::shared_ptr<View>& containerView() const { return m_containerView; }
    // Before show(); setSubView is the same.
    void setContainerView(std::shared_ptr<View> view) { m_containerView = std::move(view); }
    void setSubView(std::shared_ptr<View> view) { setContainerView(std::move(view)); }
    const std::shared_ptr<View>& dialogView() const { return m_dialogView; }
    std::shared_ptr<ModalAlertViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ModalAlertViewDelegate> delegate) { m_delegate = std::move(delegate); }
    void setOnButtonTouchUpInside(ButtonBlock block) { m_onButtonTouchUpInside = std::move(block); }
    // Only sizes the button area: 50 + 1 points when there is a title.
    const std::vector<std::string>& buttonTitles() const { return m_buttonTitles; }
    void setButtonTitles(std::vector<std::string> titles) { m_buttonTitles = std::move(titles); }
    bool useMotionEffects() const { return m_useMotionEffects; }
    void setUseMotionEffects(bool use) { m_useMotionEffects = use; }

    void show();
    void close();

    // The action of both image buttons.
    void customIOS7dialogButtonTouchUpInside(Control& button);
    bool cancelByKey() override;
    bool pressDefaultByKey() override;
    // The default delegate: logs the press and closes.
    void customIOS7dialogButtonTouchUpInside(ModalAlertView& alert, int buttonIndex) override;

    // ---- Geometry --------------------------------------------------------
    // The screen's size, swapped in landscape; also sets the shared button
    // heights from buttonTitles.
    Size countScreenSize();
    Size countDialogSize() const;
    static double buttonHeight() { return s_buttonHeight; }
    static double buttonSpacerHeight() { return s_buttonSpacerHeight; }

    // ---- State the view kit does not draw ---------------------------------
    const Transform& boxTransform() const { return m_boxTransform; }
    double rotation() const { return m_rotation; }
    // The tilt range (points either way) while motion effects are on, else 0.
    double motionEffectRange() const { return m_motionEffectRange; }

    static constexpr double kAnimationDuration = 0.2;
    // The buttons' indexes (their tags).
    static constexpr int kSubmitButton = 0;
    static constexpr int kCancelButton = 1;

private:
    ModalAlertView();
    void observeNotifications();
    std::shared_ptr<View> createContainerView();
    void addButtonsToView(View& box);
    void applyMotionEffects();
    void deviceOrientationDidChange();
    void keyboardWillShow(const ns::Notification& notification);
    void keyboardWillHide();
    Point centredOrigin(Size screen, Size dialog, double keyboardHeight = 0) const;
    void press(int buttonIndex);

    static double s_buttonHeight;
    static double s_buttonSpacerHeight;

    std::shared_ptr<View> m_parentView;
    std::shared_ptr<View> m_containerView;
    std::shared_ptr<View> m_dialogView;
    ButtonBlock m_onButtonTouchUpInside;
    std::weak_ptr<ModalAlertViewDelegate> m_delegate;
    std::vector<std::string> m_buttonTitles;
    bool m_useMotionEffects { false };
    bool m_closing { false };
    Transform m_boxTransform;
    double m_rotation { 0 };
    double m_motionEffectRange { 0 };
};

}  // namespace ui
