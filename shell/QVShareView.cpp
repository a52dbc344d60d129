/*
 * Builds the share panel and turns a tap into a platform key for the delegate. initView does the
 * work in order: it settles the foot offset, lists the targets, sizes the panel to the host
 * window, builds the strip and joins the window. Each button's tag is its target's index in
 * m_shareArray, which shareButAction uses to look up the key. show and hidden only switch
 * visibility, so the targets stay as the last initView found them.
 */
#include "shell/QVShareView.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Window.h"

namespace {

std::shared_ptr<ui::Window> hostWindow()
{
    auto& app = ui::Application::shared();
    if (auto key = app.keyWindow())
        return key;
    auto windows = app.windows();
    return windows.empty() ? nullptr : windows.front();
}

ns::Value row(const char* snsType, const char* name, const char* imageName)
{
    return { { "name", name }, { "imageName", imageName }, { "snsType", snsType } };
}

}  // namespace

QVShareView::QVShareView()
    : ui::KeyOverlay(ui::Rect {})
{
}

void QVShareView::shareData()
{
    auto& app = ui::Application::shared();
    bool blipper = app.canOpenURL("blipper://");
    bool mingle = app.canOpenURL("mingle://");
    // Started afresh, so a repeated call doesn't pile up rows; the positions here become the
    // button tags.
    m_shareArray = ns::Value::array();
    if (mingle) {
        if (blipper)
            m_shareArray.push_back(row("blipper", "微博", "sns_blipper_icon.png"));
        m_shareArray.push_back(row("mgsession", "觅聊好友", "sns_mingle_icon.png"));
        m_shareArray.push_back(row("mgtimeline", "朋友圈", "sns_mingle_timeline_icon.png"));
    }
    m_isCanShare = !m_shareArray.empty();
}

void QVShareView::initView(int orientation, double offsetFoot)
{
    ns::requireMainThread();
    setBackgroundColor(ui::Color::fromRGB255(51, 51, 51, 0.5));
    m_orientation = orientation;
    m_offsetFoot = offsetFoot;
    // Before system 7 the strip sits 20 points higher: in a 480-point panel with offset 0 its top
    // is at 480 - 70 - 20 = 390 instead of 410.
    if (ns::doubleValue(ui::Device::current().systemVersion()) < 7.0)
        m_offsetFoot += 20;
    shareData();
    auto window = hostWindow();
    ui::Rect windowFrame = window ? window->frame() : ui::Rect {};
    // A 320 x 480 window gives a 480 x 320 panel for an orientation other than 1. Without a window
    // the frame is a default Rect and the panel is attached to nothing.
    ui::Rect panel = orientation == 1 ? windowFrame : ui::Rect { 0, 0, windowFrame.height(), windowFrame.width() };
    ns::log(ns::format(" s x = %f, y = %f, w = %f, h = %f", panel.origin.x, panel.origin.y, panel.width(),
        panel.height()));
    setFrame(panel);
    // Must follow shareData and setFrame, since it reads the target list and the frame they set.
    subView();
    if (window)
        window->addSubview(std::static_pointer_cast<ui::View>(shared_from_this()));
}

void QVShareView::subView()
{
    double width = frame().width();
    double height = frame().height();
    m_strip = std::make_shared<ui::View>(ui::Rect { 0, height - kStripHeight - m_offsetFoot, width, kStripHeight });
    m_strip->setBackgroundColor(ui::Color::white());
    if (m_isCanShare) {
        for (std::size_t i = 0; i < m_shareArray.size(); ++i) {
            double x = 80.0 * double(i);
            auto icon = std::make_shared<ui::ImageView>(ui::Rect { x + 20, 6, 40, 40 });
            icon->setImage(ui::Image::named(ns::stringForKey(m_shareArray[i], "imageName")));
            auto caption = std::make_shared<ui::Label>(ui::Rect { x, 44, 80, 18 });
            caption->setText(ns::stringForKey(m_shareArray[i], "name"));
            caption->setFont(ui::Font::systemFont(15));
            caption->setTextAlignment(ui::TextAlignment::Center);
            auto button = std::make_shared<ui::Button>(ui::Rect { x, 0, 80, kStripHeight });
            button->setTag(int(i));
            // The panel owns the button through the strip, so a strong reference here would form a
            // cycle and keep the panel alive.
            std::weak_ptr<QVShareView> weak = std::static_pointer_cast<QVShareView>(shared_from_this());
            button->addAction(ui::Control::Action([weak](ui::Control& sender) {
                if (auto self = weak.lock())
                    self->shareButAction(sender);
            }),
                ui::Control::TouchUpInside);
            m_strip->addSubview(icon);
            m_strip->addSubview(caption);
            // Added last, so it lies over the icon and caption and takes touches for the whole
            // 80-point column.
            m_strip->addSubview(button);
        }
    } else {
        auto hint = std::make_shared<ui::Label>(ui::Rect { 10, 20, 200, 30 });
        hint->setText(kInstallHint);
        hint->setFont(ui::Font::systemFont(15));
        hint->setTextAlignment(ui::TextAlignment::Left);
        m_strip->addSubview(hint);
    }
    addSubview(m_strip);
}

void QVShareView::show() { setHidden(false); }

void QVShareView::hidden() { setHidden(true); }

void QVShareView::shareButAction(ui::Control& sender)
{
    // Hides before the checks, so the panel closes even if the tag is out of range or the delegate
    // is gone. The sign is tested before the cast, which would turn -1 into a huge index.
    hidden();
    if (sender.tag() < 0 || std::size_t(sender.tag()) >= m_shareArray.size())
        return;
    std::string snsType = ns::stringForKey(m_shareArray[std::size_t(sender.tag())], "snsType");
    if (auto delegate = m_delegate.lock())
        delegate->qvShareViewSelectedSnsType(snsType);
}

void QVShareView::touchesEnded(const std::vector<ui::Touch>&) { hidden(); }

bool QVShareView::cancelByKey()
{
    hidden();
    return true;
}
