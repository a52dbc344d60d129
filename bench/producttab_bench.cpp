// One price poll of 50 products delivered to a products tab of 50 rows, all
// in view: the reply read into the price store, the notification to every
// row (each reads its product again) and the redraw, at scale 2, of the
// rows whose figures changed. The argument is how many products moved
// since the last poll (all 50, or 5: a quiet market). It runs in the same
// program as the quotes tab's pushed-quote benchmark (BM_QuoteListScreen,
// a row update and redraw per pushed quote), the baseline it is read
// against.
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

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kProducts = 50;
constexpr double kRowHeight = QVTradeCenterView::kRowHeight;
constexpr double kScale = 2;

std::string code(int i) { return "P" + std::to_string(i); }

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

void BM_ProductsTabPricePoll(benchmark::State& state)
{
    const int moved = int(state.range(0));
    ns::Value products = ns::Value::array();
    for (int i = 0; i < kProducts; ++i)
        products.push_back({ { "code", code(i) }, { "name", "商品" + std::to_string(i) } });
    auto& defaults = ns::UserDefaults::standard();
    defaults.setObject(ns::Value::array({ { { "name", "津贵所" }, { "excode", "TJPME" },
                           { "trade_server_ip", "127.0.0.1" }, { "trade_code", products } } }),
        "ExchangeInfo");
    defaults.setObject("津贵所", "CurrentExchange");
    ns::Configuration::shared().set("trading.allowedHosts", ns::Value::array({ "127.0.0.1" }));
    auto data = QVTradeData::manager();
    data->initData();
    data->takePriceReply(priceReply(0, kProducts));

    auto window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 100 + kRowHeight * kProducts });
    window->makeKeyAndVisible();
    auto tab = std::make_shared<QVTradeCenterView>();
    auto navigation = std::make_shared<ui::NavigationController>(tab);
    navigation->setNavigationBarHidden(true);
    window->setRootViewController(navigation);
    tab->listTableView()->setFrame({ 0, 0, 320, kRowHeight * kProducts });
    tab->listTableView()->layoutIfNeeded();
    std::vector<std::shared_ptr<QVTradeCenterCell>> rows;
    for (int row = 0; row < kProducts; ++row)
        if (auto cell = std::dynamic_pointer_cast<QVTradeCenterCell>(tab->listTableView()->cellForRow({ 0, row })))
            rows.push_back(cell);
    if (int(rows.size()) != kProducts) {
        state.SkipWithError("not every row is in view");
        return;
    }
    auto bitmap = cg::RasterContext::make({ 320, kRowHeight }, kScale);
    auto redraw = [&] {
        long drawn = 0;
        for (const auto& cell : rows) {
            if (!anyNeedsDisplay(*cell))
                continue;
            bitmap->clearRect({ 0, 0, 320, kRowHeight });
            cell->drawHierarchy(*bitmap);
            ++drawn;
        }
        return drawn;
    };
    redraw();

    std::vector<std::string> replies { priceReply(1, moved), priceReply(2, moved) };
    long polls = 0;
    long drawn = 0;
    for (auto _ : state) {
        data->takePriceReply(replies[std::size_t(polls++ % 2)]);
        drawn += redraw();
    }
    state.counters["rows_redrawn"] = benchmark::Counter(double(drawn) / double(polls));
    state.counters["polls_per_s"] = benchmark::Counter(double(polls), benchmark::Counter::kIsRate);

    window->setRootViewController(nullptr);
    QVTradeData::resetShared();
}

}  // namespace

BENCHMARK(BM_ProductsTabPricePoll)->Arg(kProducts)->Arg(5)->Unit(benchmark::kMicrosecond);
