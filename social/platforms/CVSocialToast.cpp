#include "social/platforms/CVSocialToast.h"

#include "platform/foundation/MainThread.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Window.h"

#include <cmath>
#include <cstdlib>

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

// The phone's system version as a number (8.1 for "8.1.2").
double systemVersion() { return std::atof(ui::Device::current().systemVersion().c_str()); }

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
    const double width = window.bounds().size.width;
    const double height = window.bounds().size.height;
    const auto orientation = ui::Application::shared().statusBarOrientation();
    ui::Point centre;
    auto pick = [&](ui::Point top, ui::Point bottom) {
        switch (settings.gravity) {
        case CVSocialToastSettings::kGravityTop: return top;
        case CVSocialToastSettings::kGravityBottom: return bottom;
        case CVSocialToastSettings::kGravityCenter: return ui::Point { width / 2, height / 2 };
        default: return settings.postition;
        }
    };
    // The stand-in draws no rotated boxes: an older system's landscape
    // places the box as the phone would, unrotated.
    if (orientation == ui::InterfaceOrientation::Portrait || systemVersion() >= 8.0) {
        centre = pick({ width / 2, kEdgeDistance }, { width / 2, height - kEdgeDistance });
        return { centre.x + m_offsetLeft, centre.y + m_offsetTop };
    }
    switch (orientation) {
    case ui::InterfaceOrientation::LandscapeRight:
        centre = pick({ width - kEdgeDistance, height / 2 }, { kEdgeDistance, height / 2 });
        return { centre.x - m_offsetTop, centre.y - m_offsetLeft };
    case ui::InterfaceOrientation::LandscapeLeft:
        centre = pick({ kEdgeDistance, height / 2 }, { width - kEdgeDistance, height / 2 });
        return { centre.x + m_offsetTop, centre.y + m_offsetLeft };
    case ui::InterfaceOrientation::PortraitUpsideDown:
        centre = pick({ width / 2, height - kEdgeDistance }, { width / 2, kEdgeDistance });
        return { centre.x - m_offsetLeft, centre.y - m_offsetTop };
    default: return {};
    }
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
    box->setCenter(centreIn(*window, settings));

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
    window->addSubview(box);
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
