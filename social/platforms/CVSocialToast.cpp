#include "social/platforms/CVSocialToast.h"

#include "platform/foundation/MainThread.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFontSize = 16;
// The platform's default animation time.
constexpr double kFadeDuration = 0.2;
constexpr ui::Size kTextBounds { 280, 60 };

std::shared_ptr<ui::Window> firstWindow()
{
    auto windows = ui::Application::shared().windows();
    return windows.empty() ? nullptr : windows.front();
}

// The view of the screen on top (what the root presents, down to the
// screen its containers show): the toast is about what that screen shows,
// so it goes above its content and leaves with it, not over the screen
// that comes next. The window itself when no screen shows.
std::shared_ptr<ui::View> hostIn(const std::shared_ptr<ui::Window>& window)
{
    auto shown = window->rootViewController();
    if (!shown)
        return window;
    // A screen on its way out is not the one the toast is about.
    while (auto presented = shown->presentedViewController()) {
        if (presented->isDisappearing())
            break;
        shown = presented;
    }
    ui::ViewController& top = shown->shownTopViewController();
    if (!top.isViewLoaded() || top.view()->window() != window.get())
        return window;
    return top.view();
}

// The frame moved as little as needed to lie inside the area.
ui::Rect keptInside(ui::Rect frame, const ui::Rect& area)
{
    frame.origin.x = std::max(area.minX(), std::min(frame.minX(), area.maxX() - frame.width()));
    frame.origin.y = std::max(area.minY(), std::min(frame.minY(), area.maxY() - frame.height()));
    return frame;
}

}  // namespace

std::shared_ptr<CVSocialToast> CVSocialToast::makeText(std::string text)
{
    return std::make_shared<CVSocialToast>(std::move(text));
}

CVSocialToast::CVSocialToast(std::string text)
    : m_text(std::move(text))
{
}

CVSocialToast::~CVSocialToast()
{
    if (auto timer = m_timer.lock())
        timer->invalidate();
}

CVSocialToastSettings& CVSocialToast::theSettings()
{
    if (!m_settings)
        m_settings = CVSocialToastSettings::getSharedSettings().copy();
    return *m_settings;
}

const CVSocialToastSettings& CVSocialToast::activeSettings() const
{
    return m_settings ? *m_settings : CVSocialToastSettings::getSharedSettings();
}

CVSocialToast& CVSocialToast::setDuration(long milliseconds)
{
    theSettings().duration = milliseconds;
    return *this;
}

CVSocialToast& CVSocialToast::setGravity(int gravity)
{
    theSettings().gravity = gravity;
    return *this;
}

CVSocialToast& CVSocialToast::setGravity(int gravity, int offsetLeft, int offsetTop)
{
    theSettings().gravity = gravity;
    m_offsetLeft = offsetLeft;
    m_offsetTop = offsetTop;
    return *this;
}

CVSocialToast& CVSocialToast::setPostion(ui::Point position)
{
    theSettings().postition = position;
    return *this;
}

void CVSocialToast::show()
{
    if (theSettings().isHidden)
        return;
    show(kPlainType);
}

ui::Rect CVSocialToast::toastFrame(ui::Size textSize, ui::Size imageSize, bool hasImage, int imageLocation)
{
    if (!hasImage)
        return { 0, 0, textSize.width + 40, textSize.height + 16 };
    if (imageLocation == CVSocialToastSettings::kImageLocationTop)
        return { 0, 0, std::max(imageSize.width, textSize.width) + 16, imageSize.height + textSize.height + 24 };
    if (imageLocation == CVSocialToastSettings::kImageLocationLeft)
        return { 0, 0, imageSize.width + textSize.width + 24, std::max(imageSize.height, textSize.height) + 16 };
    return {};
}

ui::Point CVSocialToast::centreIn(const ui::Window& window, const CVSocialToastSettings& settings) const
{
    // The window turns with the interface (its bounds are the turned
    // screen's), so the phone's placement for an older system in landscape,
    // the box turned along the upright window's edge, is the upright one
    // here: top is the top as the person reads the screen.
    const double width = window.bounds().size.width;
    const double height = window.bounds().size.height;
    ui::Point centre;
    switch (settings.gravity) {
    case CVSocialToastSettings::kGravityTop: centre = { width / 2, kEdgeDistance }; break;
    case CVSocialToastSettings::kGravityBottom: centre = { width / 2, height - kEdgeDistance }; break;
    case CVSocialToastSettings::kGravityCenter: centre = { width / 2, height / 2 }; break;
    default: centre = settings.postition; break;
    }
    return { centre.x + m_offsetLeft, centre.y + m_offsetTop };
}

void CVSocialToast::show(int type)
{
    ns::requireMainThread();
    const CVSocialToastSettings& settings = activeSettings();
    auto window = firstWindow();
    if (!window)
        return;
    const auto imageEntry = settings.images().find(std::to_string(type));
    const bool withImage = imageEntry != settings.images().end() && !imageEntry->second.isNull();

    const cg::Font font = cg::Font::systemFont(kFontSize);
    const ui::Size textSize =
        m_text.empty() ? ui::Size {} : cg::TextLayout::measure(m_text, font, kTextBounds, cg::LineBreakMode::WordWrap);

    auto label = std::make_shared<ui::Label>(ui::Rect { 0, 0, textSize.width + 20, textSize.height + 8 });
    label->setBackgroundColor(ui::Color());
    label->setTextColor(ui::Color(1, 1, 1));
    label->setFont(font);
    label->setNumberOfLines(0);
    label->setTextAlignment(cg::TextAlignment::Center);
    label->setText(m_text);

    const ui::Size imageSize = withImage ? imageEntry->second.size() : ui::Size {};
    const ui::Rect boxFrame = toastFrame(textSize, imageSize, withImage, settings.imageLocation);
    auto box = std::make_shared<ui::Button>(boxFrame, ui::Button::Type::Custom);
    ui::Rect labelFrame = label->frame();
    if (!withImage) {
        labelFrame.origin = { (boxFrame.size.width - labelFrame.size.width) / 2,
            (boxFrame.size.height - labelFrame.size.height) / 2 };
    } else {
        auto imageView = std::make_shared<ui::ImageView>(imageEntry->second);
        label->setTextAlignment(cg::TextAlignment::Left);
        if (settings.imageLocation == CVSocialToastSettings::kImageLocationLeft) {
            imageView->setFrame(
                { 8, (boxFrame.size.height - imageSize.height) / 2, imageSize.width, imageSize.height });
            labelFrame.origin = { imageSize.width + 16, (boxFrame.size.height - labelFrame.size.height) / 2 };
        } else {
            imageView->setFrame({ (boxFrame.size.width - imageSize.width) / 2, 8, imageSize.width, imageSize.height });
            labelFrame.origin = { (boxFrame.size.width - labelFrame.size.width) / 2, imageSize.height + 16 };
        }
        box->addSubview(imageView);
    }
    labelFrame.origin = { std::ceil(labelFrame.origin.x), std::ceil(labelFrame.origin.y) };
    label->setFrame(labelFrame);
    box->addSubview(label);
    box->setBackgroundColor(ui::Color(0, 0, 0, 0.6));
    box->layer().cornerRadius = 8;
    // Placed in the window's points (a top toast's centre is
    // 45 points below the window's top, whatever bar a screen shows
    // there), kept inside the window only.
    const ui::Point centre = centreIn(*window, settings);
    ui::Rect frame = keptInside(
        { centre.x - boxFrame.width() / 2, centre.y - boxFrame.height() / 2, boxFrame.width(), boxFrame.height() },
        window->bounds());
    // In the screen's view when it lies there, else in the nearest view
    // around it that holds it (the container whose bar it then covers).
    auto host = hostIn(window);
    while (host.get() != window.get() && host->superview()
        && !host->convertRect(host->bounds(), nullptr).contains(frame))
        host = std::static_pointer_cast<ui::View>(host->superview()->shared_from_this());
    frame.origin = host->convertPointFromWindow(frame.origin);
    box->setFrame(frame);

    // While it shows, the toast is kept by its timer (the run loop's), and
    // while it fades by the fade's completion: nothing of it outlives both.
    std::weak_ptr<CVSocialToast> weak = shared_from_this();
    m_timer = ns::Timer::scheduled(static_cast<double>(settings.duration) * 0.001, false,
        [self = shared_from_this()](ns::Timer&) { self->hideToast(); });

    box->setTag(kToastTag);
    // One toast at a time.
    if (auto old = window->viewWithTag(kToastTag))
        old->removeFromSuperview();
    box->setAlpha(0);
    host->addSubview(box);
    ui::View::animate(kFadeDuration, [box] { box->setAlpha(1); });
    m_view = box;
    box->addAction(
        [weak] {
            if (auto self = weak.lock())
                self->hideToast();
        },
        ui::Control::TouchDown);
}

void CVSocialToast::hideToast()
{
    if (auto timer = m_timer.lock())
        timer->invalidate();
    m_timer.reset();
    auto box = m_view;
    if (!box)
        return;
    ui::View::animate(
        kFadeDuration, [box] { box->setAlpha(0); },
        [self = shared_from_this(), box](bool) {
            // Gone once faded, unless a newer toast took its place already.
            if (self->m_view == box)
                self->removeToast();
        });
}

void CVSocialToast::removeToast()
{
    if (auto timer = m_timer.lock())
        timer->invalidate();
    m_timer.reset();
    if (m_view) {
        m_view->removeFromSuperview();
        m_view->removeActions();
    }
    m_view.reset();
}
