/*
 * Draws the indicator pane: each drawRect paints the grid, drops the lists if the model has moved
 * on to another series, and hands over to the drawing of the chosen type. The first drawing of a
 * type computes its lists through prepareMacd or prepareKdj, and later ones reuse them. Entry i of
 * a kept list belongs to playable bar i, so a drawing reads just the first drawCount() entries and
 * takes its scale from those alone.
 */
#include "community/game/M2001QuartzKpi.h"

#include "AFLib/ALKdj.h"
#include "AFLib/ALMacd.h"
#include "community/game/M2001Data.h"
#include "community/game/M2001QuartzKLine.h"
#include "platform/graphics/Context.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <tuple>
#include <utility>

namespace {

constexpr std::size_t kKept = M2001Data::kPlayBars;

// Gives an empty list when there are fewer than 60 values, which the prepare methods then refuse
// by its size. From 250 values it takes those at 190 to 249.
AFSeries lastValues(const std::optional<AFSeries>& list)
{
    if (!list || list->size() < kKept)
        return {};
    return AFSeries(list->end() - kKept, list->end());
}

// A polyline through the finite points; a point that is not a number is
// left out.
template <typename Point>
void polyline(cg::Context& context, const cg::Color& colour, int count, Point point)
{
    context.beginPath();
    bool started = false;
    for (int i = 0; i < count; ++i) {
        auto [x, y] = point(i);
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        if (started)
            context.lineTo(x, y);
        else
            context.moveTo(x, y);
        started = true;
    }
    if (!started)
        return;
    context.setStrokeColor(colour);
    context.strokePath();
}

// The scale of a drawing: the finite values of the lists' first `count`
// entries widen the range, which starts at (100000, 0).
std::pair<float, float> valueRange(std::initializer_list<const AFSeries*> lists, int count)
{
    // high starts at 0 and so never falls below it: values from -3 to -1 give the range (-3, 0).
    float low = 100000.0f;
    float high = 0;
    for (int i = 0; i < count; ++i)
        for (const AFSeries* list : lists) {
            float v = (*list)[std::size_t(i)];
            if (!std::isfinite(v))
                continue;
            high = std::max(high, v);
            low = std::min(low, v);
        }
    return { low, high };
}

}  // namespace

M2001QuartzKpi::M2001QuartzKpi(ui::Rect frame, std::shared_ptr<M2001Data> model)
    : ui::View(frame)
    , m_W(static_cast<float>(frame.width()))
    , m_H(static_cast<float>(frame.height()))
    , m_model(std::move(model))
{
}

// Defined here because the unique_ptr members need the full ALMacd and ALKdj types, which the
// header only declares.
M2001QuartzKpi::~M2001QuartzKpi() = default;

void M2001QuartzKpi::setKpiType(int type)
{
    m_kpiType = type;
    setNeedsDisplay();
}

void M2001QuartzKpi::changeKpiType()
{
    // KDJ goes back to MACD; 0 and MACD go up by one, to MACD and KDJ; another number stays as it
    // is. Unlike setKpiType, this does not ask for a redraw.
    if (m_kpiType == KDJ)
        m_kpiType = MACD;
    else if (m_kpiType == 0 || m_kpiType == MACD)
        m_kpiType += 1;
}

std::string M2001QuartzKpi::kpiName() const { return m_kpiType == MACD ? "MACD" : m_kpiType == KDJ ? "KDJ" : ""; }

void M2001QuartzKpi::drawRect(cg::Context& context, const ui::Rect&)
{
    M2001QuartzKLine::drawGrid(context, m_W, m_H, { 0.5 });
    dropListsOfAnOldSeries();
    if (m_kpiType == MACD)
        drawMACD(context);
    else if (m_kpiType == KDJ)
        drawKDJ(context);
}

void M2001QuartzKpi::dropListsOfAnOldSeries()
{
    if (!m_model || m_model->seriesGeneration() == m_seriesGeneration)
        return;
    m_seriesGeneration = m_model->seriesGeneration();
    // An empty pointer is what makes the prepare methods compute again, so the calculators must go
    // together with the lists.
    m_alMacd.reset();
    m_alKdj.reset();
    for (AFSeries* list :
        { &m_macdListArray, &m_difListArray, &m_dmListArray, &m_kArrayData, &m_dArrayData, &m_jArrayData })
        list->clear();
}

bool M2001QuartzKpi::prepareMacd()
{
    // The calculator is also the mark that the work is done: a series too short for 60 values is
    // not computed again on every drawing, while an empty one is tried again next time.
    if (!m_alMacd && m_model && m_model->klineArrayCount() > 0) {
        m_alMacd = std::make_unique<ALMacd>();
        m_alMacd->initKlineArray(m_model->klineArray());
        m_alMacd->macdData();
        m_macdListArray = lastValues(m_alMacd->macdListArray());
        m_difListArray = lastValues(m_alMacd->difListArray());
        m_dmListArray = lastValues(m_alMacd->dmListArray());
    }
    return m_macdListArray.size() == kKept && m_difListArray.size() == kKept && m_dmListArray.size() == kKept;
}

bool M2001QuartzKpi::prepareKdj()
{
    if (!m_alKdj && m_model && m_model->klineArrayCount() > 0) {
        m_alKdj = std::make_unique<ALKdj>();
        m_alKdj->initKlineArray(m_model->klineArray());
        m_alKdj->kdjData();
        m_kArrayData = lastValues(m_alKdj->kArrayData());
        m_dArrayData = lastValues(m_alKdj->dArrayData());
        m_jArrayData = lastValues(m_alKdj->jArrayData());
    }
    return m_kArrayData.size() == kKept && m_dArrayData.size() == kKept && m_jArrayData.size() == kKept;
}

void M2001QuartzKpi::drawMACD(cg::Context& context)
{
    // The lists are filled only from a model, so past this check m_model is set.
    if (!prepareMacd())
        return;
    const int k = std::min(m_model->drawCount(), int(kKept));
    std::tie(m_macdMin, m_macdMax) = valueRange({ &m_macdListArray, &m_difListArray, &m_dmListArray }, k);
    const float b = m_W / M2001Data::kPlayBars;
    // The zero line divides the height in the ratio of the two extremes. With a maximum of 0.6 and
    // a minimum of -0.4 on a height of 50, s is 50 and y0 is 30: 0.6 reaches the top at 0 and -0.4
    // the bottom at 50.
    const float range = std::fabs(m_macdMax) + std::fabs(m_macdMin);
    // All zero: no scale, the zero line in the middle.
    const float s = range > 0 ? m_H / range : 0;
    const float y0 = s > 0 ? s * std::fabs(m_macdMax) : m_H / 2;
    auto cx = [b](int i) { return b * 0.5f + b * float(i); };

    context.setLineWidth(2.0);
    for (int i = 0; i < k; ++i) {
        float value = m_dmListArray[std::size_t(i)];
        if (!std::isfinite(value))
            continue;
        context.setStrokeColor(value > 0 ? cg::Color(1, 0, 0, 1) : cg::Color(0, 1, 0, 1));
        context.beginPath();
        context.moveTo(cx(i), y0);
        context.lineTo(cx(i), value > 0 ? y0 - s * value : y0 + s * std::fabs(value));
        context.strokePath();
    }
    context.setLineWidth(1.0);
    auto line = [&](const AFSeries& list) {
        return [&](int i) { return std::pair<float, float>(cx(i), y0 - s * list[std::size_t(i)]); };
    };
    polyline(context, cg::Color(1, 1, 1, 1), k, line(m_difListArray));
    polyline(context, cg::Color(1, 1, 0, 1), k, line(m_macdListArray));
}

void M2001QuartzKpi::drawKDJ(cg::Context& context)
{
    if (!prepareKdj())
        return;
    const int k = std::min(m_model->drawCount(), int(kKept));
    // The range fills the whole height: with values from 20 to 80 on a height of 50, 80 lies at y
    // 0, 50 at 25 and 20 at 50.
    std::tie(m_kdjMin, m_kdjMax) = valueRange({ &m_kArrayData, &m_dArrayData, &m_jArrayData }, k);
    const float b = m_W / M2001Data::kPlayBars;
    // Constant lines have no scale: they lie on the middle line.
    const float s = m_kdjMax > m_kdjMin ? m_H / (m_kdjMax - m_kdjMin) : 0;
    context.setLineWidth(1.0);
    auto line = [&](const AFSeries& list) {
        return [&, s](int i) {
            // A value that is not finite must stay so in the result, even on the flat middle line,
            // or polyline would not leave it out.
            float v = list[std::size_t(i)];
            return std::pair<float, float>(
                b * float(i), s > 0 ? m_H - s * (v - m_kdjMin) : (std::isfinite(v) ? m_H / 2 : v));
        };
    };
    polyline(context, cg::Color(1, 1, 1, 1), k, line(m_kArrayData));
    polyline(context, cg::Color(1, 1, 0, 1), k, line(m_dArrayData));
    polyline(context, cg::Color(1, 0, 1, 1), k, line(m_jArrayData));
}
