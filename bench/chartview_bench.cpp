// The K-line area of the quote detail screen as the finger pans it: the
// window is cut and converted to candles, then the K-line chart (with its
// three MA lines), the MACD sub-chart and the captions around them (the MA
// values above, the price scale at the right) are painted on the raster
// context. A pan step must fit a 16 ms frame.
//
// Each measured path runs beside a baseline in the same run: a plain cairo +
// pango program painting the same geometry (recorded once from the views
// before timing) into a surface of the same size. The baselines check at
// set-up that they paint the very pixels the views paint ("differingPixels").

#include "AFLib/AFFingerView.h"
#include "AFLib/AFKLineQuartzView.h"
#include "AFLib/AFKpiQuartzView.h"
#include "AFLib/AFMarketData.h"
#include "AFLib/AFSetting.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Operation.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/Label.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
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

// One step of a recorded frame.
enum class Step { Save, Restore, BeginLayer, EndLayer };
using DisplayItem = std::variant<Step, cg::Operation>;
using DisplayList = std::vector<DisplayItem>;

// Keeps what the views paint, and the saves and layers around it.
class DisplayListRecorder final : public cg::Context {
public:
    DisplayList take() { return std::exchange(m_items, {}); }

private:
    void perform(const cg::Operation& operation) override { m_items.emplace_back(operation); }
    void didSave() override { m_items.emplace_back(Step::Save); }
    void didRestore() override { m_items.emplace_back(Step::Restore); }
    void didBeginLayer() override { m_items.emplace_back(Step::BeginLayer); }
    void didEndLayer() override { m_items.emplace_back(Step::EndLayer); }

    DisplayList m_items;
};

// A plain program's picture: numbers for the shapes, text laid out by pango
// in one context with each font's description made once.
class PlainPainter {
public:
    PlainPainter(cg::Size size, double scale)
    {
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil(size.width * scale)),
                                               int(std::ceil(size.height * scale)));
        cairo_surface_set_device_scale(m_surface, scale, scale);
        m_cr = cairo_create(m_surface);
        m_pango = pango_cairo_create_context(m_cr);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(m_pango, options);
        cairo_font_options_destroy(options);
    }
    ~PlainPainter()
    {
        for (auto& [known, description] : m_fonts)
            pango_font_description_free(description);
        g_object_unref(m_pango);
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    PlainPainter(const PlainPainter&) = delete;
    PlainPainter& operator=(const PlainPainter&) = delete;

    // Font descriptions are made before the timing starts.
    void prepareFonts(const DisplayList& list)
    {
        for (const DisplayItem& item : list)
            if (const auto* op = std::get_if<cg::Operation>(&item); op && op->kind == cg::Operation::Kind::DrawText)
                if (!font(op->font)) {
                    PangoFontDescription* d = pango_font_description_new();
                    pango_font_description_set_family(
                        d, (op->font.family() + "," + cg::Font::kFallbackFamily).c_str());
                    pango_font_description_set_weight(d, op->font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
                    pango_font_description_set_absolute_size(d, op->font.pointSize() * PANGO_SCALE);
                    m_fonts.push_back({ op->font, d });
                }
    }

    // Out of line, as paintPart below, so that a profiler (callgrind's
    // --toggle-collect) can count one frame's instructions.
    [[gnu::noinline]] void paint(const DisplayList& list)
    {
        for (const DisplayItem& item : list) {
            if (const Step* step = std::get_if<Step>(&item)) {
                switch (*step) {
                case Step::Save: cairo_save(m_cr); break;
                case Step::Restore: cairo_restore(m_cr); break;
                case Step::BeginLayer: cairo_push_group(m_cr); break;
                case Step::EndLayer:
                    cairo_pop_group_to_source(m_cr);
                    cairo_paint(m_cr);
                    break;
                }
            } else {
                paint(std::get<cg::Operation>(item));
            }
        }
    }

    cairo_surface_t* surface() const { return m_surface; }

private:
    void path(const cg::Path& path)
    {
        cairo_identity_matrix(m_cr);
        cairo_new_path(m_cr);
        for (const cg::Path::Element& e : path.elements()) {
            const auto& p = e.points;
            switch (e.type) {
            case cg::Path::Element::Type::MoveTo: cairo_move_to(m_cr, p[0].x, p[0].y); break;
            case cg::Path::Element::Type::LineTo: cairo_line_to(m_cr, p[0].x, p[0].y); break;
            case cg::Path::Element::Type::CurveTo:
                cairo_curve_to(m_cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
                break;
            case cg::Path::Element::Type::Close: cairo_close_path(m_cr); break;
            }
        }
    }

    void source(const cg::Color& c, double alpha) { cairo_set_source_rgba(m_cr, c.r(), c.g(), c.b(), c.a() * alpha); }

    void matrix(const cg::AffineTransform& t)
    {
        cairo_matrix_t m { t.a, t.b, t.c, t.d, t.tx, t.ty };
        cairo_set_matrix(m_cr, &m);
    }

    PangoFontDescription* font(const cg::Font& font) const
    {
        for (const auto& [known, description] : m_fonts)
            if (known == font)
                return description;
        return nullptr;
    }

    void paint(const cg::Operation& op)
    {
        using Kind = cg::Operation::Kind;
        const cg::GraphicsState& s = op.state;
        switch (op.kind) {
        case Kind::StrokePath:
        case Kind::StrokeRect:
            path(op.path);
            matrix(s.transform);
            cairo_set_line_width(m_cr, s.lineWidth);
            cairo_set_dash(m_cr, s.dash.lengths.data(), int(s.dash.lengths.size()), s.dash.phase);
            source(s.strokeColor, s.alpha);
            cairo_stroke(m_cr);
            break;
        case Kind::FillPath:
        case Kind::FillRect:
            path(op.path);
            source(s.fillColor, s.alpha);
            cairo_fill(m_cr);
            break;
        case Kind::ClearRect:
            path(op.path);
            cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
            cairo_fill(m_cr);
            cairo_set_operator(m_cr, CAIRO_OPERATOR_OVER);
            break;
        case Kind::Clip:
            path(op.path);
            cairo_clip(m_cr);
            break;
        case Kind::DrawText: {
            // The captions are single lines in this picture.
            matrix(s.transform);
            cairo_translate(m_cr, op.userRect.origin.x, op.userRect.origin.y);
            source(s.fillColor, s.alpha);
            PangoLayout* layout = pango_layout_new(m_pango);
            pango_layout_set_font_description(layout, font(op.font));
            pango_layout_set_text(layout, op.text.data(), int(op.text.size()));
            cairo_move_to(m_cr, 0, 0);
            pango_cairo_show_layout(m_cr, layout);
            g_object_unref(layout);
            break;
        }
        case Kind::DrawImage: break;  // none in this picture
        }
        cairo_new_path(m_cr);
    }

    cairo_surface_t* m_surface { nullptr };
    cairo_t* m_cr { nullptr };
    PangoContext* m_pango { nullptr };
    std::vector<std::pair<cg::Font, PangoFontDescription*>> m_fonts;
};

// Pixels (premultiplied ARGB words) that differ between the raster context
// and the plain painter.
long differingPixels(const cg::RasterContext& context, const PlainPainter& plain)
{
    cairo_surface_t* surface = plain.surface();
    cairo_surface_flush(surface);
    const cg::RasterContext::Pixels ours = context.pixels();
    const auto* theirs = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    long differing = 0;
    for (int y = 0; y < ours.height; ++y) {
        const auto* a = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(ours.data) + y * ours.stride);
        const auto* b = reinterpret_cast<const std::uint32_t*>(theirs + y * stride);
        for (int x = 0; x < ours.width; ++x)
            differing += a[x] != b[x];
    }
    return differing;
}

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

// The frames of one sweep there and back, recorded from the views.
std::vector<DisplayList> recordSweep(const ns::Value& bars)
{
    auto area = KLineArea::make(bars);
    DisplayListRecorder recorder;
    Sweep sweep;
    area->kLine().touchesBegan({ at(sweep.x()) });
    std::vector<DisplayList> frames;
    do {
        area->kLine().touchesMoved({ at(sweep.next()) });
        area->draw(recorder);
        frames.push_back(recorder.take());
    } while (sweep.x() != 10);
    area->kLine().touchesEnded({});
    return frames;
}

// One move of the finger and the frame it brings (out of line for the
// same reason as PlainPainter::paint).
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
    const std::vector<DisplayList> frames = recordSweep(bars);

    PlainPainter plain(kAreaSize, scale);
    for (const DisplayList& frame : frames)
        plain.prepareFonts(frame);
    {
        // The first frames of the views' own sweep, against the plain ones.
        auto area = KLineArea::make(bars);
        auto canvas = cg::RasterContext::make(kAreaSize, scale);
        Sweep sweep;
        area->kLine().touchesBegan({ at(sweep.x()) });
        long differing = 0;
        for (std::size_t i = 0; i < 5; ++i) {
            panStep(*area, *canvas, sweep.next());
            plain.paint(frames[i]);
            differing += differingPixels(*canvas, plain);
        }
        area->kLine().touchesEnded({});
        state.counters["differingPixels"] = double(differing);
    }

    std::size_t next = 0;
    for (auto _ : state) {
        plain.paint(frames[next]);
        next = (next + 1) % frames.size();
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
    auto area = KLineArea::make(benchsupport::makeBars(500));
    DisplayListRecorder recorder;
    area->draw(recorder);  // the captions take their texts
    recorder.take();
    paintPart(*area, recorder, part);
    const DisplayList frame = recorder.take();

    PlainPainter plain(kAreaSize, 2);
    plain.prepareFonts(frame);
    auto canvas = cg::RasterContext::make(kAreaSize, 2);
    paintPart(*area, *canvas, part);
    plain.paint(frame);
    state.counters["differingPixels"] = double(differingPixels(*canvas, plain));

    for (auto _ : state)
        plain.paint(frame);
    AFSetting::AF_SET_KLINE_DEFAULT();
}
BENCHMARK(BM_KLineRedrawBaseline)->Arg(int(Part::Whole))->Arg(int(Part::Captions))->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
