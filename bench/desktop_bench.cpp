// The desktop front-end, at scale 2 on the standard phone (each benchmark
// walks to its own screen, so they may run in any order):
// - a full redraw of the quotes tab and of a quote's detail by the view kit,
//   against a replay of the paint steps it issued (steps, saves and
//   restores straight to cairo, the text layouts kept from frame to frame),
//   checked pixel-identical first;
// - a full redraw of the quotes tab's list (its column header and rows) as
//   the window repaints that area, against a plain cairo + pango program
//   that lays the rows out itself from the quotes, checked pixel-identical
//   first;
// - one pushed quote on the quotes tab: the app takes it, the window
//   repaints what changed and puts it into the window's surface;
// - one step of the home screen's advert strip, repainted and put into the
//   window's surface;
// - the CPU the running program uses over a minute on the idle home screen
//   and on the quotes tab at 50 quotes a second, against a plain SDL2 +
//   cairo window that sleeps until an event;
// - the time from start to the first frame on the display, against that
//   plain program;
// - the processor time from start to the first screen written to a PNG
//   (brenmoor --snapshot with a fresh home), against a plain SDL2 + cairo +
//   pango program that paints a frame and writes its PNG, and against one
//   that does the first screen's work itself, its PNG checked against
//   brenmoor's.
// The plain programs are bench_plain_start (plain_start.cpp), which loads
// only SDL2, cairo and pango, and bench_plain_first_screen
// (plain_first_screen.cpp), which loads libcurl, libpng, libjpeg, cairo and
// pango.

#include "AFLib/AFQuote.h"
#include "AFLib/AFTimeQuartzView.h"
#include "AFLib/AFUdpManager.h"
#include "bench/PlainPangoText.h"
#include "platform/desktop/DesktopWindow.h"
#include "platform/desktop/DeviceProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Operation.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "quotes/HomeView.h"
#include "quotes/MarketCell.h"
#include "quotes/MarketView.h"
#include "shell/app/AppDelegate.h"
#include "shell/app/BrenmoorApp.h"
#include "tools/process/ChildProcess.h"
#include "tests/support/XServer.h"
#include "tools/brenmoor/ScreenTour.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// A scratch folder for the programs' settings and homes.
const std::filesystem::path& scratch()
{
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("brenmoor-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// The simulator, once its settings file is written (its path).
std::unique_ptr<ChildProcess> startSimulator(const std::filesystem::path& config)
{
    auto simulator = ChildProcess::start({ BRENMOOR_SIMULATOR, "--config", config.string() });
    for (int i = 0; simulator && i < 500 && !std::filesystem::exists(config); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return simulator;
}

// The screen tour's walks through the application started in this process:
// each step waits for what it opened to load, never a fixed time.
ScreenTour& walks()
{
    static ScreenTour tour("", 30);
    return tour;
}

// The application in this process, at the standard phone, against the
// simulator, its first screen loaded; every benchmark then walks to the
// screen it measures, whatever the one before left open (benchmarks may
// run in any order).
std::shared_ptr<ui::Window> application()
{
    static std::shared_ptr<AppDelegate> delegate;
    static std::unique_ptr<ChildProcess> simulator;
    if (!delegate) {
        auto config = scratch() / "app.json";
        simulator = startSimulator(config);
        setenv("BRENMOOR_CONFIG", config.c_str(), 1);
        desktop::DeviceProfile::standard().apply();
        delegate = startBrenmoorApp();
        // The start-up done (its first screen loaded) before anything is
        // chosen, as a person would.
        ScreenTour::waitForLoad(walks().timeout());
    }
    return ui::Application::shared().keyWindow();
}

// The quotes tab with the simulator's quotes in it, on its own; none when
// it does not load.
std::shared_ptr<ui::Window> quotesTab()
{
    auto window = application();
    bool shown = window && walks().showQuoteList() && walks().shownTableWithRows();
    return shown ? window : nullptr;
}

std::unique_ptr<desktop::DesktopWindow> offscreenWindow()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    return desktop::DesktopWindow::open("bench");
}

constexpr double kScale = 2;

// ---- Full redraw: the view kit against plain cairo + pango ----------------

// One drawing of a screen as a plain program would issue it: the paint
// steps with the saves, restores and layers around them.
class PaintSteps final : public cg::Context {
public:
    enum class Kind { Save, Restore, BeginLayer, EndLayer, Paint };
    struct Step {
        Kind kind;
        std::optional<cg::Operation> operation;
    };
    std::vector<Step> steps;

    PaintSteps()
    {
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_surface_set_device_scale(m_surface, kScale, kScale);
    }
    ~PaintSteps() override { cairo_surface_destroy(m_surface); }

private:
    void perform(const cg::Operation& operation) override { steps.push_back({ Kind::Paint, operation }); }
    void didSave() override { steps.push_back({ Kind::Save, {} }); }
    void didRestore() override { steps.push_back({ Kind::Restore, {} }); }
    void didBeginLayer() override { steps.push_back({ Kind::BeginLayer, {} }); }
    void didEndLayer() override { steps.push_back({ Kind::EndLayer, {} }); }
    // Text laid out for an image surface at the scale, as the window's is.
    void prepareTextContext(PangoContext* context) override
    {
        cairo_t* cr = cairo_create(m_surface);
        pango_cairo_update_context(cr, context);
        cairo_destroy(cr);
    }

    cairo_surface_t* m_surface { nullptr };
};

void setPath(cairo_t* cr, const cg::Path& path)
{
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    for (const cg::Path::Element& e : path.elements()) {
        const auto& p = e.points;
        switch (e.type) {
        case cg::Path::Element::Type::MoveTo: cairo_move_to(cr, p[0].x, p[0].y); break;
        case cg::Path::Element::Type::LineTo: cairo_line_to(cr, p[0].x, p[0].y); break;
        case cg::Path::Element::Type::CurveTo:
            cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            break;
        case cg::Path::Element::Type::Close: cairo_close_path(cr); break;
        }
    }
}

void setMatrix(cairo_t* cr, const cg::AffineTransform& t)
{
    cairo_matrix_t matrix { t.a, t.b, t.c, t.d, t.tx, t.ty };
    cairo_set_matrix(cr, &matrix);
}

void setColor(cairo_t* cr, const cg::Color& color, double alpha)
{
    cairo_set_source_rgba(cr, color.r(), color.g(), color.b(), color.a() * alpha);
}

// The plain program's painting: each step straight to cairo.
void paintPlainly(cairo_t* cr, const std::vector<PaintSteps::Step>& steps)
{
    using Kind = cg::Operation::Kind;
    for (const PaintSteps::Step& step : steps) {
        switch (step.kind) {
        case PaintSteps::Kind::Save: cairo_save(cr); continue;
        case PaintSteps::Kind::Restore: cairo_restore(cr); continue;
        case PaintSteps::Kind::BeginLayer: cairo_push_group(cr); continue;
        case PaintSteps::Kind::EndLayer:
            cairo_pop_group_to_source(cr);
            cairo_paint(cr);
            continue;
        case PaintSteps::Kind::Paint: break;
        }
        const cg::Operation& op = *step.operation;
        const cg::GraphicsState& state = op.state;
        if (!state.transform.inverted())
            continue;
        cairo_set_fill_rule(
            cr, op.fillRule == cg::FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        switch (op.kind) {
        case Kind::StrokePath:
        case Kind::StrokeRect:
            setPath(cr, op.path);
            setMatrix(cr, state.transform);
            cairo_set_line_width(cr, state.lineWidth);
            cairo_set_line_cap(cr,
                state.lineCap == cg::LineCap::Round        ? CAIRO_LINE_CAP_ROUND
                    : state.lineCap == cg::LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                           : CAIRO_LINE_CAP_BUTT);
            cairo_set_line_join(cr,
                state.lineJoin == cg::LineJoin::Round       ? CAIRO_LINE_JOIN_ROUND
                    : state.lineJoin == cg::LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                            : CAIRO_LINE_JOIN_MITER);
            cairo_set_dash(cr, state.dash.lengths.data(), int(state.dash.lengths.size()), state.dash.phase);
            setColor(cr, state.strokeColor, state.alpha);
            cairo_stroke(cr);
            break;
        case Kind::FillPath:
        case Kind::FillRect:
            setPath(cr, op.path);
            setColor(cr, state.fillColor, state.alpha);
            cairo_fill(cr);
            break;
        case Kind::ClearRect:
            setPath(cr, op.path);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_fill(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            break;
        case Kind::Clip:
            setPath(cr, op.path);
            cairo_clip(cr);
            break;
        case Kind::DrawImage: {
            const cg::Rect& r = op.userRect;
            if (r.size.width == 0 || r.size.height == 0)
                break;
            cairo_save(cr);
            setMatrix(cr, state.transform);
            cairo_translate(cr, r.origin.x, r.origin.y);
            cairo_scale(cr, r.size.width / op.image.pixelWidth(), r.size.height / op.image.pixelHeight());
            cairo_set_source_surface(cr, op.image.surface(), 0, 0);
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            cairo_rectangle(cr, 0, 0, op.image.pixelWidth(), op.image.pixelHeight());
            cairo_clip(cr);
            cairo_paint_with_alpha(cr, state.alpha);
            cairo_restore(cr);
            break;
        }
        case Kind::DrawText:
            if (!op.layout)
                break;
            setMatrix(cr, state.transform);
            cairo_translate(cr, op.userRect.origin.x, op.userRect.origin.y);
            setColor(cr, state.fillColor, state.alpha);
            op.layout->draw(cr);
            break;
        }
        cairo_new_path(cr);
    }
}

// An image surface of the window's size at the scale, as the plain
// program's frame.
struct PlainFrame {
    cairo_surface_t* surface;
    cairo_t* cr;
    explicit PlainFrame(ui::Size points)
    {
        surface = cairo_image_surface_create(
            CAIRO_FORMAT_ARGB32, int(std::ceil(points.width * kScale)), int(std::ceil(points.height * kScale)));
        cairo_surface_set_device_scale(surface, kScale, kScale);
        cr = cairo_create(surface);
    }
    ~PlainFrame()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void clear()
    {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
};

// Pixels of a cairo image surface that differ from the view kit's frame.
long pixelsDiffering(cairo_surface_t* surface, const cg::RasterContext& frame)
{
    cairo_surface_flush(surface);
    cg::RasterContext::Pixels ours = frame.pixels();
    if (ours.width != cairo_image_surface_get_width(surface) || ours.height != cairo_image_surface_get_height(surface))
        return -1;
    long differing = 0;
    const int theirStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < ours.height; ++y) {
        auto a = static_cast<const char*>(ours.data) + y * ours.stride;
        auto b = reinterpret_cast<const char*>(cairo_image_surface_get_data(surface)) + y * theirStride;
        for (int x = 0; x < ours.width; ++x)
            differing += std::memcmp(a + 4 * x, b + 4 * x, 4) != 0;
    }
    return differing;
}

// The app's window showing a quote's detail (the first row of the quotes
// tab, tapped) with its time-share chart drawn, over the quotes tab.
std::shared_ptr<ui::Window> quoteDetail()
{
    bool opened = false;
    auto window = quotesTab();
    if (window) {
        ScreenTour& tour = walks();
        auto table = tour.shownTableWithRows();
        opened = table && tour.opensScreen([&] {
            // Laid out, as a window drawing it would have it.
            window->layoutIfNeeded();
            auto cells = table->visibleCells();
            return !cells.empty() && tour.tapShownPart(*cells.front());
        });
        auto chartShown = [&] {
            for (auto& chart : ui::testing::findAllOfClass<AFTimeQuartzView>(tour.visibleView()))
                if (ScreenTour::isShown(*chart))
                    return true;
            return false;
        };
        opened = opened && ScreenTour::waitForLoad(chartShown, tour.timeout());
    }
    return opened ? window : nullptr;
}

enum class Painter { ViewKit, PlainCairo };

void fullRedraw(benchmark::State& state, std::shared_ptr<ui::Window> window, Painter painter)
{
    if (!window) {
        state.SkipWithError("the screen did not open");
        return;
    }
    window->layoutIfNeeded();
    auto frame = cg::RasterContext::make(window->bounds().size, kScale);
    const ui::Rect whole { {}, window->bounds().size };
    auto drawWithTheViewKit = [&] {
        frame->clearRect(whole);
        window->drawHierarchy(*frame);
    };
    // Once so every class is known (which ones clear), then the steps the
    // drawing takes, painted plainly: the same pixels, or no comparison.
    drawWithTheViewKit();
    PaintSteps recorder;
    window->drawHierarchy(recorder);
    PlainFrame plain(window->bounds().size);
    paintPlainly(plain.cr, recorder.steps);
    drawWithTheViewKit();
    if (long differing = pixelsDiffering(plain.surface, *frame)) {
        state.SkipWithError(("the plain drawing differs in " + std::to_string(differing) + " pixels").c_str());
        return;
    }
    for (auto _ : state) {
        if (painter == Painter::ViewKit) {
            drawWithTheViewKit();
            benchmark::DoNotOptimize(frame->pixels().data);
        } else {
            plain.clear();
            paintPlainly(plain.cr, recorder.steps);
            cairo_surface_flush(plain.surface);
        }
    }
    state.counters["paint_steps"] = double(recorder.steps.size());
}

void BM_FullRedrawQuotesTab(benchmark::State& state) { fullRedraw(state, quotesTab(), Painter::ViewKit); }
void BM_FullRedrawQuotesTabPlainCairo(benchmark::State& state) { fullRedraw(state, quotesTab(), Painter::PlainCairo); }
void BM_FullRedrawQuoteDetail(benchmark::State& state) { fullRedraw(state, quoteDetail(), Painter::ViewKit); }
void BM_FullRedrawQuoteDetailPlainCairo(benchmark::State& state)
{
    fullRedraw(state, quoteDetail(), Painter::PlainCairo);
}
BENCHMARK(BM_FullRedrawQuotesTab)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedrawQuotesTabPlainCairo)->Unit(benchmark::kMillisecond);

// ---- The quote list: the view kit against a plain program --------------

// A plain program's quote list (the market's table under the quotes tab's
// bars): the list's background, the column header and a row per quote, as
// many as the area shows, each row's name and figures laid out with its own
// pango layout (kept from frame to frame, as a program showing the list
// would keep them) and its separator line. Its geometry and texts are its
// own; the quotes are the rows the list shows.
class PlainQuoteList {
public:
    PlainQuoteList(ui::Size area, double scale, const std::vector<AFQuote>& rows)
        : m_area(area)
    {
        m_surface = cairo_image_surface_create(
            CAIRO_FORMAT_ARGB32, int(std::ceil(area.width * scale)), int(std::ceil(area.height * scale)));
        cairo_surface_set_device_scale(m_surface, scale, scale);
        m_cr = cairo_create(m_surface);
        m_pango = benchsupport::plainPangoContext(m_cr);

        const cg::Color heading = cg::Color::fromRGB(0xa0a0a8);
        const char* titles[] = { "名称", "最新", "涨跌", "涨幅" };
        for (std::size_t c = 0; c < kColumns.size(); ++c)
            add(titles[c], 14, kColumns[c].x, 0, kColumns[c].width, kRowHeight, c > 0, heading);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const double top = kRowHeight * double(r + 1);
            if (top >= area.height)
                break;
            const AFQuote& quote = rows[r];
            const float last = std::strtof(quote.text(AFQuote::Last).c_str(), nullptr);
            const float lastClose = std::strtof(quote.text(AFQuote::LastClose).c_str(), nullptr);
            const int decimals = std::clamp(std::atoi(quote.text(AFQuote::Decimal).c_str()), 0, 8);
            const float change = last > 0 && lastClose > 0 ? last - lastClose : 0;
            const float rate = last > 0 && lastClose > 0 ? change / lastClose * 100 : 0;
            const cg::Color color = last > lastClose ? cg::Color::red()
                : last < lastClose                   ? cg::Color::green()
                                                     : cg::Color::white();
            char text[3][64];
            std::snprintf(text[0], sizeof text[0], "%.*f", decimals, double(last));
            std::snprintf(text[1], sizeof text[1], "%.*f", decimals, double(change));
            std::snprintf(text[2], sizeof text[2], "%.2f%%", double(rate));
            addName(quote.text(AFQuote::Name), top);
            for (std::size_t c = 1; c < kColumns.size(); ++c)
                add(text[c - 1], 15, kColumns[c].x, top + 6, kColumns[c].width, 32, true, color);
            m_separators.push_back(top + kRowHeight - 1);
        }
    }
    ~PlainQuoteList()
    {
        for (Text& t : m_texts)
            g_object_unref(t.layout);
        g_object_unref(m_pango);
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    PlainQuoteList(const PlainQuoteList&) = delete;
    PlainQuoteList& operator=(const PlainQuoteList&) = delete;

    [[gnu::noinline]] void paint()
    {
        fill(kBackground, 0, 0, m_area.width, m_area.height);
        fill(kHeader, 0, 0, m_area.width, kRowHeight - 1);
        fill(kSeparator, 0, kRowHeight - 1, m_area.width, 1);
        for (double y : m_separators)
            fill(kSeparator, 0, y, m_area.width, 1);
        for (const Text& t : m_texts) {
            cairo_move_to(m_cr, t.x, t.y);
            cairo_set_source_rgba(m_cr, t.color.r(), t.color.g(), t.color.b(), t.color.a());
            pango_cairo_show_layout(m_cr, t.layout);
        }
    }

    cairo_surface_t* surface() const { return m_surface; }

private:
    struct Column {
        double x, width;
    };
    // The columns the list's width shows: name, last, change, rate.
    static constexpr std::array<Column, 4> kColumns { { { 8, 84 }, { 92, 76 }, { 172, 72 }, { 248, 68 } } };
    static constexpr double kRowHeight = 44;
    static inline const cg::Color kBackground = cg::Color::fromRGB255(35, 35, 40);
    static inline const cg::Color kHeader = cg::Color::fromRGB255(50, 50, 56);
    static inline const cg::Color kSeparator = cg::Color::fromRGB255(46, 46, 46);

    struct Text {
        PangoLayout* layout;
        double x, y;
        cg::Color color;
    };

    void fill(const cg::Color& c, double x, double y, double w, double h)
    {
        cairo_rectangle(m_cr, x, y, w, h);
        cairo_set_source_rgba(m_cr, c.r(), c.g(), c.b(), c.a());
        cairo_fill(m_cr);
    }

    // One line in the box, cut at its tail, centred upright.
    void add(const std::string& text, double size, double x, double y, double w, double h, bool right,
        const cg::Color& color)
    {
        PangoFontDescription* description = benchsupport::plainFont(size);
        const double line = benchsupport::plainLineHeight(m_pango, description);
        PangoLayout* layout = pango_layout_new(m_pango);
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
        pango_layout_set_text(layout, text.c_str(), -1);
        pango_layout_set_width(layout, int(w * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(layout, right ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
        pango_layout_set_height(layout, int(std::max(std::min(h, line + 0.5), line) * PANGO_SCALE));
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        const double height = std::ceil(double(logical.y + logical.height) / PANGO_SCALE);
        m_texts.push_back({ layout, x, y + std::max(0.0, (h - height) / 2), color });
    }

    // The name shrinks to fit its column, down to 70 %.
    void addName(const std::string& name, double top)
    {
        const Column& column = kColumns[0];
        PangoFontDescription* description = benchsupport::plainFont(15);
        PangoLayout* measure = pango_layout_new(m_pango);
        pango_layout_set_font_description(measure, description);
        pango_font_description_free(description);
        pango_layout_set_text(measure, name.c_str(), -1);
        PangoRectangle logical;
        pango_layout_get_extents(measure, nullptr, &logical);
        g_object_unref(measure);
        const double width = std::ceil(double(logical.x + logical.width) / PANGO_SCALE) - std::floor(double(logical.x) / PANGO_SCALE);
        const double size = width > column.width ? 15 * std::max(0.7, column.width / width) : 15;
        add(name, size, column.x, top, column.width, kRowHeight, false, cg::Color::white());
    }

    ui::Size m_area;
    cairo_surface_t* m_surface { nullptr };
    cairo_t* m_cr { nullptr };
    PangoContext* m_pango { nullptr };
    std::vector<Text> m_texts;
    std::vector<double> m_separators;
};

// One frame of a timed loop, out of line so that callgrind's
// --toggle-collect counts the timed frames alone (not the check's first
// frame, which lays the text out).
template <class Frame>
[[gnu::noinline]] void timedFrame(const Frame& frame)
{
    frame();
}

// The quotes tab's list as the window repaints it (the list's area of the
// window, clipped to it), against the plain program; checked pixel-identical
// first.
void quoteListRedraw(benchmark::State& state, Painter painter)
{
    auto window = quotesTab();
    auto view = window ? std::dynamic_pointer_cast<MarketView>(walks().visible()) : nullptr;
    if (!view || !view->kindListTableView() || view->excodeListArray().empty()) {
        state.SkipWithError("the quote list did not load");
        return;
    }
    // The rows as the list loaded them, at rest (no pushed price flashing,
    // no news flash over them), the quotes the plain program is given.
    view->kindListTableView()->reloadData();
    if (view->newsUIView())
        view->newsUIView()->setHidden(true);
    window->layoutIfNeeded();
    const ui::View& list = *view->kindListTableView()->superview();
    const ui::Rect area = list.convertRect(list.bounds(), nullptr);
    auto frame = cg::RasterContext::make(area.size, kScale);
    auto drawWithTheViewKit = [&] {
        frame->save();
        frame->translate(-area.minX(), -area.minY());
        frame->clipToRect(area);
        window->drawHierarchy(*frame, area);
        frame->restore();
    };
    PlainQuoteList plain(area.size, kScale, view->excodeListArray());
    drawWithTheViewKit();
    plain.paint();
    if (long differing = pixelsDiffering(plain.surface(), *frame)) {
        state.SkipWithError(("the plain list differs in " + std::to_string(differing) + " pixels").c_str());
        return;
    }
    for (auto _ : state) {
        if (painter == Painter::ViewKit) {
            timedFrame([&] {
                drawWithTheViewKit();
                benchmark::DoNotOptimize(frame->pixels().data);
            });
        } else {
            timedFrame([&] {
                plain.paint();
                cairo_surface_flush(plain.surface());
            });
        }
    }
}

void BM_FullRedrawQuoteList(benchmark::State& state) { quoteListRedraw(state, Painter::ViewKit); }
void BM_FullRedrawQuoteListPlainProgram(benchmark::State& state) { quoteListRedraw(state, Painter::PlainCairo); }
BENCHMARK(BM_FullRedrawQuoteList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRedrawQuoteListPlainProgram)->Unit(benchmark::kMicrosecond);

// ---- One pushed quote on the quotes tab --------------------------------

// The quote arrives as the push feed delivers it (one batch notification),
// the row shows it, and the window repaints and uploads what changed.
void BM_PushedQuoteRepaintAndUpload(benchmark::State& state)
{
    auto window = quotesTab();
    if (!window) {
        state.SkipWithError("the quotes tab did not load");
        return;
    }
    auto desktop = offscreenWindow();
    if (!desktop) {
        state.SkipWithError("no SDL window");
        return;
    }
    desktop->show(window);
    desktop->drawFrame();
    auto cells = ui::testing::findAllOfClass<MarketCell>(window);
    std::shared_ptr<MarketCell> row;
    for (auto& cell : cells)
        if (!cell->code().empty() && cell->window())
            row = cell;
    if (!row) {
        state.SkipWithError("no quote row in view");
        return;
    }
    const std::string code = row->code();
    long pixels = 0;
    long tick = 0;
    for (auto _ : state) {
        AFQuote quote;
        quote.set(*AFQuote::fieldOf("Code"), code);
        quote.set(*AFQuote::fieldOf("Last"), ++tick % 2 ? "1801.25" : "1801.75");
        ns::NotificationCenter::defaultCenter().post(
            AFUdpManager::quotesNotification(AFUdpManager::kNotifList, nullptr, { quote }));
        desktop->drawFrame();
        for (const ui::Rect& area : desktop->lastFrameAreas())
            pixels += long(area.width() * area.height());
    }
    state.counters["pixels_repainted"] = double(pixels) / double(state.iterations());
}
BENCHMARK(BM_PushedQuoteRepaintAndUpload)->Unit(benchmark::kMicrosecond);

// ---- One step of the home screen's advert strip -------------------------

// The home tab with its advert strip loaded (more than one advert, so it
// steps); none when it does not load.
std::shared_ptr<HomeView> homeScreen()
{
    auto window = application();
    ScreenTour& tour = walks();
    if (!window)
        return nullptr;
    tour.backToRoot();
    tour.selectTab(0);
    auto stepping = [] {
        auto home = HomeView::manager();
        return home && home->topScrollView() && home->topScrollView()->subviews().size() > 1;
    };
    return ScreenTour::waitForLoad(stepping, tour.timeout()) ? HomeView::manager() : nullptr;
}

// What the idle home screen does every few seconds: the strip steps to its
// next advert, and the window repaints and uploads what changed.
void BM_AdvertStripStep(benchmark::State& state)
{
    auto home = homeScreen();
    if (!home) {
        state.SkipWithError("the home screen's adverts did not load");
        return;
    }
    auto desktop = offscreenWindow();
    if (!desktop) {
        state.SkipWithError("no SDL window");
        return;
    }
    desktop->show(ui::Application::shared().keyWindow());
    desktop->drawFrame();
    // Once round the strip, so every advert's picture is fetched (a page's
    // picture is fetched as it comes up) and drawn.
    for (std::size_t i = 0; i < home->topScrollView()->subviews().size(); ++i) {
        home->scrollPageToPage();
        ScreenTour::waitForLoad(walks().timeout());
        desktop->drawFrame();
    }
    long pixels = 0;
    for (auto _ : state) {
        home->scrollPageToPage();
        desktop->drawFrame();
        for (const ui::Rect& area : desktop->lastFrameAreas())
            pixels += long(area.width() * area.height());
    }
    state.counters["pixels_repainted"] = double(pixels) / double(state.iterations());
}
BENCHMARK(BM_AdvertStripStep)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_FullRedrawQuoteDetail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedrawQuoteDetailPlainCairo)->Unit(benchmark::kMillisecond);

// ---- The running program against a plain window ------------------------

double cpuSecondsOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    for (int i = 1; i <= 13 && in >> field; ++i) {
    }
    long long user = 0, system = 0;
    in >> user >> system;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// The same in the scheduler's nanoseconds, for the threads alive now: the
// figure above is in clock ticks (10 ms, a sixth of the idle target).
double exactCpuSecondsOf(pid_t pid)
{
    double total = 0;
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        std::ifstream in(task.path() / "schedstat");
        double nanoseconds = 0;
        if (in >> nanoseconds)
            total += nanoseconds / 1e9;
    }
    return total;
}

constexpr double kCpuSeconds = 60;

enum class Program { Brenmoor, Plain };

struct Started {
    std::unique_ptr<ChildProcess> process;
    double secondsToFirstFrame { -1 };
};

// Waits up to `milliseconds` for the byte a program sends on
// BRENMOOR_FIRST_FRAME_FD (the pipe's read end): true once it came.
bool firstFrameSignalled(int readEnd, int milliseconds)
{
    pollfd ready { readEnd, POLLIN, 0 };
    char byte;
    return poll(&ready, 1, milliseconds) == 1 && read(readEnd, &byte, 1) == 1;
}

// Starts the program on the display and waits for its first frame.
Started startProgram(
    Program program, const std::string& display, const std::filesystem::path& config, const std::filesystem::path& home)
{
    Started started;
    int fds[2];
    if (pipe(fds) != 0)
        return started;
    ChildProcess::Options options;
    options.passFd = fds[1];
    options.environment = { { "DISPLAY", display }, { "BRENMOOR_CONFIG", config.string() },
        { "BRENMOOR_HOME", home.string() }, { "BRENMOOR_FIRST_FRAME_FD", "3" } };
    options.unsetEnvironment = { "SDL_VIDEODRIVER" };
    auto begin = std::chrono::steady_clock::now();
    started.process = program == Program::Brenmoor
        ? ChildProcess::start({ BRENMOOR_PROGRAM }, options)
        : ChildProcess::start({ BRENMOOR_PLAIN_PROGRAM, "--window" }, options);
    close(fds[1]);
    if (started.process && firstFrameSignalled(fds[0], 20000))
        started.secondsToFirstFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    close(fds[0]);
    return started;
}

// The CPU a program uses over a minute on a display of its own: brenmoor
// against the simulator on its home screen (argument 0) or on the quotes
// tab at 50 quotes a second (argument 50), or the plain window.
void cpuOverAMinute(benchmark::State& state, Program program)
{
    const long quotesPerSecond = state.range(0);
    auto home = scratch() / ("cpu-" + std::to_string(quotesPerSecond) + (program == Program::Brenmoor ? "" : "-plain"));
    std::filesystem::create_directories(home);
    for (auto _ : state) {
        testsupport::XServer server;
        if (server.display.empty()) {
            state.SkipWithError("Xvfb cannot start");
            break;
        }
        auto config = home / "sim.json";
        std::unique_ptr<ChildProcess> simulator;
        if (program == Program::Brenmoor) {
            std::vector<std::string> arguments { BRENMOOR_SIMULATOR, "--config", config.string() };
            if (quotesPerSecond > 0)
                arguments.insert(arguments.end(), { "--quotes", std::to_string(quotesPerSecond) });
            simulator = ChildProcess::start(arguments);
            for (int i = 0; simulator && i < 500 && !std::filesystem::exists(config); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Started app = startProgram(program, server.display, config, home / "home");
        if (app.secondsToFirstFrame < 0) {
            state.SkipWithError("the program showed no frame");
            break;
        }
        // The first screen loaded, its adverts and pictures in: on a fresh
        // home that takes several seconds on a busy machine, which is no
        // part of being idle.
        std::this_thread::sleep_for(std::chrono::seconds(10));
        if (quotesPerSecond > 0) {
            // The quotes tab: the second of five tabs, clicked as a person would.
            std::string click = "DISPLAY=" + server.display
                + " xdotool search --sync --name Brenmoor mousemove --window %1 " + std::to_string(int(1.5 * 640 / 5))
                + " 1100 click 1 >/dev/null 2>&1";
            if (std::system(click.c_str()) != 0) {
                state.SkipWithError("cannot click the quotes tab");
                break;
            }
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
        double before = cpuSecondsOf(app.process->pid());
        double exactBefore = exactCpuSecondsOf(app.process->pid());
        std::this_thread::sleep_for(std::chrono::duration<double>(kCpuSeconds));
        double used = cpuSecondsOf(app.process->pid()) - before;
        state.counters["cpu_percent"] = used / kCpuSeconds * 100;
        state.counters["cpu_percent_exact"] = (exactCpuSecondsOf(app.process->pid()) - exactBefore) / kCpuSeconds * 100;
        state.SetIterationTime(kCpuSeconds);
    }
}

void BM_CpuOfTheProgram(benchmark::State& state) { cpuOverAMinute(state, Program::Brenmoor); }
void BM_CpuOfAPlainWindow(benchmark::State& state) { cpuOverAMinute(state, Program::Plain); }
BENCHMARK(BM_CpuOfTheProgram)->Arg(0)->Arg(50)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CpuOfAPlainWindow)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// From start to the first frame on the display, five starts of each,
// alternating, on one display.
void BM_StartToFirstFrame(benchmark::State& state)
{
    constexpr int kStarts = 5;
    auto home = scratch() / "first-frame";
    std::filesystem::create_directories(home);
    for (auto _ : state) {
        testsupport::XServer server;
        if (server.display.empty()) {
            state.SkipWithError("Xvfb cannot start");
            break;
        }
        auto config = home / "sim.json";
        auto simulator = startSimulator(config);
        double total[2] = { 0, 0 };
        for (int i = 0; i < kStarts; ++i)
            for (Program program : { Program::Brenmoor, Program::Plain }) {
                Started started = startProgram(program, server.display, config, home / "home");
                if (started.secondsToFirstFrame < 0) {
                    state.SkipWithError("a program showed no frame");
                    return;
                }
                total[int(program)] += started.secondsToFirstFrame;
                kill(started.process->pid(), SIGTERM);
                started.process.reset();
            }
        state.counters["brenmoor_ms"] = total[0] / kStarts * 1000;
        state.counters["plain_ms"] = total[1] / kStarts * 1000;
        state.counters["ratio"] = total[0] / total[1];
        state.SetIterationTime(total[0] / kStarts);
    }
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Pixels that differ between two PNG files of one size (-1 when they are
// not both pictures of one size).
long differingPixels(const std::string& one, const std::string& other)
{
    cairo_surface_t* a = cairo_image_surface_create_from_png(one.c_str());
    cairo_surface_t* b = cairo_image_surface_create_from_png(other.c_str());
    long differing = -1;
    const int width = cairo_image_surface_get_width(a), height = cairo_image_surface_get_height(a);
    if (cairo_surface_status(a) == CAIRO_STATUS_SUCCESS && cairo_surface_status(b) == CAIRO_STATUS_SUCCESS
        && width == cairo_image_surface_get_width(b) && height == cairo_image_surface_get_height(b)) {
        differing = 0;
        for (int y = 0; y < height; ++y) {
            auto* rowA = cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a);
            auto* rowB = cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b);
            for (int x = 0; x < width; ++x)
                differing += std::memcmp(rowA + 4 * x, rowB + 4 * x, 4) != 0;
        }
    }
    cairo_surface_destroy(a);
    cairo_surface_destroy(b);
    return differing;
}

// The processor time (user and system, all threads) from start to the
// first screen written to a PNG: brenmoor --snapshot with a fresh home
// against the simulator, and a plain program writing its frame; twenty-five
// starts of each, alternating. The figures are the medians and the least,
// and the median of the ratios of each start of brenmoor to the plain start
// right after it (under a load that comes and goes, the two of a pair ran
// under the same load).
// Each program sends a byte on BRENMOOR_FIRST_FRAME_FD once its PNG is
// written, and the process's CPU clock is read then: what brenmoor does
// after its first screen (it ends as a phone application does, saving and
// sending its analytics on the way out) is no part of the start. The whole
// run, to the end of the process, is reported beside it.
// One start's processor time varies by a fifth from the next on this kind
// of machine (more under load): with seven, the ratio of the medians moved
// by a tenth from one run to the next, with fifteen by 0.07 under load.
//
// Beside them, each program's loading alone: started with no work to do
// (it loads its libraries, runs its static initialisers, prints its usage
// and ends), so that the ratio after loading tells what the start costs
// beyond the libraries each program links.
//
// With `sameScreen`, the plain program's PNG is checked against brenmoor's:
// the pixels that differ are reported, and more than a hundredth of them
// stop the benchmark.
void startToSnapshot(benchmark::State& state, const char* plainProgram, bool sameScreen)
{
    constexpr int kStarts = 25;
    auto folder = scratch() / (sameScreen ? "first-screen" : "snapshot");
    std::filesystem::create_directories(folder);
    auto config = folder / "sim.json";
    auto simulator = startSimulator(config);
    auto home = folder / "home";
    const std::string pictures[2] = { (folder / "first.png").string(), (folder / "plain.png").string() };
    enum Run { Snapshot, LoadingOnly };
    struct Used {
        double toFirstScreen;  // the whole run when loading only
        double wholeRun;
    };
    auto processorSeconds = [&](Program program, Run run) -> std::optional<Used> {
        std::filesystem::remove_all(home);
        std::filesystem::create_directory(home);
        std::filesystem::permissions(home, std::filesystem::perms::owner_all);
        int signal[2];
        if (pipe2(signal, O_CLOEXEC) != 0)
            return std::nullopt;
        ChildProcess::Options options;
        options.environment = { { "BRENMOOR_CONFIG", config.string() }, { "BRENMOOR_HOME", home.string() },
            { "BRENMOOR_FIRST_FRAME_FD", "3" } };
        options.passFd = signal[1];
        std::vector<std::string> arguments { program == Program::Brenmoor ? BRENMOOR_PROGRAM : plainProgram };
        if (run == LoadingOnly)
            arguments.push_back("--usage");  // neither knows it: the usage, exit status 2
        else if (program == Program::Brenmoor)
            arguments.insert(arguments.end(), { "--headless", "--snapshot", pictures[0] });
        else
            arguments.insert(arguments.end(), { "--snapshot", pictures[1] });
        auto process = ChildProcess::start(arguments, options);
        close(signal[1]);
        clockid_t clock;
        std::optional<double> toFirstScreen;
        if (process && run == Snapshot && clock_getcpuclockid(process->pid(), &clock) == 0) {
            timespec used;
            if (firstFrameSignalled(signal[0], 60000) && clock_gettime(clock, &used) == 0)
                toFirstScreen = double(used.tv_sec) + double(used.tv_nsec) / 1e9;
        }
        close(signal[0]);
        if (!process || process->wait(60) != (run == LoadingOnly ? 2 : 0) || !process->processorSeconds())
            return std::nullopt;
        if (run == LoadingOnly)
            toFirstScreen = process->processorSeconds();
        if (!toFirstScreen)
            return std::nullopt;
        return Used { *toFirstScreen, *process->processorSeconds() };
    };
    for (auto _ : state) {
        std::vector<double> seconds[2][2], wholeRuns[2];
        for (int i = 0; i < kStarts; ++i)
            for (Run run : { Snapshot, LoadingOnly })
                for (Program program : { Program::Brenmoor, Program::Plain }) {
                    std::optional<Used> used = processorSeconds(program, run);
                    if (!used) {
                        state.SkipWithError(run == Snapshot ? "a program wrote no snapshot or sent no byte once written"
                                                            : "a program did not end with its usage");
                        return;
                    }
                    seconds[run][int(program)].push_back(used->toFirstScreen);
                    if (run == Snapshot)
                        wholeRuns[int(program)].push_back(used->wholeRun);
                }
        if (sameScreen) {
            const long differing = differingPixels(pictures[0], pictures[1]);
            state.counters["differing_pixels"] = double(differing);
            if (differing < 0 || differing > 640 * 1136 / 100) {
                state.SkipWithError(("the plain program's screen differs in " + std::to_string(differing)
                    + " pixels from brenmoor's").c_str());
                return;
            }
        }
        std::vector<double> paired;
        for (int i = 0; i < kStarts; ++i)
            paired.push_back(seconds[Snapshot][int(Program::Brenmoor)][i] / seconds[Snapshot][int(Program::Plain)][i]);
        std::sort(paired.begin(), paired.end());
        for (auto& runs : seconds)
            for (auto& list : runs)
                std::sort(list.begin(), list.end());
        for (auto& list : wholeRuns)
            std::sort(list.begin(), list.end());
        auto median = [&](Run run, Program program) { return seconds[run][int(program)][kStarts / 2]; };
        const double brenmoor = median(Snapshot, Program::Brenmoor), plain = median(Snapshot, Program::Plain);
        const double brenmoorLoading = median(LoadingOnly, Program::Brenmoor);
        const double plainLoading = median(LoadingOnly, Program::Plain);
        const double brenmoorRun = wholeRuns[int(Program::Brenmoor)][kStarts / 2];
        const double plainRun = wholeRuns[int(Program::Plain)][kStarts / 2];
        state.counters["brenmoor_cpu_ms"] = brenmoor * 1000;
        state.counters["brenmoor_cpu_min_ms"] = seconds[Snapshot][0].front() * 1000;
        state.counters["plain_cpu_ms"] = plain * 1000;
        state.counters["plain_cpu_min_ms"] = seconds[Snapshot][1].front() * 1000;
        state.counters["ratio"] = brenmoor / plain;
        state.counters["ratio_of_least"] = seconds[Snapshot][0].front() / seconds[Snapshot][1].front();
        state.counters["ratio_of_pairs"] = paired[kStarts / 2];
        state.counters["brenmoor_loading_ms"] = brenmoorLoading * 1000;
        state.counters["plain_loading_ms"] = plainLoading * 1000;
        state.counters["ratio_after_loading"] = (brenmoor - brenmoorLoading) / (plain - plainLoading);
        state.counters["brenmoor_run_cpu_ms"] = brenmoorRun * 1000;
        state.counters["plain_run_cpu_ms"] = plainRun * 1000;
        state.counters["ratio_whole_run"] = brenmoorRun / plainRun;
        state.SetIterationTime(brenmoor);
    }
}

// Against a program that paints one line.
void BM_StartToSnapshot(benchmark::State& state) { startToSnapshot(state, BRENMOOR_PLAIN_PROGRAM, false); }

// Against bench_plain_first_screen (plain_first_screen.cpp), which does the
// first screen's work itself: the same requests and replies, pictures,
// texts and PNG.
void BM_StartToFirstScreen(benchmark::State& state)
{
    startToSnapshot(state, BRENMOOR_PLAIN_FIRST_SCREEN, true);
}
BENCHMARK(BM_StartToSnapshot)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstScreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(scratch(), ignored);
    return 0;
}
