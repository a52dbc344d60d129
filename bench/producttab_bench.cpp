// One price poll of 50 products delivered to a products tab of 50 rows, all
// in view: the reply read into the price store, the notification to every
// row (each reads its product again) and the redraw, at scale 2, of the
// rows whose figures changed. The argument is how many products moved
// since the last poll (all 50, or 5: a quiet market).
//
// The baseline runs in the same program: a plain program that splits the
// reply into lines and fields, keeps the prices by code and repaints the
// rows whose prices changed with cairo and pango, each label one pango
// layout kept from poll to poll. It checks at set-up that it paints the
// very pixels the rows paint ("differingPixels").

#include "platform/foundation/Configuration.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "trading/QVTradeCenterCell.h"
#include "trading/QVTradeCenterView.h"
#include "trading/QVTradeData.h"

#include "bench/BenchSupport.h"
#include "bench/PixelDifference.h"
#include "bench/PlainPangoText.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kProducts = 50;
constexpr double kRowHeight = QVTradeCenterView::kRowHeight;
constexpr double kRowWidth = 320;
constexpr double kScale = 2;

std::string code(int i) { return "P" + std::to_string(i); }
std::string name(int i) { return "商品" + std::to_string(i); }

// Every product's line; the first `moved` at the poll's own prices.
std::string priceReply(int poll, int moved)
{
    std::string reply;
    for (int i = 0; i < kProducts; ++i) {
        int step = i < moved ? poll % 2 : 0;
        reply += code(i) + "|" + std::to_string(5761 + step) + ".25|" + std::to_string(5765 + step)
            + ".25|5790.00|5730.50|1765500000|5|2\r\n";
    }
    return reply;
}

// ---- The products tab ----------------------------------------------------

// A row is redrawn when one of its labels changed (views that never draw,
// hidden ones, keep their first mark).
bool anyNeedsDisplay(const ui::View& view)
{
    if (view.needsDisplay() && dynamic_cast<const ui::Label*>(&view))
        return true;
    for (const auto& subview : view.subviews())
        if (anyNeedsDisplay(*subview))
            return true;
    return false;
}

class ProductsTab {
public:
    ProductsTab()
    {
        ns::Value products = ns::Value::array();
        for (int i = 0; i < kProducts; ++i)
            products.push_back({ { "code", code(i) }, { "name", name(i) } });
        auto& defaults = ns::UserDefaults::standard();
        defaults.setObject(ns::Value::array({ { { "name", "津贵所" }, { "excode", "TJPME" },
                               { "trade_server_ip", "127.0.0.1" }, { "trade_code", products } } }),
            "ExchangeInfo");
        defaults.setObject("津贵所", "CurrentExchange");
        ns::Configuration::shared().set("trading.allowedHosts", ns::Value::array({ "127.0.0.1" }));
        m_data = QVTradeData::manager();
        m_data->initData();
        m_data->takePriceReply(priceReply(0, kProducts));

        m_window = std::make_shared<ui::Window>(ui::Rect { 0, 0, kRowWidth, 100 + kRowHeight * kProducts });
        m_window->makeKeyAndVisible();
        auto tab = std::make_shared<QVTradeCenterView>();
        auto navigation = std::make_shared<ui::NavigationController>(tab);
        navigation->setNavigationBarHidden(true);
        m_window->setRootViewController(navigation);
        tab->listTableView()->setFrame({ 0, 0, kRowWidth, kRowHeight * kProducts });
        tab->listTableView()->layoutIfNeeded();
        for (int row = 0; row < kProducts; ++row)
            if (auto cell = std::dynamic_pointer_cast<QVTradeCenterCell>(tab->listTableView()->cellForRow({ 0, row })))
                m_rows.push_back(cell);
        m_bitmap = cg::RasterContext::make({ kRowWidth, kRowHeight }, kScale);
        redraw();
    }
    ~ProductsTab()
    {
        m_window->setRootViewController(nullptr);
        QVTradeData::resetShared();
    }
    ProductsTab(const ProductsTab&) = delete;
    ProductsTab& operator=(const ProductsTab&) = delete;

    bool allRowsInView() const { return int(m_rows.size()) == kProducts; }

    // The rows drawn.
    long poll(const std::string& reply)
    {
        m_data->takePriceReply(reply);
        return redraw();
    }

    // The row drawn on its own, for the pixel check.
    const cg::RasterContext& drawRow(int row)
    {
        m_rows[std::size_t(row)]->drawHierarchy(*m_bitmap);
        return *m_bitmap;
    }

private:
    // Each row paints its whole rectangle (its background is opaque).
    long redraw()
    {
        long drawn = 0;
        for (const auto& cell : m_rows) {
            if (!anyNeedsDisplay(*cell))
                continue;
            cell->drawHierarchy(*m_bitmap);
            ++drawn;
        }
        return drawn;
    }

    std::shared_ptr<QVTradeData> m_data;
    std::shared_ptr<ui::Window> m_window;
    std::vector<std::shared_ptr<QVTradeCenterCell>> m_rows;
    std::unique_ptr<cg::RasterContext> m_bitmap;
};

// ---- The baseline: a plain program's products tab -----------------------

class PlainProductsTab {
public:
    PlainProductsTab()
    {
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kRowWidth * kScale), int(kRowHeight * kScale));
        cairo_surface_set_device_scale(m_surface, kScale, kScale);
        m_cr = cairo_create(m_surface);
        m_pango = benchsupport::plainPangoContext(m_cr);
        m_font15 = benchsupport::plainFont(15);
        m_font12 = benchsupport::plainFont(12);
        m_buyTitle = titleLayout("买入");
        m_sellTitle = titleLayout("卖出");
        for (int i = 0; i < kProducts; ++i) {
            Row row;
            row.name = label(m_font15, 80, PANGO_ALIGN_LEFT);
            pango_layout_set_text(row.name, name(i).c_str(), -1);
            for (std::size_t field = 0; field < row.prices.size(); ++field)
                row.prices[field] = label(field < 2 ? m_font15 : m_font12, field < 2 ? 76 : 68, PANGO_ALIGN_CENTER);
            m_byCode.emplace(code(i), m_rows.size());
            m_rows.push_back(row);
        }
        takeReply(priceReply(0, kProducts));
        paintChanged();
    }
    ~PlainProductsTab()
    {
        for (Row& row : m_rows) {
            g_object_unref(row.name);
            for (PangoLayout* price : row.prices)
                g_object_unref(price);
        }
        g_object_unref(m_buyTitle);
        g_object_unref(m_sellTitle);
        pango_font_description_free(m_font15);
        pango_font_description_free(m_font12);
        g_object_unref(m_pango);
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    PlainProductsTab(const PlainProductsTab&) = delete;
    PlainProductsTab& operator=(const PlainProductsTab&) = delete;

    long poll(std::string_view reply)
    {
        takeReply(reply);
        return paintChanged();
    }

    // The row painted on its own, for the pixel check.
    cairo_surface_t* paintRow(int row)
    {
        paint(m_rows[std::size_t(row)]);
        return m_surface;
    }

private:
    // A row's layouts: the name, then buy, sell, high and low.
    struct Row {
        PangoLayout* name { nullptr };
        std::array<PangoLayout*, 4> prices {};
        bool changed { false };
    };

    // One line as wide as the box, cut at the tail.
    PangoLayout* label(const PangoFontDescription* description, double width, PangoAlignment alignment)
    {
        PangoLayout* layout = pango_layout_new(m_pango);
        pango_layout_set_font_description(layout, description);
        pango_layout_set_width(layout, int(width * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_height(layout, int((benchsupport::plainLineHeight(m_pango, description) + 0.5) * PANGO_SCALE));
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        pango_layout_set_alignment(layout, alignment);
        return layout;
    }

    PangoLayout* titleLayout(const char* title)
    {
        PangoLayout* layout = pango_layout_new(m_pango);
        pango_layout_set_font_description(layout, m_font15);
        pango_layout_set_text(layout, title, -1);
        return layout;
    }

    // Lines "code|buy|sell|high|low|...", separated by CR LF.
    void takeReply(std::string_view reply)
    {
        while (!reply.empty()) {
            const std::size_t end = reply.find('\n');
            std::string_view line = reply.substr(0, end);
            reply = end == std::string_view::npos ? std::string_view() : reply.substr(end + 1);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            std::array<std::string_view, 5> fields;
            for (std::string_view& field : fields) {
                const std::size_t bar = line.find('|');
                field = line.substr(0, bar);
                line = bar == std::string_view::npos ? std::string_view() : line.substr(bar + 1);
            }
            auto found = m_byCode.find(std::string(fields[0]));
            if (found == m_byCode.end())
                continue;
            Row& row = m_rows[found->second];
            for (std::size_t field = 0; field < row.prices.size(); ++field) {
                const std::string_view price = fields[field + 1];
                if (price == pango_layout_get_text(row.prices[field]))
                    continue;
                pango_layout_set_text(row.prices[field], price.data(), int(price.size()));
                row.changed = true;
            }
        }
    }

    long paintChanged()
    {
        long painted = 0;
        for (Row& row : m_rows) {
            if (!row.changed)
                continue;
            paint(row);
            row.changed = false;
            ++painted;
        }
        return painted;
    }

    void color(int r, int g, int b) { cairo_set_source_rgb(m_cr, r / 255.0, g / 255.0, b / 255.0); }

    // Centred in the box's height at its left edge.
    void show(PangoLayout* layout, double x, double y, double height)
    {
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        const double textHeight = std::ceil(double(logical.y + logical.height) / PANGO_SCALE);
        cairo_move_to(m_cr, x, y + std::max(0.0, (height - textHeight) / 2));
        pango_cairo_show_layout(m_cr, layout);
    }

    void button(double x, const std::array<int, 3>& rgb, PangoLayout* title)
    {
        constexpr double y = 42, width = 96, height = 30, radius = 4, pi = std::numbers::pi;
        cairo_new_path(m_cr);
        cairo_move_to(m_cr, x + radius, y);
        cairo_arc(m_cr, x + width - radius, y + radius, radius, -pi / 2, 0);
        cairo_arc(m_cr, x + width - radius, y + height - radius, radius, 0, pi / 2);
        cairo_arc(m_cr, x + radius, y + height - radius, radius, pi / 2, pi);
        cairo_arc(m_cr, x + radius, y + radius, radius, pi, 3 * pi / 2);
        cairo_close_path(m_cr);
        color(rgb[0], rgb[1], rgb[2]);
        cairo_fill(m_cr);
        PangoRectangle logical;
        pango_layout_get_extents(title, nullptr, &logical);
        color(255, 255, 255);
        show(title, x + width / 2 - double(logical.width) / PANGO_SCALE / 2, y, height);
    }

    void paint(const Row& row)
    {
        color(35, 35, 40);
        cairo_rectangle(m_cr, 0, 0, kRowWidth, kRowHeight);
        cairo_fill(m_cr);
        color(255, 255, 255);
        show(row.name, 10, 8, 22);
        color(230, 80, 70);
        show(row.prices[0], 90, 8, 22);
        color(80, 190, 90);
        show(row.prices[1], 168, 8, 22);
        color(150, 150, 160);
        show(row.prices[2], 246, 4, 16);
        show(row.prices[3], 246, 20, 16);
        button(104, { 200, 60, 50 }, m_buyTitle);
        button(212, { 40, 140, 60 }, m_sellTitle);
        color(55, 55, 62);
        cairo_rectangle(m_cr, 10, 81, 300, 1);
        cairo_fill(m_cr);
    }

    std::vector<Row> m_rows;
    std::unordered_map<std::string, std::size_t> m_byCode;
    cairo_surface_t* m_surface { nullptr };
    cairo_t* m_cr { nullptr };
    PangoContext* m_pango { nullptr };
    PangoFontDescription* m_font15 { nullptr };
    PangoFontDescription* m_font12 { nullptr };
    PangoLayout* m_buyTitle { nullptr };
    PangoLayout* m_sellTitle { nullptr };
};

// ---- The measures --------------------------------------------------------

// One timed poll, out of line so that callgrind's --toggle-collect counts
// the timed polls alone (timedPoll<ProductsTab>, timedPoll<PlainProductsTab>).
template <class Tab>
[[gnu::noinline]] long timedPoll(Tab& tab, const std::string& reply)
{
    return tab.poll(reply);
}

template <class Tab>
void pollInTurn(benchmark::State& state, Tab& tab)
{
    const int moved = int(state.range(0));
    const std::vector<std::string> replies { priceReply(1, moved), priceReply(2, moved) };
    long polls = 0;
    long drawn = 0;
    for (auto _ : state)
        drawn += timedPoll(tab, replies[std::size_t(polls++ % 2)]);
    state.counters["rows_redrawn"] = benchmark::Counter(double(drawn) / double(polls));
    state.counters["polls_per_s"] = benchmark::Counter(double(polls), benchmark::Counter::kIsRate);
}

void BM_ProductsTabPricePoll(benchmark::State& state)
{
    ProductsTab tab;
    if (!tab.allRowsInView()) {
        state.SkipWithError("not every row is in view");
        return;
    }
    pollInTurn(state, tab);
}

void BM_ProductsTabPricePollBaseline(benchmark::State& state)
{
    PlainProductsTab plain;
    {
        // A moved row and a still one, after the same poll on both.
        ProductsTab tab;
        const std::string reply = priceReply(1, kProducts / 2);
        tab.poll(reply);
        plain.poll(reply);
        long differing = 0;
        for (int row : { 0, kProducts - 1 }) {
            const cg::RasterContext& ours = tab.drawRow(row);
            differing += benchsupport::differingPixels(ours, plain.paintRow(row));
        }
        state.counters["differingPixels"] = double(differing);
    }
    plain.poll(priceReply(0, kProducts));
    pollInTurn(state, plain);
}

}  // namespace

BENCHMARK(BM_ProductsTabPricePoll)->Arg(kProducts)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProductsTabPricePollBaseline)->Arg(kProducts)->Arg(5)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return benchsupport::runInOwnHome(argc, argv, "producttab-bench"); }
