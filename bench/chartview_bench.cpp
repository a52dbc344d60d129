// The K-line area of the quote detail screen as the finger pans it: the
// window is cut and converted to candles, then the K-line chart (with its
// three MA lines), the MACD sub-chart and the captions around them (the MA
// values above, the price scale at the right) are painted on the raster
// context. A pan step must fit a 16 ms frame.
//
// Each measured path runs beside a baseline in the same run: a plain cairo +
// pango program that works out the same picture from the bars with its own
// geometry and paints it into a surface of the same size. The baselines
// check at set-up that they paint the very pixels the views paint
// ("differingPixels").

#include "AFLib/AFFingerView.h"
#include "AFLib/AFKLineQuartzView.h"
#include "AFLib/AFKpiQuartzView.h"
#include "AFLib/AFMACD.h"
#include "AFLib/AFMarketData.h"
#include "AFLib/AFSeriesMath.h"
#include "AFLib/AFSetting.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/Label.h"

#include "bench/BenchSupport.h"
#include "bench/PixelDifference.h"
#include "bench/PlainPangoText.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

ui::Touch at(double x)
{
    ui::Touch touch;
    touch.location = { x, 150 };
    return touch;
}

constexpr cg::Size kAreaSize { 320, 304 };
constexpr double kKLineTop = 20;
constexpr double kKpiTop = 252;

// The charts and captions, laid out as the quote detail screen lays them;
// the captions follow each K-line draw as the screen's do.
class KLineArea : public AFKLineQuartzViewDelegate {
public:
    static std::shared_ptr<KLineArea> make(const ns::Value& bars)
    {
        auto area = std::make_shared<KLineArea>();
        area->m_kLine->setKpiQuartzView(area->m_kpi);
        area->m_kLine->setDelegate(area);
        area->m_kLine->initKLineArray(bars, "day", false);
        area->m_kpi->initKLineArray(bars, AFKpiQuartzView::MACD, false);
        return area;
    }

    KLineArea()
    {
        const std::array<cg::Color, 3> maColors { cg::Color::white(), cg::Color::fromRGB(0xf0c040),
                                                  cg::Color::fromRGB(0xe040e0) };
        for (std::size_t i = 0; i < m_maLabels.size(); ++i)
            m_maLabels[i] = caption({ 52 + 72.0 * double(i), 3, 72, 14 }, maColors[i]);
        const std::array<double, 5> priceTops { 20, 71, 122, 173, 220 };
        for (std::size_t i = 0; i < m_priceLabels.size(); ++i)
            m_priceLabels[i] = caption({ 272, priceTops[i], 48, 12 }, cg::Color::white());
    }

    AFKLineQuartzView& kLine() { return *m_kLine; }

    void kLineQuartzViewDataRefresh() override
    {
        auto model = AFMarketData::data();
        const double high = model->lastKLineHigh();
        const double low = model->lastKLineLow();
        for (std::size_t i = 0; i < m_priceLabels.size(); ++i)
            m_priceLabels[i]->setText(
                price(i + 1 == m_priceLabels.size() ? low : high - (high - low) * 0.25 * double(i)));
        m_maLabels[0]->setText("5=" + price(m_kLine->lastMa5()));
        m_maLabels[1]->setText("10=" + price(m_kLine->lastMa10()));
        m_maLabels[2]->setText("20=" + price(m_kLine->lastMa20()));
    }

    void draw(cg::Context& context)
    {
        context.setFillColor(cg::Color::black());
        context.fillRect({ { 0, 0 }, kAreaSize });
        context.save();
        context.translate(0, kKLineTop);
        m_kLine->drawRect(context, m_kLine->bounds());
        context.restore();
        context.save();
        context.translate(0, kKpiTop);
        m_kpi->drawRect(context, m_kpi->bounds());
        context.restore();
        drawCaptions(context);
    }

    void drawCaptions(cg::Context& context)
    {
        for (const auto& label : m_maLabels)
            drawOver(context, *label);
        for (const auto& label : m_priceLabels)
            drawOver(context, *label);
    }

private:
    static std::shared_ptr<ui::Label> caption(ui::Rect frame, const cg::Color& color)
    {
        auto label = std::make_shared<ui::Label>(frame);
        label->setFont(cg::Font::systemFont(10));
        label->setTextColor(color);
        return label;
    }

    static void drawOver(cg::Context& context, ui::View& view)
    {
        context.save();
        context.translate(view.frame().origin.x, view.frame().origin.y);
        view.drawHierarchy(context);
        context.restore();
    }

    static std::string price(double value) { return AFFingerView::priceText(value, 2); }

    std::shared_ptr<AFKLineQuartzView> m_kLine = std::make_shared<AFKLineQuartzView>(ui::Rect { 0, 0, 270, 212 });
    std::shared_ptr<AFKpiQuartzView> m_kpi = std::make_shared<AFKpiQuartzView>(ui::Rect { 0, 0, 270, 52 });
    std::array<std::shared_ptr<ui::Label>, 3> m_maLabels;
    std::array<std::shared_ptr<ui::Label>, 5> m_priceLabels;
};

// ---- The baseline: the same picture in plain cairo + pango ----------------

// A plain program's K-line area. The reply is loaded as the app loads it
// (its bar reader, moving averages and MACD, once, before timing); every
// frame's geometry is the program's own: the window's price range, the
// candles, the lines, the MACD scale and the captions' texts, painted
// straight with cairo, each caption one pango layout kept from frame to
// frame.
class PlainKLineArea {
public:
    PlainKLineArea(const ns::Value& reply, double scale)
    {
        const AFKLineBars bars = AFKLineBarList::fromValue(reply);
        AFSeries close;
        for (const AFKLineBar& bar : bars) {
            m_bars.push_back({ bar.open, bar.high, bar.low, bar.close });
            close.push_back(bar.close);
        }
        using Warmup = AFSeriesMath::Warmup;
        m_ma = { AFSeriesMath::movingAverage(close, 5, Warmup::PartialSum),
            AFSeriesMath::movingAverage(close, 10, Warmup::PartialSum),
            AFSeriesMath::movingAverage(close, 20, Warmup::PartialSum) };
        AFMACD::Lines macd = AFMACD::lines(close);
        m_macd = { std::move(macd.dif), std::move(macd.dea), std::move(macd.histogram) };
        m_count = AFSetting::AF_DRAW_COUNT();
        m_kpiHeight = AFSetting::QUARTZ_KPI_H();
        const long n = long(m_bars.size());
        m_oldest = n > m_count + 20 ? 20 : 0;
        m_newest = std::max(0L, n - m_count);
        m_start = m_newest;

        m_surface = cairo_image_surface_create(
            CAIRO_FORMAT_ARGB32, int(std::ceil(kAreaSize.width * scale)), int(std::ceil(kAreaSize.height * scale)));
        cairo_surface_set_device_scale(m_surface, scale, scale);
        m_cr = cairo_create(m_surface);
        PangoContext* pango = benchsupport::plainPangoContext(m_cr);
        PangoFontDescription* font = benchsupport::plainFont(10);
        const double lineHeight = benchsupport::plainLineHeight(pango, font);
        const std::array<cg::Color, 3> maColors { cg::Color::white(), cg::Color::fromRGB(0xf0c040),
            cg::Color::fromRGB(0xe040e0) };
        const std::array<double, 5> priceTops { 20, 71, 122, 173, 220 };
        for (std::size_t i = 0; i < m_captions.size(); ++i) {
            Caption& c = m_captions[i];
            c.box = i < 3 ? cg::Rect { 52 + 72.0 * double(i), 3, 72, 14 } : cg::Rect { 272, priceTops[i - 3], 48, 12 };
            c.color = i < 3 ? maColors[i] : cg::Color::white();
            // One line, cut at the tail, as a label lays it out.
            c.layout = pango_layout_new(pango);
            pango_layout_set_font_description(c.layout, font);
            pango_layout_set_width(c.layout, int(c.box.width() * PANGO_SCALE));
            pango_layout_set_wrap(c.layout, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_height(
                c.layout, int(std::max(std::min(c.box.height(), lineHeight + 0.5), lineHeight) * PANGO_SCALE));
            pango_layout_set_ellipsize(c.layout, PANGO_ELLIPSIZE_END);
        }
        pango_font_description_free(font);
        g_object_unref(pango);
    }
    ~PlainKLineArea()
    {
        for (Caption& c : m_captions)
            g_object_unref(c.layout);
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    PlainKLineArea(const PlainKLineArea&) = delete;
    PlainKLineArea& operator=(const PlainKLineArea&) = delete;

    // The finger moved one bar's worth: right brings older bars in.
    void pan(bool right) { m_start = right ? std::max(m_oldest, m_start - 1) : std::min(m_newest, m_start + 1); }

    // Out of line, as panStep below, so that a profiler (callgrind's
    // --toggle-collect) can count one frame's instructions.
    [[gnu::noinline]] void paint()
    {
        fillBlack();
        cairo_save(m_cr);
        cairo_translate(m_cr, 0, kKLineTop);
        paintKLine();
        cairo_restore(m_cr);
        cairo_save(m_cr);
        cairo_translate(m_cr, 0, kKpiTop);
        paintMacd();
        cairo_restore(m_cr);
        paintCaptions();
    }

    [[gnu::noinline]] void paintCaptionsOnly()
    {
        fillBlack();
        paintCaptions();
    }

    cairo_surface_t* surface() const { return m_surface; }

private:
    struct Bar {
        float open, high, low, close;
    };
    struct Caption {
        cg::Rect box;
        cg::Color color;
        PangoLayout* layout { nullptr };
    };

    std::size_t visible() const { return std::size_t(std::min<long>(m_count, long(m_bars.size()) - m_start)); }

    void color(const cg::Color& c) { cairo_set_source_rgba(m_cr, c.r(), c.g(), c.b(), c.a()); }

    // A rectangle by its corners (cairo_rectangle's relative steps round
    // the far corners a little differently).
    void rectangle(double x, double y, double w, double h)
    {
        cairo_move_to(m_cr, x, y);
        cairo_line_to(m_cr, x + w, y);
        cairo_line_to(m_cr, x + w, y + h);
        cairo_line_to(m_cr, x, y + h);
        cairo_close_path(m_cr);
    }

    void fillBlack()
    {
        rectangle(0, 0, kAreaSize.width, kAreaSize.height);
        cairo_set_source_rgb(m_cr, 0, 0, 0);
        cairo_fill(m_cr);
    }

    // Cleared, outlined in white, dashed columns at the quarters and rows
    // at the quarters (the K-line) or the middle (the MACD).
    void grid(double w, double h, double border, bool quarterRows)
    {
        rectangle(0, 0, w, h);
        cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
        cairo_fill(m_cr);
        cairo_set_operator(m_cr, CAIRO_OPERATOR_OVER);
        cairo_set_source_rgb(m_cr, 1, 1, 1);
        cairo_set_line_width(m_cr, border);
        rectangle(0, 0, w, h);
        cairo_stroke(m_cr);
        cairo_set_line_width(m_cr, 0.2);
        const double dash[] = { 4, 4 };
        cairo_set_dash(m_cr, dash, 2, 2);
        for (double x : { w * 0.25, w * 0.5, w * 0.25 * 3 }) {
            cairo_move_to(m_cr, x, 1);
            cairo_line_to(m_cr, x, h - 2);
        }
        if (quarterRows) {
            for (double y : { h * 0.25, h * 0.5, h * 0.25 * 3 }) {
                cairo_move_to(m_cr, 1, y);
                cairo_line_to(m_cr, w - 2, y);
            }
        } else {
            cairo_move_to(m_cr, 1, h * 0.5);
            cairo_line_to(m_cr, w, h * 0.5);
        }
        cairo_stroke(m_cr);
        cairo_set_dash(m_cr, nullptr, 0, 0);
    }

    void line(const AFSeries& values, std::size_t from, std::size_t count, double x0, double step, auto y)
    {
        for (std::size_t i = 0; i < count; ++i) {
            const double x = x0 + step * double(i), yi = y(values[from + i]);
            if (i == 0)
                cairo_move_to(m_cr, x, yi);
            else
                cairo_line_to(m_cr, x, yi);
        }
        cairo_stroke(m_cr);
    }

    // Candles (rising ones hollow red, falling ones solid green, shadows in
    // the body's colour) and the MA5, MA10 and MA20 lines.
    void paintKLine()
    {
        const float w = 270, h = 212;
        grid(w, h, 0.6, true);
        const std::size_t from = std::size_t(m_start), count = visible();
        float high = m_bars[from].high, low = m_bars[from].low;
        for (std::size_t i = from + 1; i < from + count; ++i) {
            high = std::max(high, m_bars[i].high);
            low = std::min(low, m_bars[i].low);
        }
        if (high != low) {
            m_high = high;
            m_low = low;
            m_yScale = h / (high - low);
            const float step = w / float(m_count);
            auto y = [&](float price) { return h - m_yScale * (price - low); };
            cairo_set_line_width(m_cr, 1);
            for (std::size_t i = 0; i < count; ++i) {
                const Bar& bar = m_bars[from + i];
                const float left = step * float(i), top = y(std::max(bar.open, bar.close));
                const float height = m_yScale * std::fabs(bar.open - bar.close);
                const float centre = left + step * 0.5f;
                const bool up = bar.close >= bar.open;
                rectangle(left + 1.0f, top, step - 2.0f, height);
                if (up) {
                    cairo_set_source_rgb(m_cr, 1, 0, 0);
                    cairo_stroke(m_cr);
                } else {
                    cairo_set_source_rgb(m_cr, 0, 1, 0);
                    cairo_fill(m_cr);
                }
                bool shadow = false;
                if (bar.high > bar.open && bar.high > bar.close) {
                    cairo_move_to(m_cr, centre, top);
                    cairo_line_to(m_cr, centre, y(bar.high));
                    shadow = true;
                }
                if (bar.low < bar.open && bar.low < bar.close) {
                    cairo_move_to(m_cr, centre, top + height);
                    cairo_line_to(m_cr, centre, y(bar.low));
                    shadow = true;
                }
                if (shadow)
                    cairo_stroke(m_cr);
            }
        }
        const double step = w / float(m_count);
        // On the scale of the last window with a range, in double as the
        // chart's lines are placed.
        const double lineScale = m_yScale, lineLow = m_low;
        auto y = [&](float v) { return double(h) - lineScale * (v - lineLow); };
        const std::array<cg::Color, 3> colors { cg::Color::white(), cg::Color::yellow(), cg::Color::magenta() };
        cairo_set_line_width(m_cr, 1);
        for (std::size_t k = 0; k < 3; ++k) {
            color(colors[k]);
            line(m_ma[k], from, count, step * 0.5, step, y);
            m_lastMa[k] = m_ma[k][from + count - 1];
        }
    }

    // The histogram around the zero level, then the DIF and DEA lines; the
    // top includes 0, the bottom is the lowest value shown.
    void paintMacd()
    {
        const double w = 270, h = m_kpiHeight;
        grid(w, h, 0.5, false);
        const std::size_t from = std::size_t(m_start), count = visible();
        float low = std::numeric_limits<float>::max(), high = 0;
        for (const AFSeries& series : m_macd)
            for (std::size_t i = from; i < from + count; ++i) {
                low = std::min(low, series[i]);
                high = std::max(high, series[i]);
            }
        const double extent = std::fabs(high) + std::fabs(low);
        const double k = extent > 0 ? h / extent : 0;
        const double y0 = extent > 0 ? std::fabs(high) * k : h * 0.5;
        auto y = [&](float v) { return y0 - k * v; };
        const double u = float(w) / float(m_count);
        cairo_set_line_width(m_cr, 2);
        for (std::size_t i = 0; i < count; ++i) {
            const float v = m_macd[2][from + i];
            const double x = u * double(i) + u / 2;
            cairo_set_source_rgb(m_cr, v > 0 ? 1 : 0, v > 0 ? 0 : 1, 0);
            cairo_move_to(m_cr, x, y0);
            cairo_line_to(m_cr, x, y(v));
            cairo_stroke(m_cr);
        }
        cairo_set_line_width(m_cr, 1);
        cairo_set_source_rgb(m_cr, 1, 1, 1);
        line(m_macd[0], from, count, u / 2, u, y);
        cairo_set_source_rgb(m_cr, 1, 1, 0);
        line(m_macd[1], from, count, u / 2, u, y);
    }

    // The MA values above the chart, the price scale at its right.
    void paintCaptions()
    {
        const double high = m_high, low = m_low;
        for (std::size_t i = 0; i < m_captions.size(); ++i) {
            char text[64];
            if (i < 3)
                std::snprintf(text, sizeof text, "%d=%.2f", i == 0 ? 5 : int(i) * 10, double(m_lastMa[i]));
            else
                std::snprintf(text, sizeof text, "%.2f", i == 7 ? low : high - (high - low) * 0.25 * double(i - 3));
            Caption& c = m_captions[i];
            pango_layout_set_text(c.layout, text, -1);
            PangoRectangle logical;
            pango_layout_get_extents(c.layout, nullptr, &logical);
            const double textHeight = std::ceil(double(logical.y + logical.height) / PANGO_SCALE);
            cairo_move_to(m_cr, c.box.minX(), c.box.minY() + std::max(0.0, (c.box.height() - textHeight) / 2));
            color(c.color);
            pango_cairo_show_layout(m_cr, c.layout);
        }
    }

    std::vector<Bar> m_bars;
    std::array<AFSeries, 3> m_ma;  // MA5, MA10, MA20
    std::array<AFSeries, 3> m_macd;  // DIF, DEA, histogram
    long m_count { 0 };  // bars in view
    long m_oldest { 0 };  // the MA20's warm-up stays out of reach
    long m_newest { 0 };
    long m_start { 0 };
    double m_kpiHeight { 0 };
    // The last window with a price range sets the scale and the captions.
    float m_high { 0 }, m_low { 0 }, m_yScale { 0 };
    std::array<float, 3> m_lastMa {};
    std::array<Caption, 8> m_captions;
    cairo_surface_t* m_surface { nullptr };
    cairo_t* m_cr { nullptr };
};

void setVisibleBars(long bars)
{
    AFSetting::AF_SET_KLINE_DEFAULT();
    while (AFSetting::AF_DRAW_COUNT() < bars)
        AFSetting::AF_DRAW_COUNT_PLUS();
}

// The finger sweeps 3 points per move, one bar each, back and forth.
class Sweep {
public:
    double next()
    {
        if (m_x + m_step > 260 || m_x + m_step < 10)
            m_step = -m_step;
        m_x += m_step;
        return m_x;
    }
    double x() const { return m_x; }

private:
    double m_x { 10 };
    double m_step { 3 };
};

// One move of the finger and the frame it brings (out of line for the
// same reason as PlainKLineArea::paint).
[[gnu::noinline]] void panStep(KLineArea& area, cg::Context& context, double x)
{
    area.kLine().touchesMoved({ at(x) });
    area.draw(context);
}

// Arguments: pixel scale, visible bars.
void BM_KLinePanStep(benchmark::State& state)
{
    const double scale = static_cast<double>(state.range(0));
    ns::LogCapture log;  // keeps the charts' log lines off the terminal
    setVisibleBars(state.range(1));
    auto area = KLineArea::make(benchsupport::makeBars(500));
    auto canvas = cg::RasterContext::make(kAreaSize, scale);
    area->draw(*canvas);  // the screen is up before the finger comes

    Sweep sweep;
    area->kLine().touchesBegan({ at(sweep.x()) });
    long moves = 0;
    for (auto _ : state) {
        panStep(*area, *canvas, sweep.next());
        if (++moves % 1000 == 0)
            log.clear();
    }
    area->kLine().touchesEnded({});
    AFSetting::AF_SET_KLINE_DEFAULT();
}
BENCHMARK(BM_KLinePanStep)->Args({ 1, 44 })->Args({ 2, 44 })->Args({ 1, 88 })->Args({ 2, 88 })->Unit(benchmark::kMicrosecond);

void BM_KLinePanStepBaseline(benchmark::State& state)
{
    const double scale = static_cast<double>(state.range(0));
    ns::LogCapture log;
    setVisibleBars(state.range(1));
    const ns::Value bars = benchsupport::makeBars(500);
    PlainKLineArea plain(bars, scale);
    {
        // The first frames of the views' own sweep, against the plain ones.
        auto area = KLineArea::make(bars);
        auto canvas = cg::RasterContext::make(kAreaSize, scale);
        Sweep sweep;
        area->kLine().touchesBegan({ at(sweep.x()) });
        long differing = 0;
        for (int i = 0; i < 5; ++i) {
            double from = sweep.x(), to = sweep.next();
            panStep(*area, *canvas, to);
            plain.pan(to > from);
            plain.paint();
            differing += benchsupport::differingPixels(*canvas, plain.surface());
        }
        area->kLine().touchesEnded({});
        state.counters["differingPixels"] = double(differing);
    }

    Sweep sweep;
    for (auto _ : state) {
        double from = sweep.x();
        plain.pan(sweep.next() > from);
        plain.paint();
    }
    AFSetting::AF_SET_KLINE_DEFAULT();
}
BENCHMARK(BM_KLinePanStepBaseline)
    ->Args({ 1, 44 })
    ->Args({ 2, 44 })
    ->Args({ 1, 88 })
    ->Args({ 2, 88 })
    ->Unit(benchmark::kMicrosecond);

// A redraw of the same window (the screen redraws on a live tick), and the
// captions alone.
enum class Part { Whole, Captions };

[[gnu::noinline]] void paintPart(KLineArea& area, cg::Context& context, Part part)
{
    if (part == Part::Whole) {
        area.draw(context);
    } else {
        context.setFillColor(cg::Color::black());
        context.fillRect({ { 0, 0 }, kAreaSize });
        area.drawCaptions(context);
    }
}

void BM_KLineRedraw(benchmark::State& state)
{
    const Part part = static_cast<Part>(state.range(0));
    ns::LogCapture log;
    setVisibleBars(88);
    auto area = KLineArea::make(benchsupport::makeBars(500));
    auto canvas = cg::RasterContext::make(kAreaSize, 2);
    area->draw(*canvas);  // the captions take their texts
    long draws = 0;
    for (auto _ : state) {
        paintPart(*area, *canvas, part);
        if (++draws % 1000 == 0)
            log.clear();
    }
    AFSetting::AF_SET_KLINE_DEFAULT();
}
BENCHMARK(BM_KLineRedraw)->Arg(int(Part::Whole))->Arg(int(Part::Captions))->Unit(benchmark::kMicrosecond);

void BM_KLineRedrawBaseline(benchmark::State& state)
{
    const Part part = static_cast<Part>(state.range(0));
    ns::LogCapture log;
    setVisibleBars(88);
    const ns::Value bars = benchsupport::makeBars(500);
    auto area = KLineArea::make(bars);
    auto canvas = cg::RasterContext::make(kAreaSize, 2);
    area->draw(*canvas);  // the captions take their texts
    paintPart(*area, *canvas, part);
    PlainKLineArea plain(bars, 2);
    plain.paint();
    if (part == Part::Captions)
        plain.paintCaptionsOnly();
    state.counters["differingPixels"] = double(benchsupport::differingPixels(*canvas, plain.surface()));

    for (auto _ : state) {
        if (part == Part::Whole)
            plain.paint();
        else
            plain.paintCaptionsOnly();
    }
    AFSetting::AF_SET_KLINE_DEFAULT();
}
BENCHMARK(BM_KLineRedrawBaseline)->Arg(int(Part::Whole))->Arg(int(Part::Captions))->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
