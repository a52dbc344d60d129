/*
 * Builds the crosshair's panel and two line segments afresh for each gesture, moves them with the
 * finger and fills the panel from a bar. The type picks both the layout and the set of labels, so
 * fingerViewType stores it before anything is built. From then on each finger move stores its x,
 * shifts the views and tells the delegate, whose answer comes back through fingerKLineDataRefresh.
 * The view members are null before the first build and after destioy, so the methods that can run
 * between gestures test them first.
 */
#include "AFLib/AFFingerView.h"

#include "AFLib/AFSetting.h"
#include "AFLib/AFUtils.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/Label.h"

#include <algorithm>

namespace {

constexpr int kMaxDigits = 8;
// Right of this x the finger hides the right half, so the panel moves left.
constexpr float kMiddleX = 135;

std::shared_ptr<ui::Label> makeLabel(ui::View& parent, ui::Rect frame, const char* text, const cg::Color& color,
                                     double fontSize, cg::TextAlignment alignment)
{
    auto label = std::make_shared<ui::Label>(frame);
    label->setBackgroundColor(cg::Color::clear());
    label->setFont(cg::Font::systemFont(fontSize));
    label->setTextColor(color);
    label->setTextAlignment(alignment);
    label->setText(text);
    parent.addSubview(label);
    return label;
}

// The rect comes in by value, so the layout it was taken from keeps its own x.
ui::Rect atX(ui::Rect r, float x)
{
    r.origin.x = x;
    return r;
}

}  // namespace

AFFingerView::AFFingerView(ui::Rect frame) : ui::View(frame)
{
    // The lower segment spans the volume or indicator chart (the volume
    // line also the 10 points above its chart), whose heights grow on the
    // tall phones: they come from the same setting as the charts'.
    const double volumeLine = AFSetting::QUARTZ_VOLUME_H() + 10;
    const double kpiLine = AFSetting::QUARTZ_KPI_H();
    // The rects follow the order of Layout's fields: panelRight, panelLeft, upper, lower. Here the
    // upper segment ends at y 180 and the lower starts at 188; the 8 points between hold the
    // volume label.
    m_timeLayout = { { 190, 0, 80, 92 }, { 0, 0, 80, 92 }, { 0, 0, 1, 180 }, { 0, 188, 1, volumeLine } };
    m_kLineLayout = { { 190, 20, 80, 110 }, { 0, 20, 80, 110 }, { 0, 20, 1, 212 }, { 0, 252, 1, kpiLine } };
}

int AFFingerView::decimalDigits(const ns::Value& decimal)
{
    // The clamp works on the wide integer, before the cast: 4294967298 gives 8, where narrowing it
    // first would give 2.
    return static_cast<int>(std::clamp<long long>(ns::integerValue(decimal), 0, kMaxDigits));
}

std::string AFFingerView::priceText(double price, int digits)
{
    // Callers may pass digits that never went through decimalDigits. A negative precision counts
    // as none given in printf formats and would print six digits; here -1 prints none.
    return ns::format("%.*f", std::clamp(digits, 0, kMaxDigits), price);
}

void AFFingerView::fingerViewType(int type)
{
    m_fingerType = type;
    showView();
}

void AFFingerView::showView() { createInfoView(); }

void AFFingerView::createInfoView()
{
    // A gesture that starts before the last one ended must not stack panels.
    destioy();
    const Layout& l = layout();
    m_showInfo = std::make_shared<ui::View>(l.panelRight);
    // Only the K-line branch makes the open, high, low and close labels; for type 1 they stay null
    // after destioy.
    if (m_fingerType == 1) {
        timeInfoView();
    } else {
        m_showInfo->layer().borderWidth = 0.5;
        m_showInfo->layer().borderColor = cg::Color::cyan();
        klineInfoView();
    }
    m_line1 = std::make_shared<ui::Label>(l.upper);
    m_line2 = std::make_shared<ui::Label>(l.lower);
    m_line1->setBackgroundColor(cg::Color::white());
    m_line2->setBackgroundColor(cg::Color::white());
    addSubview(m_line1);
    addSubview(m_line2);
    addSubview(m_showInfo);
    bringSubviewToFront(*m_showInfo);
    // The segments were built at x 0. At exactly kMiddleX the test in finagerMoveX keeps the panel
    // on the right.
    finagerMoveX(kMiddleX);
}

void AFFingerView::finagerMoveX(float x)
{
    const Layout& l = layout();
    if (m_line1)
        m_line1->setFrame(atX(l.upper, x));
    if (m_line2)
        m_line2->setFrame(atX(l.lower, x));
    if (m_showInfo)
        m_showInfo->setFrame(x > kMiddleX ? l.panelLeft : l.panelRight);
}

void AFFingerView::fingerKLineDataRefreshWithX(float x)
{
    // Kept before the delegate is called, so that kLineLastRefresh can repeat the move without a
    // touch.
    m_pointX = x;
    finagerMoveX(x);
    if (auto d = delegate())
        d->afFinagerMoveX(x);
}

void AFFingerView::kLineLastRefresh()
{
    // The delegate is asked again because the bar under a resting finger may have changed. A panel
    // hidden for want of a close is left alone until the next move or build.
    if (m_showInfo && !m_showInfo->isHidden())
        fingerKLineDataRefreshWithX(m_pointX);
}

void AFFingerView::fingerKLineDataRefresh(const ns::Value& bar, std::string_view kLineType, int digits)
{
    auto price = [&](const char* key) {
        const ns::Value* v = ns::find(bar, key);
        return v ? ns::floatValue(*v) : 0.0f;
    };
    // A missing "Close" reads 0 through the lambda, the same as a close of 0.
    const bool shown = price("Close") != 0;
    for (auto* view : { static_cast<ui::View*>(m_showInfo.get()), static_cast<ui::View*>(m_volume.get()) })
        if (view)
            view->setHidden(!shown);
    // The four price labels and the date are made together by klineInfoView, so testing m_open
    // answers for all of them; it is null for the time-share panel.
    if (!shown || !m_open)
        return;
    m_open->setText(priceText(price("Open"), digits));
    m_close->setText(priceText(price("Close"), digits));
    m_high->setText(priceText(price("High"), digits));
    m_low->setText(priceText(price("Low"), digits));
    const ns::Value* time = ns::find(bar, "UpdateTime");
    const std::string epoch = time ? ns::description(*time) : std::string();
    const bool daily = kLineType == "day" || kLineType == "week";
    m_date->setText(daily ? AFUtils::unixTimePoint(epoch) : AFUtils::unixTimePointYYYYMMDDHHMM(epoch));
}

void AFFingerView::destioy()
{
    // The volume label sits on the overlay and has to be removed by itself; the other labels go
    // with the panel that holds them. With nothing built this does nothing.
    for (auto* view : { static_cast<ui::View*>(m_line1.get()), static_cast<ui::View*>(m_line2.get()),
                        static_cast<ui::View*>(m_volume.get()), static_cast<ui::View*>(m_showInfo.get()) })
        if (view)
            view->removeFromSuperview();
    m_line1.reset();
    m_line2.reset();
    m_volume.reset();
    m_showInfo.reset();
    m_open.reset();
    m_high.reset();
    m_low.reset();
    m_close.reset();
    m_date.reset();
}

const AFFingerView::Layout& AFFingerView::layout() const { return m_fingerType == 1 ? m_timeLayout : m_kLineLayout; }

void AFFingerView::timeInfoView()
{
    ui::View& panel = *m_showInfo;
    panel.setBackgroundColor(cg::Color::fromRGB255(50, 50, 50));
    panel.layer().borderWidth = 0.5;
    const cg::Color white = cg::Color::white();
    makeLabel(panel, { 0, 0, 24, 30 }, "价格", white, 8, cg::TextAlignment::Left);
    makeLabel(panel, { 0, 30, 24, 30 }, "均价", white, 8, cg::TextAlignment::Left);
    makeLabel(panel, { 0, 60, 24, 30 }, "时间", white, 8, cg::TextAlignment::Left);
    makeLabel(panel, { 24, 0, 54, 30 }, "", cg::Color::red(), 8, cg::TextAlignment::Right);
    makeLabel(panel, { 24, 30, 54, 30 }, "", cg::Color::green(), 8, cg::TextAlignment::Right);
    m_date = makeLabel(panel, { 24, 60, 54, 30 }, "", white, 8, cg::TextAlignment::Right);
    m_volume = makeLabel(*this, { 0, 180, 80, 8 }, "", white, 8, cg::TextAlignment::Left);
}

// Needs m_showInfo, which createInfoView makes first. Five rows of 22 fill the panel's height of
// 110.
void AFFingerView::klineInfoView()
{
    ui::View& panel = *m_showInfo;
    panel.setBackgroundColor(cg::Color::fromRGB255(50, 50, 50));
    panel.layer().borderWidth = 0.5;
    const cg::Color white = cg::Color::white();
    makeLabel(panel, { 0, 0, 24, 22 }, "开盘", white, 8, cg::TextAlignment::Left);
    makeLabel(panel, { 0, 22, 24, 22 }, "最高", white, 8, cg::TextAlignment::Left);
    makeLabel(panel, { 0, 44, 24, 22 }, "最低", white, 8, cg::TextAlignment::Left);
    makeLabel(panel, { 0, 66, 24, 22 }, "收盘", white, 8, cg::TextAlignment::Left);
    m_open = makeLabel(panel, { 24, 0, 54, 22 }, "", white, 8, cg::TextAlignment::Right);
    m_high = makeLabel(panel, { 24, 22, 54, 22 }, "", cg::Color::red(), 8, cg::TextAlignment::Right);
    m_low = makeLabel(panel, { 24, 44, 54, 22 }, "", cg::Color::green(), 8, cg::TextAlignment::Right);
    m_close = makeLabel(panel, { 24, 66, 54, 22 }, "", white, 8, cg::TextAlignment::Right);
    // The date has no caption, so it takes the whole row: 24 + 54 = 78.
    m_date = makeLabel(panel, { 0, 88, 78, 22 }, "", white, 7, cg::TextAlignment::Right);
}
