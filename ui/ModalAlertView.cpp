/*
 * Builds, shows and closes a modal dialog. make() registers the observers, show() wraps the
 * content in a new box and fades it in over a dimmed background, and close() fades it out and then
 * detaches the views. Taps and keys both end in press(), which ignores input once closing has
 * begun. Layout code calls countScreenSize() before countDialogSize(), because the first refreshes
 * the shared button heights that the second reads. Orientation and keyboard notifications have no
 * effect until show() has made the box.
 */
#include "ui/ModalAlertView.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"

#include <numbers>

namespace ui {

// Shared by all dialogs: countScreenSize() rewrites both from the titles of the dialog it is
// called on, so they are valid only until another dialog measures itself.
double ModalAlertView::s_buttonHeight = 0;
double ModalAlertView::s_buttonSpacerHeight = 0;

namespace {

constexpr double kCornerRadius = 7;
constexpr double kMotionEffectRange = 10;

// Radians; upright portrait and anything else not listed give 0.
double rotationFor(InterfaceOrientation orientation)
{
    switch (orientation) {
    case InterfaceOrientation::PortraitUpsideDown: return std::numbers::pi;
    case InterfaceOrientation::LandscapeLeft: return std::numbers::pi / 2;
    case InterfaceOrientation::LandscapeRight: return 3 * std::numbers::pi / 2;
    default: return 0;
    }
}

}  // namespace

ModalAlertView::ModalAlertView()
    : KeyOverlay(Rect { { 0, 0 }, Screen::main().bounds().size })
{
}

ModalAlertView::~ModalAlertView()
{
    ns::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<ModalAlertView> ModalAlertView::make()
{
    // Registration needs shared_from_this(), which works only once a shared_ptr owns the object,
    // so it happens here and not in the constructor. The dialog is its own delegate through a weak
    // pointer, which makes no ownership cycle.
    auto alert = std::shared_ptr<ModalAlertView>(new ModalAlertView);
    alert->m_delegate = alert;
    alert->observeNotifications();
    return alert;
}

std::shared_ptr<ModalAlertView> ModalAlertView::make(std::shared_ptr<View> parentView)
{
    auto alert = make();
    if (parentView) {
        alert->setFrame(parentView->frame());
        alert->m_parentView = std::move(parentView);
    }
    return alert;
}

void ModalAlertView::observeNotifications()
{
    auto self = std::static_pointer_cast<ModalAlertView>(shared_from_this());
    auto& center = ns::NotificationCenter::defaultCenter();
    center.addObserver<ModalAlertView>(self, Device::kOrientationDidChangeNotification, nullptr,
        [](ModalAlertView& alert, const ns::Notification&) { alert.deviceOrientationDidChange(); });
    center.addObserver<ModalAlertView>(self, Keyboard::kWillShowNotification, nullptr,
        [](ModalAlertView& alert, const ns::Notification& n) { alert.keyboardWillShow(n); });
    center.addObserver<ModalAlertView>(self, Keyboard::kWillHideNotification, nullptr,
        [](ModalAlertView& alert, const ns::Notification&) { alert.keyboardWillHide(); });
}

// ---- Geometry ---------------------------------------------------------------

Size ModalAlertView::countScreenSize()
{
    // Without titles both heights become 0, so the box is exactly as large as its content. The
    // size is swapped in landscape: 320 x 480 becomes 480 x 320.
    bool hasTitles = !m_buttonTitles.empty();
    s_buttonHeight = hasTitles ? 50 : 0;
    s_buttonSpacerHeight = hasTitles ? 1 : 0;
    Size screen = Screen::main().bounds().size;
    if (Application::isLandscape(Application::shared().statusBarOrientation()))
        std::swap(screen.width, screen.height);
    return screen;
}

Size ModalAlertView::countDialogSize() const
{
    // Uses the heights left by the last countScreenSize(). A 270 x 240 content gives 270 x 240
    // without titles and 270 x 291 (240 + 50 + 1) with them; no content counts as size zero.
    Size content = m_containerView ? m_containerView->frame().size : Size {};
    return { content.width, content.height + s_buttonHeight + s_buttonSpacerHeight };
}

Point ModalAlertView::centredOrigin(Size screen, Size dialog, double keyboardHeight) const
{
    // Centres in what the keyboard leaves free. For a 270 x 240 box on a 320 x 480 screen the
    // origin is (25, 120); with a 216-point keyboard y becomes (480 - 216 - 240) / 2 = 12.
    return { (screen.width - dialog.width) / 2, (screen.height - keyboardHeight - dialog.height) / 2 };
}

// ---- Building ---------------------------------------------------------------

std::shared_ptr<View> ModalAlertView::createContainerView()
{
    // A dialog shown without content gets an empty 300 x 150 view, so the code below can rely on a
    // non-null pointer.
    if (!m_containerView)
        m_containerView = std::make_shared<View>(Rect { 0, 0, 300, 150 });
    Size screen = countScreenSize();
    Size dialog = countDialogSize();
    setFrame({ 0, 0, screen.width, screen.height });

    auto box = std::make_shared<View>(Rect { centredOrigin(screen, dialog), dialog });
    // Rounded, with no colour of its own: the content view shows through.
    box->layer().cornerRadius = kCornerRadius;
    // The content goes in first so that the button bar and buttons, added next, lie over it.
    box->addSubview(m_containerView);
    addButtonsToView(*box);
    return box;
}

void ModalAlertView::addButtonsToView(View& box)
{
    auto bar = std::make_shared<ImageView>(Rect { 25, 180, 220, 40 });
    bar->setImage(Image::named("m2002_buttonbg"));
    box.addSubview(bar);

    // The dialog owns the box and the box owns the buttons, so a strong pointer in their actions
    // would keep the dialog alive for good.
    std::weak_ptr<ModalAlertView> weak = std::static_pointer_cast<ModalAlertView>(shared_from_this());
    // Fixed positions in the box's coordinates, not derived from the content's size: the 220-point
    // bar is centred in a 270-point width, since (270 - 220) / 2 = 25. The tag is the index that
    // press() receives.
    const struct {
        Rect frame;
        const char* image;
        int tag;
    } buttons[] = { { { 31, 186, 100, 30 }, "m2002_submitbtn", kSubmitButton },
        { { 139, 186, 100, 30 }, "m2002_cancelbtn", kCancelButton } };
    for (auto& item : buttons) {
        auto button = std::make_shared<Button>(item.frame);
        button->setBackgroundImage(Image::named(item.image));
        button->setTag(item.tag);
        button->addAction(Control::Action([weak](Control& sender) {
            if (auto self = weak.lock())
                self->customIOS7dialogButtonTouchUpInside(sender);
        }),
            Control::TouchUpInside);
        box.addSubview(button);
    }
}

void ModalAlertView::applyMotionEffects()
{
    // The tilt follows the device's motion, which the desktop has none of;
    // the range is kept for the front-end.
    m_motionEffectRange = kMotionEffectRange;
}

// ---- Showing and closing ----------------------------------------------------

void ModalAlertView::show()
{
    // Lets a dialog that was closed before accept presses again.
    m_closing = false;
    m_dialogView = createContainerView();
    if (m_useMotionEffects)
        applyMotionEffects();
    // Starting state of the appearance: invisible, 1.3 times full size and with no dimming. It has
    // to be set before animate() below, which moves each of these to its final value.
    m_dialogView->setAlpha(0);
    m_boxTransform = { 0, 1.3 };
    setBackgroundColor(Color::clear());
    addSubview(m_dialogView);

    auto self = shared_from_this();
    if (!m_parentView) {
        m_rotation = rotationFor(Application::shared().statusBarOrientation());
        setFrame({ 0, 0, frame().width(), frame().height() });
        // The first window hosts the dialog. With no window the dialog stays detached and only the
        // log tells of it.
        auto windows = Application::shared().windows();
        if (windows.empty())
            ns::log("ModalAlertView: no window to show the dialog in");
        else
            windows.front()->addSubview(std::static_pointer_cast<View>(self));
    } else {
        m_parentView->addSubview(std::static_pointer_cast<View>(self));
    }

    auto box = m_dialogView;
    animate(kAnimationDuration, [this, box] {
        setBackgroundColor(Color(0, 0, 0, 0.4));
        box->setAlpha(1);
        m_boxTransform.scale = 1;
    });
}

void ModalAlertView::close()
{
    m_closing = true;
    auto box = m_dialogView;
    // The transform is saved before it is reset, so the fade-out keeps the box's rotation and
    // shrinks from its current scale: 1 goes to 0.6.
    Transform current = m_boxTransform;
    m_boxTransform = {};
    if (box)
        box->setAlpha(1);
    // The completion holds this strong pointer, so the dialog outlives the fade even if its
    // superview or the caller lets go of it.
    auto self = std::static_pointer_cast<View>(shared_from_this());
    animate(
        kAnimationDuration,
        [this, box, current] {
            setBackgroundColor(Color(0, 0, 0, 0));
            m_boxTransform = { current.rotation, current.scale * 0.6 };
            if (box)
                box->setAlpha(0);
        },
        [self](bool) {
            // Iterates over a copy, as removeFromSuperview() changes the list of subviews.
            auto subviews = self->subviews();
            for (auto& view : subviews)
                view->removeFromSuperview();
            self->removeFromSuperview();
        });
}

// ---- Buttons ----------------------------------------------------------------

void ModalAlertView::customIOS7dialogButtonTouchUpInside(Control& button) { press(button.tag()); }

// Returns true even while the dialog is closing, when press() does nothing.
bool ModalAlertView::cancelByKey()
{
    press(kCancelButton);
    return true;
}

bool ModalAlertView::pressDefaultByKey()
{
    press(kSubmitButton);
    return true;
}

void ModalAlertView::press(int index)
{
    // A second press while it fades out would submit twice.
    if (m_closing)
        return;
    // The delegate or the block may drop the last outside reference to the dialog. The closing
    // flag is tested only on entry, so the block still runs after a delegate that has closed the
    // dialog.
    auto keepAlive = shared_from_this();
    if (auto d = delegate())
        d->customIOS7dialogButtonTouchUpInside(*this, index);
    if (m_onButtonTouchUpInside) {
        auto block = m_onButtonTouchUpInside;  // the block may replace itself
        block(*this, index);
    }
}

void ModalAlertView::customIOS7dialogButtonTouchUpInside(ModalAlertView& alert, int buttonIndex)
{
    ns::logf("Button Clicked! %d, %d", buttonIndex, buttonIndex);
    alert.close();
}

// ---- Orientation and keyboard -----------------------------------------------

void ModalAlertView::deviceOrientationDidChange()
{
    // A dialog inside a parent view does not turn by itself; before show() there is no box to
    // turn.
    if (m_parentView || !m_dialogView)
        return;
    // Relative to the rotation recorded by show(): shown in portrait (0) and turned to landscape
    // left gives pi/2, while shown in landscape left and turned to portrait gives -pi/2.
    double target = rotationFor(Application::shared().statusBarOrientation()) - m_rotation;
    animate(kAnimationDuration, [this, target] { m_boxTransform.rotation = target; });
}

void ModalAlertView::keyboardWillShow(const ns::Notification& notification)
{
    if (!m_dialogView)
        return;
    // Only the keyboard's extent is used, not its position; a notification without a frame leaves
    // the box where it is.
    auto keyboard = Keyboard::frame(notification.userInfo, Keyboard::kFrameBeginUserInfoKey);
    if (!keyboard)
        return;
    Size screen = countScreenSize();
    Size dialog = countDialogSize();
    double keyboardHeight = Application::isLandscape(Application::shared().statusBarOrientation())
        ? keyboard->width()
        : keyboard->height();
    auto box = m_dialogView;
    Point origin = centredOrigin(screen, dialog, keyboardHeight);
    // Only the origin moves. The box keeps the size it was built with, even if the content or
    // titles have changed since.
    animate(kAnimationDuration, [box, origin] { box->setFrame({ origin, box->frame().size }); });
}

void ModalAlertView::keyboardWillHide()
{
    if (!m_dialogView)
        return;
    // Measured afresh rather than restored, so a change of orientation while the keyboard was up
    // is taken into account.
    Size screen = countScreenSize();
    Size dialog = countDialogSize();
    auto box = m_dialogView;
    Point origin = centredOrigin(screen, dialog);
    animate(kAnimationDuration, [box, origin] { box->setFrame({ origin, box->frame().size }); });
}

}  // namespace ui
