/*
 * Draws a window of candles and their moving averages out of a longer series, and turns touches
 * into pans or crosshair moves. initKLineArray stores the series, its limits and the averages of
 * all its bars; drawArrayRefresh cuts the window and works out its candles; drawInContext paints
 * the result. A pan changes m_drawIndex and goes through drawArrayRefresh again, then tells the
 * indicator view so that both show the same bars. The price scale is shared through AFMarketData,
 * so the candles have to be computed before the averages are drawn.
 */
#include "AFLib/AFKLineQuartzView.h"

#include "AFLib/AFFingerView.h"
#include "AFLib/AFKpiQuartzView.h"
#include "AFLib/AFMarketData.h"
#include "AFLib/AFSetting.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Context.h"

#include <algorithm>
#include <cmath>

namespace {

// Bars before this index feed the MA20 warm-up and stay out of reach when
// the series is long enough.
constexpr long kMaWarmup = 20;
// A pan moves one bar once the finger is this far from the anchor.
constexpr float kPanDistance = 2.0f;

// Width of one bar's slot, worked out at each call because the zoom can change: 270 points and 30
// bars give 9.
double barStep() { return AFSetting::QUARTZ_KLINE_W() / AFSetting::AF_DRAW_COUNT(); }

}  // namespace

void AFKLineQuartzView::initKLineArray(const ns::Value& bars, std::string kLineType, bool isLast)
{
    initKLineArray(std::make_shared<const AFKLineBars>(AFKLineBarList::fromValue(bars)), std::move(kLineType), isLast);
}

void AFKLineQuartzView::initKLineArray(std::shared_ptr<const AFKLineBars> bars, std::string kLineType, bool isLast)
{
    // The test below needs the old m_allCount, so it runs before the new series is stored. With
    // 100 bars and 30 drawn, index 70 shows the newest bar and follows an update; index 60 stays
    // put.
    const long dc = AFSetting::AF_DRAW_COUNT();
    // A live update while older bars are shown is kept, but the user's
    // place stays: the window moves only by the user's pans.
    const bool pannedBack = isLast && m_drawIndex + dc < m_allCount;
    if (isLast)
        ns::log(pannedBack ? " no need udate last k line data " : " udate last k line data ");
    m_viewW = static_cast<float>(frame().size.width);
    m_kLineArray = bars ? std::move(bars) : std::make_shared<const AFKLineBars>();
    m_kLineType = std::move(kLineType);
    m_allCount = static_cast<long>(m_kLineArray->size());
    // With 30 bars drawn, a series of 51 starts at 20 and one of 50 at 0.
    m_minDrawIndex = m_allCount > dc + kMaWarmup ? kMaWarmup : 0;
    m_newestIndex = m_allCount > dc ? m_allCount - dc : 0;
    // std::clamp needs its lower limit not to exceed the upper. That holds: the minimum is 20 only
    // when m_newestIndex is above 20, and 0 otherwise.
    m_drawIndex = pannedBack ? std::clamp(m_drawIndex, m_minDrawIndex, m_newestIndex) : m_newestIndex;

    auto model = AFMarketData::data();
    // The averages cover the whole series, so a pan only has to slice them again.
    model->serverKLineDataToMALocal(*m_kLineArray);
    m_localMA5 = model->drawMA5ListArray();
    m_localMA10 = model->drawMA10ListArray();
    m_localMA20 = model->drawMA20ListArray();
    drawArrayRefresh();
}

void AFKLineQuartzView::drawArrayRefresh()
{
    ns::logf("ALL_COUNT = %d, start_draw_index = %d", m_allCount, m_drawIndex);
    // The zoom is process-wide and may have changed since the load: the
    // window is cut to fit the series every time.
    m_window = AFKLineWindow::clamped(m_drawIndex, AFSetting::AF_DRAW_COUNT(), m_allCount);
    // Takes over the corrected start, so the next pan counts from what is on screen.
    m_drawIndex = m_window.start();
    const std::span<const AFKLineBar> window = kLineDrawBars();
    ns::logf(" kLineDrawArray count = %d", window.size());
    m_candles = AFMarketData::data()->kLineCandles(window.data(), window.size());
    setNeedsDisplay();
}

ns::Value AFKLineQuartzView::kLineDrawArray() const
{
    const std::span<const AFKLineBar> window = kLineDrawBars();
    return AFKLineBarList::toValue(window.data(), window.data() + window.size());
}

ns::Value AFKLineQuartzView::fingerKLine() const
{
    // The index survives a reload, and the new series may be shorter.
    if (!m_fingerIndex || *m_fingerIndex >= m_kLineArray->size())
        return ns::Value();
    return (*m_kLineArray)[*m_fingerIndex].toValue();
}

void AFKLineQuartzView::touchMoveRefreshDrawArray()
{
    ns::logf(" start_touch_x = %f, move_touch_x = %f", m_startTouchX, m_moveTouchX);
    if (m_startTouchX == m_moveTouchX)
        return;
    const bool right = m_startTouchX < m_moveTouchX;
    ns::log(right ? "向右移动" : "向左移动");
    // The anchor stays put on a short move, so slow ones add up: from 100, a move to 101 does
    // nothing and one to 102 shifts a bar.
    if (std::fabs(m_moveTouchX - m_startTouchX) < kPanDistance)
        return;
    // The anchor follows even at either end of the series, so a finger that turns back is measured
    // from where it turned. A longer jump still shifts just one bar.
    m_startTouchX = m_moveTouchX;
    // A finger moving right pulls older bars in.
    if (right ? m_drawIndex <= m_minDrawIndex : m_drawIndex >= m_newestIndex)
        return;
    m_drawIndex += right ? -1 : 1;
    drawArrayRefresh();
    // Reached only when the window has moved; 1 stands for older bars, 2 for newer.
    if (auto kpi = kpiQuartzView())
        kpi->touchMoveRefreshDrawArrayWithOrientation(right ? 1 : 2);
}

void AFKLineQuartzView::kLineForAFFingerView()
{
    ns::logf(" move_touch_x = %f, VIEW_W = %f ", m_moveTouchX, m_viewW);
    // Outside the width taken at the last load the crosshair stays where it was.
    if (m_moveTouchX < 0 || m_moveTouchX > m_viewW)
        return;
    if (auto finger = afFingerView())
        finger->fingerKLineDataRefreshWithX(m_moveTouchX);
}

void AFKLineQuartzView::kLineCurrentPointInfo(float x)
{
    m_fingerIndex.reset();
    // No bar lies left of the chart or right of the window's last bar; the
    // MA values then keep the last ones shown.
    const double index = std::floor(x / barStep());
    // Written as a negated test so that NaN returns too, and done before the cast, which is
    // undefined for a negative or oversized double.
    if (!(index >= 0 && index < static_cast<double>(kLineDrawBars().size())))
        return;
    const std::size_t i = static_cast<std::size_t>(index);
    // Counted from the start of the series, not of the window. With a step of 9, x 40 is slot 4;
    // in a window starting at 20 that is bar 24.
    m_fingerIndex = static_cast<std::size_t>(m_window.start()) + i;
    auto pick = [&](const AFSeries& all, float& out) {
        AFSeries window = m_window.slice(all);
        if (i < window.size())
            out = window[i];
    };
    pick(m_localMA5, m_fingerMA5);
    pick(m_localMA10, m_fingerMA10);
    pick(m_localMA20, m_fingerMA20);
}

void AFKLineQuartzView::drawInContext(cg::Context& context, const ui::Rect&)
{
    ns::log("------- StockDayQuartzView drawInContext ----");
    drawBackGround(context);
    // When this answers true the grid alone is painted and the delegate is not told.
    if (takeDistroy())
        return;
    drawZhuTai(context);
    drawMA(context);
    // Comes after drawMA, which sets the last averages of this window.
    if (auto d = delegate())
        d->kLineQuartzViewDataRefresh();
}

void AFKLineQuartzView::touchesBegan(const std::vector<ui::Touch>& touches)
{
    if (touches.empty())
        return;
    m_isTouchDown = true;
    if (auto d = delegate())
        d->kLineQuartzViewTouchBegan();
    const ui::Point start = touches.front().locationInView(this);
    m_startTouchX = static_cast<float>(start.x);
    ns::logf("startPoint = %f, startPoint = %f ", start.x, start.y);
    // On a view 300 high, a touch above y 100 starts the crosshair and a lower one pans.
    if (start.y < frame().size.height / 3) {
        m_gesture = Gesture::Crosshair;
        if (auto finger = afFingerView()) {
            finger->fingerViewType(2);
            finger->setHidden(false);
        }
        // No move has happened yet; the start point stands in for one, so the panel is filled at
        // touch-down.
        m_moveTouchX = m_startTouchX;
        kLineForAFFingerView();
    } else {
        m_gesture = Gesture::Pan;
    }
}

void AFKLineQuartzView::touchesMoved(const std::vector<ui::Touch>& touches)
{
    if (!m_isTouchDown || touches.empty())
        return;
    m_moveTouchX = static_cast<float>(touches.front().locationInView(this).x);
    if (m_gesture == Gesture::Pan)
        touchMoveRefreshDrawArray();
    else
        kLineForAFFingerView();
}

void AFKLineQuartzView::touchesEnded(const std::vector<ui::Touch>&)
{
    // Tested before m_gesture is cleared below; a pan never showed the overlay, so it leaves it
    // alone.
    if (m_gesture == Gesture::Crosshair) {
        if (auto finger = afFingerView()) {
            finger->setHidden(true);
            finger->destioy();
        }
    }
    m_isTouchDown = false;
    m_gesture = Gesture::None;
    if (auto d = delegate())
        d->kLineQuartzViewTouchesEnded();
}

// A cancelled touch must clean up as well, or the crosshair would stay on screen.
void AFKLineQuartzView::touchesCancelled(const std::vector<ui::Touch>& touches) { touchesEnded(touches); }

void AFKLineQuartzView::drawBackGround(cg::Context& context) const
{
    drawGrid(context, { AFSetting::QUARTZ_KLINE_W(), AFSetting::QUARTZ_KLINE_H() }, 0.6, GridRows::Quarters);
}

void AFKLineQuartzView::drawZhuTai(cg::Context& context) const
{
    if (!m_candles)
        return;
    context.setLineWidth(1.0);
    context.setStrokeColor(cg::Color::white());
    // Rising bars are hollow red boxes, falling ones solid green; the
    // shadows take the body's colour.
    for (const AFMarketData::Candle& candle : *m_candles) {
        const ui::Rect body { candle.x, candle.y, candle.width, candle.height };
        if (candle.up) {
            context.setStrokeColor(cg::Color::red());
            strokeBox(context, body);
        } else {
            context.setFillColor(cg::Color::green());
            fillBox(context, body);
            context.setStrokeColor(cg::Color::green());
        }
        // Each candle's shadows are stroked on their own, as the colour may change with the next
        // one.
        context.beginPath();
        if (candle.hasHigh)
            addSegment(context, { candle.centre, candle.y }, { candle.centre, candle.highY });
        if (candle.hasLow)
            addSegment(context, { candle.centre, candle.lowTop }, { candle.centre, candle.lowY });
        strokeAdded(context);
    }
}

void AFKLineQuartzView::drawMA(cg::Context& context)
{
    if (m_localMA5.empty())
        return;
    ns::logf(" localMA5ListArray = %d, S_DRAW_INDEX = %d", m_localMA5.size(), m_drawIndex);
    // Averages that do not fill the window draw no line, and the last values stay as they were.
    if (static_cast<long>(m_localMA5.size()) < m_window.count())
        return;
    const AFSeries ma5 = m_window.slice(m_localMA5);
    const AFSeries ma10 = m_window.slice(m_localMA10);
    const AFSeries ma20 = m_window.slice(m_localMA20);
    ns::logf(" ma5ListArray = %d", ma5.size());

    // Each point sits at its candle's centre, on the scale of the last
    // window that had a price range.
    const double step = barStep();
    // y grows downwards, so the price is taken off the height: with h 200, scale 4 and low 10, a
    // value of 35 lands at 200 - 4 * 25 = 100.
    const double h = AFSetting::QUARTZ_KLINE_H();
    auto model = AFMarketData::data();
    const double scale = model->lastKLineMinH();
    const double low = model->lastKLineLow();
    // Also hands back the value at the window's right edge; an empty slice leaves the earlier one.
    auto line = [&](const AFSeries& values, const cg::Color& color, float& last) {
        std::vector<ui::Point> points;
        points.reserve(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            points.push_back({ step * 0.5 + step * static_cast<double>(i), h - scale * (values[i] - low) });
        strokePolyline(context, points, color, 1.0);
        if (!values.empty())
            last = values.back();
    };
    line(ma5, cg::Color::fromRGB(0xFFFFFF), m_lastMa5);
    line(ma10, cg::Color::fromRGB(0xFFFF00), m_lastMa10);
    line(ma20, cg::Color::magenta(), m_lastMa20);
}
