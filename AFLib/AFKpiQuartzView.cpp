/*
 * Computes and draws the indicator sub-chart. Loading bars only stores their columns, places the
 * window and asks for a redraw. The drawing pass then computes the selected indicator if that has
 * not been done for these bars, cuts its series to the visible window, derives the bounds and last
 * values from the cut and strokes the result. Full series are kept per type, so returning to an
 * indicator costs only a new cut. The bounds and crosshair values that the owner reads come from
 * this pass, which is why the delegate is called at its end.
 */
#include "AFLib/AFKpiQuartzView.h"

#include "AFLib/AFBOLL.h"
#include "AFLib/AFCCI.h"
#include "AFLib/AFKDJ.h"
#include "AFLib/AFKpiOBV.h"
#include "AFLib/AFMACD.h"
#include "AFLib/AFPSY.h"
#include "AFLib/AFRSI.h"
#include "AFLib/AFSetting.h"
#include "AFLib/AFVOL.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Context.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct SeriesStyle {
    int series;  // 0 A, 1 B, 2 C
    cg::Color color;
};

// What sets each indicator's vertical scale, and its lines in drawing order.
// MACD draws its histogram (C) and VOL its bars (A) before these lines.
struct KpiStyle {
    // Series whose visible values set the bounds in cutWindow(). It is empty for VOL, which scales
    // by m_volMax instead.
    std::vector<int> scaled;
    std::vector<SeriesStyle> lines;
};

// The rows follow the order of KpiType. The type must already be in range, which drawInContext()
// checks before any drawing starts.
const KpiStyle& styleOf(int type)
{
    static const std::array<KpiStyle, AFKpiQuartzView::kKpiTypeCount> styles = { {
        { { 0, 1, 2 }, { { 0, cg::Color::white() }, { 1, cg::Color::yellow() } } },             // MACD
        { {}, { { 1, cg::Color::yellow() }, { 2, cg::Color::magenta() } } },                     // VOL
        { { 0, 1 }, { { 0, cg::Color::white() }, { 1, cg::Color::yellow() } } },                 // RSI
        { { 1, 2 },
          { { 0, cg::Color::white() }, { 1, cg::Color::yellow() }, { 2, cg::Color::magenta() } } },  // BOLL
        { { 0, 1, 2 },
          { { 0, cg::Color::white() }, { 1, cg::Color::yellow() }, { 2, cg::Color::magenta() } } },  // KDJ
        { { 0 }, { { 0, cg::Color::white() } } },                                                 // OBV
        { { 0 }, { { 0, cg::Color::yellow() } } },                                                // CCI
        { { 0 }, { { 0, cg::Color::yellow() } } },                                                // PSY
    } };
    return styles[static_cast<std::size_t>(type)];
}

// A calculator without a line gives an empty series, for which the drawing loops show nothing.
AFSeries orEmpty(const std::optional<AFSeries>& series) { return series.value_or(AFSeries()); }

// The points of a window's series: slot i at x0 + u * i.
std::vector<ui::Point> plot(const AFSeries& values, double x0, double u, auto y)
{
    std::vector<ui::Point> out;
    out.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        out.push_back({ x0 + u * static_cast<double>(i), y(values[i]) });
    return out;
}

// Follows the current zoom: 300 points and 60 visible bars give slots 5 points wide.
double slotWidth() { return AFSetting::QUARTZ_KPI_W() / AFSetting::AF_DRAW_COUNT(); }

}  // namespace

void AFKpiQuartzView::initKLineArray(const ns::Value& bars, int kpiType, bool isLast)
{
    initKLineArray(AFKLineBarList::fromValue(bars), kpiType, isLast);
}

void AFKpiQuartzView::initKLineArray(const AFKLineBars& bars, int kpiType, bool isLast)
{
    // The panned-back test has to run before m_allCount is overwritten, because it compares the
    // window with the old series. With 100 old bars and 20 visible, a start of 80 ends at the
    // newest bar and follows the update, while a start of 79 keeps its place.
    const long dc = AFSetting::AF_DRAW_COUNT();
    // A live update while older bars are shown is kept, but the user's
    // place stays: the window moves only by the user's pans.
    const bool pannedBack = isLast && m_drawIndex + dc < m_allCount;
    if (isLast)
        ns::log(pannedBack ? " kpi no need udate last k line data " : " kpi udate last k line data ");
    m_columns = AFBarColumns::read(bars);
    m_kpiType = kpiType;
    m_allCount = static_cast<long>(m_columns.close.size());
    // With 100 bars and 60 visible this is 40; a series that fits as a whole starts at 0.
    m_newestIndex = m_allCount > dc ? m_allCount - dc : 0;
    // Indexes count from the oldest bar, so a kept start still names the same bar after newer ones
    // are appended. The minimum matters when the new series is shorter.
    m_drawIndex = pannedBack ? std::min(m_drawIndex, m_newestIndex) : m_newestIndex;
    initData();
    drawArrayRefresh();
}

// Has to follow every change of m_columns: compute() skips a type already marked as computed, so
// without this the old lines would be drawn for the new bars.
void AFKpiQuartzView::initData()
{
    m_lines = {};
    m_volUp.clear();
    m_volMax = 0;
}

void AFKpiQuartzView::changeKpiType(int kpiType)
{
    // Computing waits for the next draw, and the window start is left alone.
    m_kpiType = kpiType;
    drawArrayRefresh();
}

void AFKpiQuartzView::drawArrayRefresh()
{
    ns::logf("ALL_COUNT = %d, S_DRAW_INDEX = %d", m_allCount, m_drawIndex);
    setNeedsDisplay();
}

// A step past either end leaves the index where it is. If the zoom has changed since the load,
// drawKpi() clamps the index again before using it.
void AFKpiQuartzView::touchMoveRefreshDrawArrayWithOrientation(int orientation)
{
    if (orientation == 1) {
        if (m_drawIndex >= 1)
            --m_drawIndex;
    } else if (m_drawIndex < m_newestIndex) {
        ++m_drawIndex;
    }
    setNeedsDisplay();
}

ns::Value AFKpiQuartzView::kpiCurrentPointInfo(float x) const
{
    const int dc = AFSetting::AF_DRAW_COUNT();
    // With a chart 300 points wide and 60 bars, x = 12 gives floor(12 / 5), which is slot 2.
    const double index = std::floor(x / (AFSetting::QUARTZ_KLINE_W() / dc));
    // The test is negated so that a NaN index also ends here; it would pass a plain check for
    // being out of range.
    if (!(index >= 0 && index < dc))
        return ns::Value();
    ns::Value info = ns::Value::object();
    const char* keys[] = { "kipPointA", "kipPointB", "kipPointC" };
    const bool known = m_kpiType >= 0 && m_kpiType < kKpiTypeCount;
    for (std::size_t k = 0; k < 3; ++k) {
        info[keys[k]] = "0";
        if (!known)
            continue;
        const AFSeries& window = m_lines[static_cast<std::size_t>(m_kpiType)].window[k];
        if (static_cast<std::size_t>(index) < window.size())
            info[keys[k]] = window[static_cast<std::size_t>(index)];
    }
    return info;
}

void AFKpiQuartzView::drawInContext(cg::Context& context, const ui::Rect&)
{
    drawGrid(context, { AFSetting::QUARTZ_KPI_W(), AFSetting::QUARTZ_KPI_H() }, 0.5, GridRows::Middle);
    // When this answers true, only the grid is drawn and the delegate is not called.
    if (takeDistroy())
        return;
    // The range test protects the array lookups by type further down. With no bars or an unknown
    // type the delegate is still told, so the owner can refresh its captions.
    if (m_kpiType >= 0 && m_kpiType < kKpiTypeCount && m_allCount > 0)
        drawKpi(context, m_kpiType);
    NotifKpiDateUpdate();
}

void AFKpiQuartzView::NotifKpiDateUpdate()
{
    // Locking keeps the delegate alive during the call; if it is already gone, nothing is sent.
    if (auto d = delegate())
        d->kpiQuartzViewDrawEnd();
}

// Fills the full-length series of one type, once per bar array. The MACD and OBV calculators are
// process-wide instances, so the bars are loaded, the lines computed and the results copied out in
// one go, before another user can load different bars into them.
void AFKpiQuartzView::compute(int type)
{
    Lines& lines = m_lines[static_cast<std::size_t>(type)];
    if (lines.computed)
        return;
    // Set even if the calculator then yields nothing, so that a series with too few bars is not
    // tried again on each redraw.
    lines.computed = true;
    const int dc = AFSetting::AF_DRAW_COUNT();
    const AFBarColumns& bars = m_columns;
    switch (type) {
    case MACD: {
        auto macd = AFMACD::app();
        macd->initKlineArray(bars);
        // The count only reaches a log line there; the lines cover the whole series.
        macd->macdData(dc);
        lines.full = { orEmpty(macd->kpiDifListArray()), orEmpty(macd->kpiMacdListArray()),
                       orEmpty(macd->kpiDmListArray()) };
        break;
    }
    case VOL: {
        auto vol = AFVOL::app();
        vol->initKlineArray(bars);
        m_volMax = vol->maxVolume(dc);
        m_volUp.clear();
        // Volumes and flags are added in step, so one bar index serves both in drawVol().
        for (const AFVOL::VolumeBar& bar : vol->volBarData()) {
            lines.full[0].push_back(bar.volume);
            m_volUp.push_back(bar.up);
        }
        lines.full[1] = orEmpty(vol->volLineData(5));
        lines.full[2] = orEmpty(vol->volLineData(10));
        break;
    }
    case RSI: {
        auto rsi = AFRSI::app();
        rsi->initKlineArray(bars);
        lines.full[0] = orEmpty(rsi->rsiData(6, dc));
        lines.full[1] = orEmpty(rsi->rsiData(12, dc));
        break;
    }
    case BOLL: {
        auto boll = AFBOLL::app();
        boll->initKlineArray(bars);
        boll->bollData(10, dc);
        lines.full = { orEmpty(boll->kaverageArray()), orEmpty(boll->kupArray()), orEmpty(boll->kdownArray()) };
        break;
    }
    case KDJ: {
        auto kdj = AFKDJ::app();
        kdj->initKlineArray(bars);
        kdj->kdjData();
        lines.full = { orEmpty(kdj->kArrayData()), orEmpty(kdj->dArrayData()), orEmpty(kdj->jArrayData()) };
        break;
    }
    case OBV: {
        auto obv = AFKpiOBV::app();
        obv->initKlineArray(bars);
        // The 12 only sets how many bars are needed: 22 give no line, 23 do.
        obv->obvData(12);
        lines.full[0] = orEmpty(obv->kObvArray());
        break;
    }
    case CCI: {
        auto cci = AFCCI::app();
        cci->initKlineArray(bars);
        cci->cciData();
        lines.full[0] = orEmpty(cci->kCCIArray());
        break;
    }
    case PSY: {
        auto psy = AFPSY::app();
        psy->initKlineArray(bars);
        psy->psyData();
        lines.full[0] = orEmpty(psy->kPSYArray());
        break;
    }
    }
}

// Derives what the drawing methods and getters read from the full series. m_window must already be
// set for this draw.
void AFKpiQuartzView::cutWindow(Lines& lines, const std::vector<int>& scaled)
{
    // One past the last visible bar: with start 40 and count 60, a series needs 100 values to be
    // shown.
    const std::size_t end = static_cast<std::size_t>(m_window.start() + m_window.count());
    for (std::size_t k = 0; k < 3; ++k) {
        // A series that does not reach the window's end (too few bars for
        // its period) shows nothing.
        lines.window[k] = lines.full[k].size() >= end ? m_window.slice(lines.full[k]) : AFSeries();
        // An empty window leaves the earlier value in place, which is 0 after initData().
        if (!lines.window[k].empty())
            lines.last[k] = lines.window[k].back();
    }
    // The top includes 0; the bottom is the lowest value shown, so that
    // prices above any fixed floor still fill the chart.
    float low = std::numeric_limits<float>::max();
    // Values 3 and 8 give the bounds 3 and 8, while -8 and -3 give -8 and 0.
    float high = 0;
    for (int k : scaled)
        for (float v : lines.window[static_cast<std::size_t>(k)]) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    // The start value survives when no scaled series has a value, as for VOL; 0 then takes its
    // place.
    lines.min = low == std::numeric_limits<float>::max() ? 0 : low;
    lines.max = high;
}

void AFKpiQuartzView::drawKpi(cg::Context& context, int type)
{
    compute(type);
    // The window is cut here, at the zoom of this draw, so it never reaches
    // past the bars.
    m_window = AFKLineWindow::clamped(m_drawIndex, AFSetting::AF_DRAW_COUNT(), m_allCount);
    // Stored back so that the next pan step starts from what is on screen. If 100 bars are zoomed
    // out from 20 to 60 visible, a start of 80 becomes 40.
    m_drawIndex = m_window.start();
    Lines& lines = m_lines[static_cast<std::size_t>(type)];
    cutWindow(lines, styleOf(type).scaled);
    if (type == MACD)
        drawMacd(context, lines);
    else if (type == VOL)
        drawVol(context, lines);
    else
        drawLines(context, type, lines);
}

void AFKpiQuartzView::drawMacd(cg::Context& context, const Lines& lines) const
{
    const double h = AFSetting::QUARTZ_KPI_H();
    const double u = slotWidth();
    // The zero level sits |max| down from the top; all-zero (or unusable)
    // bounds put it at mid-height.
    const double extent = std::fabs(lines.max) + std::fabs(lines.min);
    const bool usable = extent > 0 && std::isfinite(h / extent);
    // With h = 100, max 3 and min -1, k is 25 and the zero level lies at 75, so 3 lands on 0 and
    // -1 on 100.
    const double k = usable ? h / extent : 0;
    const double y0 = usable ? std::fabs(lines.max) * k : h * 0.5;
    auto y = [&](float v) { return y0 - k * v; };

    context.setLineWidth(2);
    const AFSeries& histogram = lines.window[2];
    for (std::size_t i = 0; i < histogram.size(); ++i) {
        const double x = u * static_cast<double>(i) + u / 2;
        context.setStrokeColor(histogram[i] > 0 ? cg::Color::red() : cg::Color::green());
        context.beginPath();
        addSegment(context, { x, y0 }, { x, y(histogram[i]) });
        strokeAdded(context);
    }
    // Drawn after the histogram so that the lines lie on top, and shifted by the same half slot so
    // that a point and its bar share one x.
    for (const SeriesStyle& s : styleOf(MACD).lines)
        strokePolyline(context, plot(lines.window[static_cast<std::size_t>(s.series)], u / 2, u, y), s.color, 1);
}

void AFKpiQuartzView::drawVol(cg::Context& context, const Lines& lines) const
{
    const double h = AFSetting::QUARTZ_KPI_H();
    // A maximum of 0 makes this infinite; the check below returns before k is used.
    const double k = h / m_volMax;
    // No volume at all: no bars and no averages to show.
    if (!(m_volMax > 0) || !std::isfinite(k))
        return;
    const double u = slotWidth();
    // Volumes stand on the bottom edge: with h = 100 and a maximum of 2000, a volume of 500 is 25
    // high and its top is at 75.
    auto y = [&](float v) { return h - k * v; };

    context.setLineWidth(0.8);
    const AFSeries& volumes = lines.window[0];
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        // The flags cover the whole series, so the slot has to be shifted by the window start to
        // find its own bar.
        const std::size_t bar = static_cast<std::size_t>(m_window.start()) + i;
        // One point stays free on each side, so neighbouring boxes do not touch: a slot of 5
        // points holds a box 3 wide.
        const ui::Rect box { u * static_cast<double>(i) + 1, y(volumes[i]), u - 2, std::trunc(k * volumes[i]) };
        if (bar < m_volUp.size() && m_volUp[bar]) {
            context.setStrokeColor(cg::Color::red());
            strokeBox(context, box);
        } else {
            context.setFillColor(cg::Color::green());
            fillBox(context, box);
        }
    }
    for (const SeriesStyle& s : styleOf(VOL).lines)
        strokePolyline(context, plot(lines.window[static_cast<std::size_t>(s.series)], 0, u, y), s.color, 1);
}

void AFKpiQuartzView::drawLines(cg::Context& context, int type, const Lines& lines) const
{
    const double h = AFSetting::QUARTZ_KPI_H();
    // Equal bounds divide by zero here, and the non-finite result is what marks the scale as flat.
    const double k = h / (static_cast<double>(lines.max) - lines.min);
    // Equal bounds have no scale: the lines lie flat at mid-height, except
    // OBV, which then draws nothing.
    const bool flat = !(std::isfinite(k) && k > 0);
    if (flat && type == OBV)
        return;
    // With h = 100 and bounds 20 and 70, k is 2 and a value of 45 lands at 50.
    auto y = [&](float v) { return flat ? h * 0.5 : h - k * (v - lines.min); };
    for (const SeriesStyle& s : styleOf(type).lines)
        strokePolyline(context, plot(lines.window[static_cast<std::size_t>(s.series)], 0, slotWidth(), y), s.color,
                       1);
}
