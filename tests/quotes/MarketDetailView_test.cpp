// The quote detail screen against the fake market server: the header, the
// three pages drawn from the loaded series, pushed ticks on the header, the
// time-share, the tick table and the forming bar, the period and indicator
// menus, zoom and crosshair, late and unusable replies, the watch-list
// button and the price-warning editor.
#include "quotes/MarketDetailView.h"

#include "AFLib/AFFingerView.h"
#include "AFLib/AFKLineQuartzView.h"
#include "AFLib/AFKpiQuartzView.h"
#include "AFLib/AFMarketData.h"
#include "AFLib/AFSetting.h"
#include "AFLib/AppSetting.h"
#include "AFLib/MarketKpiInfo.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Dialog.h"
#include "platform/uikit/ScrollView.h"
#include "quotes/MarketCell.h"
#include "quotes/PatternLabel.h"
#include "shell/SVWaitingView.h"
#include "tests/quotes/QuoteScreenTesting.h"
#include "tests/support/standins/PlaceholderAccountScreens.h"

namespace {

using namespace quotetest;
namespace uitest = ui::testing;

// The pair that row() looks up and open() hands to the screen; tickOf() sends the same code, so
// its ticks match the opened quote.
constexpr const char* kExcode = "SGE";
constexpr const char* kCode = "AUTD";

// The tests drive the screen from outside: taps on outlets found by name, notifications posted as
// pushed quotes, and scripted server replies. They read the results back from labels, from the
// screen's getters and from the shared AFMarketData model, which outlives a single screen.
class MarketDetailViewTest : public QuoteScreenTest {
protected:
    // Finds the quote by its code in the simulated market, so that a test can overwrite single
    // fields before opening it. With no match, ADD_FAILURE marks the test failed without leaving
    // it, and the empty object lets the caller run on.
    ns::Value row(const std::string& excode = kExcode, const std::string& code = kCode)
    {
        for (const ns::Value& quote : simulation->quotes(excode))
            if (ns::stringForKey(quote, "Code") == code)
                return quote;
        ADD_FAILURE() << "no quote " << code;
        return ns::Value::object();
    }

    // The detail screen pushed above a list screen, as the quote lists do.
    void open(ns::Value quote)
    {
        // The plain controller below gives the pops in later tests a screen to return to.
        show(std::make_shared<ui::ViewController>());
        screen = std::make_shared<MarketDetailView>();
        // The quote goes in before the push, because the push loads the view and the header is
        // filled from this quote. A failing ASSERT in this helper leaves the helper, not the test
        // that called it.
        screen->initDataWithKey(kExcode, quote);
        navigation->pushViewController(screen, false);
        ASSERT_TRUE(screen->isViewLoaded());
    }
    // The load and the first appearance both ask for the series; the older
    // request may still be on its way when the newer reply is shown. Waits
    // for both, and until the newer replies are shown, so that the tests'
    // request counts hold and no late reply replaces what a test changed.
    void openLoaded()
    {
        // The counts below are exact totals of two, so this helper suits one opening per test. A
        // test that opens several screens has to count from its own starting value, as the reload
        // test does.
        open(row());
        waitLoaded();
        ASSERT_TRUE(waitFor([&] {
            return market.requests("/time.php").size() == 2 && klineRequests("day") == 2 && !screen->timeLoading()
                && !screen->kLineLoading("day");
        }));
    }
    // Waits for three things: the overlay is gone, the period has an array of bars, and the
    // time-share has at least one row. An empty array of bars passes, since a failed load is filed
    // that way; the time-share, however, must have arrived.
    void waitLoaded(const std::string& type = "day")
    {
        ASSERT_TRUE(waitFor([&] {
            const ns::Value& rows = AFMarketData::data()->serverTimeListArray();
            return screen->svWaitingView()->isHidden() && screen->kLineBars(type).is_array() && rows.is_array()
                && !rows.empty();
        }));
    }
    std::shared_ptr<ui::View> outlet(std::string_view name) { return uitest::findByOutlet(screen->view(), name); }
    // A missing outlet, or one that is not a label, gives a marker text, so a comparison fails
    // with a readable message instead of a null access.
    std::string text(std::string_view name)
    {
        auto label = std::dynamic_pointer_cast<ui::Label>(outlet(name));
        return label ? label->text() : "(no label)";
    }
    // Null when the outlet is not a button. tapButton() checks for that; the tests that read a
    // title or state directly rely on the outlet being there.
    std::shared_ptr<ui::Button> button(std::string_view name)
    {
        return std::dynamic_pointer_cast<ui::Button>(outlet(name));
    }
    // Both menus sit on the footer, over neither it nor their buttons.
    void expectMenusEndOnTheFooter()
    {
        // Frames are relative to their own parent views, so the footer and the menus are converted
        // to window coordinates before their edges are compared.
        auto footer = outlet("footUIView");
        const double footerTop = footer->convertRect(footer->bounds(), nullptr).origin.y;
        for (const char* name : { "klineTypeUIView", "kpiTypeUIView" }) {
            auto menu = outlet(name);
            ui::Rect frame = menu->convertRect(menu->bounds(), nullptr);
            EXPECT_EQ(frame.origin.y + frame.size.height, footerTop) << name;
        }
    }
    // Goes through a simulated tap rather than calling the action, so a button that cannot be
    // reached fails here under its own name.
    void tapButton(std::string_view name)
    {
        auto b = button(name);
        ASSERT_TRUE(b) << name;
        ASSERT_TRUE(uitest::tap(*b)) << name;
    }
    // Draws the window, so the charts call back with their captions.
    void render() { uitest::render(*window, 1); }
    // Posts the detail notification with one quote, in the form the feed manager uses. Tests read
    // the labels straight after this call, so the screen has to handle the notification before
    // post() returns.
    void tick(ns::Value quote)
    {
        ns::NotificationCenter::defaultCenter().post(
            AFUdpManager::quotesNotification(AFUdpManager::kNotifDetail, nullptr, { AFQuote::fromValue(quote) }));
    }
    // Builds a one-price tick: last, high and low are equal, prices are text, and there is no
    // volume. A null open leaves the key out, which the screen accepts; an open of "0" makes it
    // drop the tick.
    ns::Value tickOf(const std::string& last, long long time, const char* open = "450.00")
    {
        ns::Value quote { { "Code", kCode }, { "Last", last }, { "High", last }, { "Low", last },
                          { "QuoteTime", ns::format("%lld", time) } };
        if (open)
            quote["Open"] = open;
        return quote;
    }
    // The periods share one page, so the type field in each query tells them apart. A query that
    // cannot be decoded counts as having no fields. value_or() yields a value of its own, which
    // the inner loop keeps alive while it runs.
    std::size_t klineRequests(const std::string& type)
    {
        std::size_t count = 0;
        for (const auto& request : market.requests("/kline.php"))
            for (const auto& [name, value] : fakes::FakePeer::decodeFields(request.query).value_or(fakes::FakePeer::Fields {}))
                if (name == "type" && value == type)
                    ++count;
        return count;
    }
    // Needs a loaded, non-empty period, because back() has nothing to return on an empty array.
    // The times are in seconds.
    long long lastBarTime(const std::string& type)
    {
        return ns::longLongValue(screen->kLineBars(type).back()["UpdateTime"]);
    }
    PlaceholderAccountScreens& accountScreens()
    {
        // The cast is unchecked and holds as long as the placeholder is the account screens object
        // registered with AppServices.
        return static_cast<PlaceholderAccountScreens&>(*AppServices::shared().accountScreens());
    }

    // open() replaces this pointer; a screen pushed earlier then lives on only through its other
    // owners, such as the navigation stack.
    std::shared_ptr<MarketDetailView> screen;
};

TEST_F(MarketDetailViewTest, ShowsTheHeaderAndTheThreePagesFromTheLoadedSeries)
{
    // Fixed prices make the header predictable: 452.30 - 450.00 = 2.30, and 2.30 / 450.00 = 0.511
    // %, shown as 0.51%. Start and End must come back as the left and right time labels.
    ns::Value quote = row();
    quote["Last"] = "452.30";
    quote["LastClose"] = "450.00";
    quote["Open"] = "449.50";
    quote["Decimal"] = "2";
    quote["Start"] = "09:00";
    quote["Middle"] = "13:30";
    quote["End"] = "02:30";
    open(quote);
    // Has to be checked before the first wait, because the replies that take the overlay down
    // arrive while waiting.
    EXPECT_FALSE(screen->svWaitingView()->isHidden());
    waitLoaded();
    EXPECT_TRUE(waitFor([&] { return market.requests("/time.php").size() == 2; }))
        << "the load and the first appearance both ask";
    EXPECT_EQ(outlet("klineUIView")->frame(), (ui::Rect { 0, MarketDetailView::kSubviewY, 320, 392 }));
    EXPECT_EQ(outlet("footUIView")->frame(), (ui::Rect { 0, 464, 320, 44 }));

    EXPECT_EQ(text("codeNameLab"), "黄金T+D");
    EXPECT_EQ(text("codeLastLab"), "452.30");
    EXPECT_EQ(text("codeUpDownLab"), "2.30");
    EXPECT_EQ(text("codeUpDownRateLab"), "0.51%");
    EXPECT_EQ(text("codeOpenLab"), "449.50");
    EXPECT_EQ(text("codeLastCloseLab"), "450.00");
    // 1 stands for a last price above the last close, and the price is then drawn in red; a fall
    // gives -1 and an unchanged price 0.
    EXPECT_EQ(screen->result(), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(outlet("codeLastLab"))->textColor(), ui::Color::red());
    EXPECT_EQ(text("timeLeftLab"), "09:00");
    EXPECT_EQ(text("timeRightLab"), "02:30");
    EXPECT_EQ(button("codeSelfBut")->currentTitle(), "+自选");

    // Time-share: five scale labels from the series' high to its low.
    auto model = AFMarketData::data();
    ASSERT_GT(model->timeHigh(), 0);
    // Label 1 is the high, label 5 the low and label 3 the middle between them, high minus half
    // the span.
    EXPECT_EQ(text("timeLab1"), AFFingerView::priceText(model->timeHigh(), 2));
    EXPECT_EQ(
        text("timeLab3"), AFFingerView::priceText(model->timeHigh() - (model->timeHigh() - model->timeLow()) * 0.5, 2));
    EXPECT_EQ(text("timeLab5"), AFFingerView::priceText(model->timeLow(), 2));
    EXPECT_EQ(text("timeMaxVolumeLab"), ns::format("%0.0f", double(model->timeMaxVolume())));
    // state() is a set of flags, so the disabled bit is masked out rather than compared for
    // equality.
    EXPECT_TRUE(button("footKlineTypeBut")->state() & ui::Control::Disabled);
    render();
    // The pictures are written for a person to look at; the test checks that writing works, not
    // what they show.
    ASSERT_TRUE(uitest::writePNG(*window, pngPath("detail-time-share.png")));

    // K-line: MA captions, price scale and the MACD sub-chart with captions.
    tapButton("footKlineBut");
    EXPECT_EQ(screen->activeFootBut(), MarketDetailView::kKLinePage);
    EXPECT_FALSE(outlet("klineUIView")->isHidden());
    EXPECT_TRUE(outlet("timeUIView")->isHidden());
    EXPECT_FALSE(button("footKlineTypeBut")->state() & ui::Control::Disabled);
    EXPECT_EQ(button("footKlineBut")->titleColorForState(ui::Control::Normal), ui::Color::fromRGB255(22, 126, 251));
    // The MA and indicator captions are filled while the charts draw, so this render has to come
    // before the texts below are read.
    render();
    auto kLine = screen->kLineQuartzView();
    EXPECT_EQ(text("klineMALab1"), "5=" + AFFingerView::priceText(kLine->lastMa5(), 2));
    EXPECT_EQ(text("klineMALab3"), "20=" + AFFingerView::priceText(kLine->lastMa20(), 2));
    EXPECT_EQ(text("klineLab1"), AFFingerView::priceText(model->lastKLineHigh(), 2));
    EXPECT_EQ(text("klineLab5"), AFFingerView::priceText(model->lastKLineLow(), 2));
    EXPECT_EQ(text("kpiLab1"), ns::format("%.2f", double(screen->kpiQuartzView()->macdMax())));
    ASSERT_TRUE(MarketKpiInfo::manager()->kpiLab1());
    // rfind with start position 0 matches at the very beginning only, so this asks whether the
    // caption starts with DIF.
    EXPECT_EQ(MarketKpiInfo::manager()->kpiLab1()->text().rfind("DIF", 0), 0u) << MarketKpiInfo::manager()->kpiLab1()->text();
    // 44 bars is the starting zoom; the menu and zoom test moves it between 22 and 88.
    EXPECT_EQ(kLine->kLineDrawArray().size(), 44u);
    ASSERT_TRUE(uitest::writePNG(*window, pngPath("detail-kline.png")));

    // Tick table: the ten newest ticks, newest first.
    long long now = ns::longLongValue(quote["QuoteTime"]);
    // Eleven ticks run from 452.30 to 453.30, one second and 0.10 apart. The table keeps ten, so
    // row 0 holds 453.30, row 9 holds 452.40, and 452.30 has dropped out.
    for (int i = 0; i < 11; ++i)
        tick(tickOf(ns::format("%.2f", 452.30 + i * 0.1), now + i));
    tapButton("footTimeHandBut");
    auto table = std::dynamic_pointer_cast<ui::TableView>(outlet("handUITableView"));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->numberOfRows(0), 10);
    EXPECT_DOUBLE_EQ(screen->timeHandArray()[0].last, 453.30);
    EXPECT_DOUBLE_EQ(screen->timeHandArray()[9].last, 452.40) << "the eleventh drops the oldest";
    auto cell = table->cellForRow({ 0, 0 });
    ASSERT_TRUE(cell);
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(5006))->text(), "453.30");
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(5005))->text(),
              AFUtils::unixTimeHand(ns::format("%lld", now + 10)));
    EXPECT_EQ(cell->contentView()->backgroundColor(), ui::Color::fromRGB255(50, 50, 56));
    // Lets the flash set off by the ticks run out, so that it does not show in the picture.
    ns::RunLoop::main().advance(MarketDetailView::kFlashSeconds);
    ASSERT_TRUE(uitest::writePNG(*window, pngPath("detail-ticks.png")));
}

TEST_F(MarketDetailViewTest, ShorterPhoneKeepsThePagesAndFooterInView)
{
    // The height has to be set before the two resets, since a measurement taken earlier would
    // otherwise stay in use and the layout would keep the taller size.
    ns::Configuration::shared().set("device.screenHeight", 480);
    AFUtils::resetResolution();
    // The app keeps the screen height it measured first: measure again here
    // and once more for the tests after this one.
    AppSetting::resetManager();
    // A guard object instead of a call at the end: a failing ASSERT returns from the test at once,
    // and the destructor still runs, so the short height is not left behind in the manager.
    struct Remeasure {
        ~Remeasure() { AppSetting::resetManager(); }
    } remeasure;
    window->setFrame({ 0, 0, 320, 480 });
    openLoaded();
    // The page is 88 points shorter than in the first test (392 to 304) and the footer 88 points
    // higher (464 to 376), so the two keep the same distance.
    EXPECT_EQ(outlet("timeUIView")->frame(), (ui::Rect { 0, MarketDetailView::kSubviewY, 320, 304 }));
    EXPECT_EQ(outlet("footUIView")->frame().origin.y, 376);
    EXPECT_EQ(outlet("timeLeftLab")->frame().origin.y, 290);
    EXPECT_EQ(outlet("kpiLab2")->frame().origin.y, 292);
    // The sum comes to 301 for the menu's top edge. The helper below then checks the bottom edges
    // of both menus in window coordinates.
    EXPECT_EQ(outlet("kpiTypeUIView")->frame().origin.y, 480 - 44 - 186 + 51);
    expectMenusEndOnTheFooter();
    ASSERT_TRUE(uitest::writePNG(*window, pngPath("detail-short-phone.png")));
}

TEST_F(MarketDetailViewTest, PriceFormatFollowsTheRowsDecimalsAndZeroPricesShowNoChange)
{
    // Change and rate come from the unrounded prices and are rounded once for display. With no
    // decimals, 100.6 - 99.5 = 1.1 shows as 1, while the rate is 1.1 / 99.5 = 1.106 %, shown as
    // 1.11%. The rate keeps two digits whatever the row's decimals are.
    struct Case {
        const char* decimal;
        const char* last;
        const char* lastClose;
        const char* shownLast;
        const char* change;
        const char* rate;
        // Follows the comparison of the raw prices, even where the change is shown as zero: a last
        // price of 0 under a close of 99.50 gives -1, and 99.50 over a close of 0 gives 1.
        int result;
    } cases[] = {
        { "3", "1.2346", "1.2000", "1.235", "0.035", "2.88%", 1 },
        { "0", "100.6", "99.5", "101", "1", "1.11%", 1 },
        { "2", "0", "99.50", "0.00", "0.00", "0.00%", -1 },
        { "2", "99.50", "0", "99.50", "0.00", "0.00%", 1 },
        { "2", "98.00", "99.50", "98.00", "-1.50", "-1.51%", -1 },
        { "2", "99.50", "99.50", "99.50", "0.00", "0.00%", 0 },
        { "%n%n", "1.5", "1", "2", "0", "50.00%", 1 },  // not a number: no digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decimal + std::string(" ") + c.last);
        ns::Value quote = row();
        // The field is read as a number and must not reach a format string as text. "%n%n" counts
        // as zero digits, so 1.5 shows as 2 and the change of 0.5 as 0, because an exact half
        // rounds to the even digit.
        quote["Decimal"] = c.decimal;
        quote["Last"] = c.last;
        quote["LastClose"] = c.lastClose;
        screen = std::make_shared<MarketDetailView>();
        screen->initDataWithKey(kExcode, quote);
        show(screen);
        waitLoaded();  // no reply is left to land in the next case
        EXPECT_EQ(text("codeLastLab"), c.shownLast);
        EXPECT_EQ(text("codeUpDownLab"), c.change);
        EXPECT_EQ(text("codeUpDownRateLab"), c.rate);
        EXPECT_EQ(screen->result(), c.result);
    }
}

TEST_F(MarketDetailViewTest, IndicatorScalesInPricesTakeTheInstrumentsDigits)
{
    ns::Value quote = row();
    quote["Decimal"] = "4";
    open(quote);
    waitLoaded();
    tapButton("footKlineBut");
    render();
    auto kpi = screen->kpiQuartzView();
    // MACD follows the four digits; an oscillator keeps two.
    EXPECT_EQ(text("kpiLab1"), AFFingerView::priceText(kpi->macdMax(), 4));
    for (const char* label : { "kpiLab1", "kpiLab2" })
        EXPECT_NE(text(label), "-0.0000") << label;
    tapButton("footKlineKpiBut");
    tapButton("kpiTypeBut3");
    render();
    // RSI does not depend on the price unit, so its label stays at two digits although the row
    // asks for four.
    EXPECT_EQ(text("kpiLab1"), ns::format("%.2f", double(kpi->rsiMax())));
}

TEST_F(MarketDetailViewTest, TicksMoveTheHeaderTimeShareAndTheDayBar)
{
    openLoaded();
    auto model = AFMarketData::data();
    std::size_t points = model->serverTimeListArray().size();
    ASSERT_GT(points, 0u);
    // Taken before the first tick, as the yardstick for what the rejected ticks must leave alone
    // and what the accepted one may change.
    ns::Value dayBars = screen->kLineBars("day");
    ns::Value lastBar = dayBars.back();
    // One hour after the last day bar's time still belongs to that bar, so the ticks below change
    // it instead of opening a new one.
    long long now = lastBarTime("day") + 3600;

    // Another instrument, or an open of 0: nothing changes.
    tick({ { "Code", "XAU" }, { "Last", "1.00" }, { "Open", "1" }, { "QuoteTime", "1" } });
    tick(tickOf("1.00", now, "0"));
    // Even the tick table stays empty, so both ticks are dropped before any part of the screen
    // takes them.
    EXPECT_EQ(screen->timeHandArray().size(), 0u);
    EXPECT_EQ(screen->kLineBars("day"), dayBars);

    // A tick updates the header (with a flash), the last time-share point,
    // the table and the day bar, whose server volume stays.
    double high = ns::doubleValue(lastBar["High"]);
    std::string above = ns::format("%.2f", high + 5);
    tick(tickOf(above, now));
    EXPECT_EQ(text("codeLastLab"), above);
    // The expected number is parsed from the text that was sent, not taken from high + 5, because
    // formatting to two digits may change the double slightly.
    EXPECT_DOUBLE_EQ(screen->quote().last, ns::doubleValue(above));
    auto lastLab = std::dynamic_pointer_cast<PatternLabel>(outlet("codeLastLab"));
    ASSERT_TRUE(lastLab);
    // The label gets its flash pattern exactly when the price differs from the last close; with a
    // result of 0 there is nothing to flash.
    EXPECT_EQ(lastLab->patternImage().isNull(), screen->result() == 0);
    ns::RunLoop::main().advance(MarketDetailView::kFlashSeconds);
    EXPECT_TRUE(lastLab->patternImage().isNull());
    EXPECT_EQ(model->serverTimeListArray().size(), points);
    EXPECT_EQ(model->serverTimeListArray().back()["Close"], ns::doubleValue(above));
    // A moved price rewrites the last time-share point with a volume of 1, while the day bar
    // further down keeps the volume the server sent.
    EXPECT_EQ(model->serverTimeListArray().back()["Volume"], 1);
    ASSERT_EQ(screen->kLineBars("day").size(), dayBars.size());
    const ns::Value updated = screen->kLineBars("day").back();
    EXPECT_EQ(updated["High"], ns::doubleValue(above));
    EXPECT_EQ(updated["Close"], ns::doubleValue(above));
    // The tick carries an open of 450.00, but the bar's open belongs to its first price and must
    // not follow the header's.
    EXPECT_EQ(updated["Open"], lastBar["Open"]);
    EXPECT_EQ(updated["Volume"], lastBar["Volume"]) << "pushed quotes carry no volume";
    // The chart draws from its own array, so the change has to reach that array as well as the
    // stored series.
    EXPECT_EQ(screen->kLineQuartzView()->kLineDrawArray().back()["Close"], ns::doubleValue(above));

    // The same price again: the time-share stays, the table still grows.
    model->serverTimeListArray().back()["Volume"] = "7";
    tick(tickOf(above, now + 1));
    EXPECT_EQ(model->serverTimeListArray().back()["Volume"], "7");
    EXPECT_EQ(screen->timeHandArray().size(), 2u);

    // Without an open the tick is taken and the open held stays.
    double open = screen->quote().open;
    ns::Value noOpen = tickOf(ns::format("%.2f", high + 6), now + 2, nullptr);
    tick(noOpen);
    EXPECT_DOUBLE_EQ(screen->quote().open, open);
    EXPECT_EQ(screen->timeHandArray().size(), 3u);
    EXPECT_EQ(screen->kLineBars("day").back()["Close"], ns::doubleValue(noOpen["Last"]));

    // Every fifth minute after the load the next tick opens a new point.
    ns::RunLoop::main().advance(4 * MarketDetailView::kTimerSeconds);
    // The timer does not add a point itself. Its fifth firing raises this flag, and the next
    // accepted tick adds the point and clears it, so a quiet market gains no points.
    EXPECT_FALSE(screen->timeAddPoint());
    ns::RunLoop::main().advance(MarketDetailView::kTimerSeconds);
    EXPECT_TRUE(screen->timeAddPoint());
    tick(tickOf(ns::format("%.2f", high + 7), now + 300));
    EXPECT_FALSE(screen->timeAddPoint());
    EXPECT_EQ(model->serverTimeListArray().size(), points + 1);
    // Five minutes on, again; a tick at an unchanged price opens it too.
    ns::RunLoop::main().advance(4 * MarketDetailView::kTimerSeconds);
    EXPECT_FALSE(screen->timeAddPoint());
    ns::RunLoop::main().advance(MarketDetailView::kTimerSeconds);
    EXPECT_TRUE(screen->timeAddPoint());
    // The price is the same as in the previous tick, which without the flag would leave the
    // time-share as it is, as the marker above showed.
    tick(tickOf(ns::format("%.2f", high + 7), now + 600));
    EXPECT_EQ(model->serverTimeListArray().size(), points + 2);
}

TEST_F(MarketDetailViewTest, TicksOpenIntradayBarsByTheirTime)
{
    openLoaded();
    tapButton("footKlineBut");
    tapButton("footKlineTypeBut");
    tapButton("klineTypeBut1");  // 1分钟
    EXPECT_EQ(screen->kLineType(), "min1");
    EXPECT_EQ(text("klineTypeLab"), "1分钟");
    EXPECT_EQ(button("footKlineTypeBut")->currentTitle(), "1分钟");
    waitLoaded("min1");
    ASSERT_FALSE(screen->kLineBars("min1").empty());

    long long d = lastBarTime("min1");
    std::size_t count = screen->kLineBars("min1").size();
    // Bars carry the end of their minute, so a tick's time is rounded up to the next full minute.
    // From d: d+30 opens d+60; d+50 falls into that bar; d+120 lies on the edge and gets its own
    // bar; d+250 opens d+300, with no filler for the minutes passed over; d+500 opens d+540.
    struct Step {
        long long s;  // after the bar the previous step made
        std::size_t added;
        long long barTime;
    } steps[] = { { 30, 1, 60 }, { -10, 0, 60 }, { 60, 1, 120 }, { 130, 1, 300 }, { 200, 1, 540 } };
    // Moves on to the newest bar after each step, while the expected bar times stay relative to d,
    // the last bar from the server.
    long long base = d;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.s);
        long long t = base + step.s;
        tick(tickOf("451.00", t));
        count += step.added;
        ASSERT_EQ(screen->kLineBars("min1").size(), count);
        EXPECT_EQ(lastBarTime("min1"), d + step.barTime);
        base = lastBarTime("min1");
        // A bar opened by a tick starts with a volume of 0, since pushed quotes carry none. The
        // step that adds no bar is left out of this check.
        if (step.added) {
            EXPECT_EQ(screen->kLineBars("min1").back()["Volume"], 0);
        }
    }
    EXPECT_EQ(screen->kLineQuartzView()->kLineDrawArray().back()["UpdateTime"], base);
    // The day bars were not touched by these ticks.
    EXPECT_EQ(klineRequests("day"), 2u);
}

TEST_F(MarketDetailViewTest, PeriodAndIndicatorMenusAndZoom)
{
    openLoaded();
    tapButton("footKlineBut");

    // The period menu opens with the mask; the mask's tap closes it.
    tapButton("footKlineTypeBut");
    EXPECT_FALSE(outlet("klineTypeUIView")->isHidden());
    EXPECT_FALSE(screen->footMaskUIView()->isHidden());
    tapButton("footKlineKpiBut");
    EXPECT_TRUE(outlet("klineTypeUIView")->isHidden()) << "opening one menu closes the other";
    EXPECT_FALSE(outlet("kpiTypeUIView")->isHidden());
    // Taps a point of the window rather than a view, so the touch goes to whatever lies on top
    // there, which is the mask while a menu is open.
    uitest::tap(*window, { 20, 100 });
    EXPECT_TRUE(outlet("kpiTypeUIView")->isHidden());
    EXPECT_TRUE(screen->footMaskUIView()->isHidden());
    // Each menu's own button closes it again: the menu leaves it free.
    expectMenusEndOnTheFooter();
    for (const char* name : { "footKlineTypeBut", "footKlineKpiBut" }) {
        tapButton(name);
        tapButton(name);
        EXPECT_TRUE(outlet("klineTypeUIView")->isHidden()) << name;
        EXPECT_TRUE(outlet("kpiTypeUIView")->isHidden()) << name;
        EXPECT_TRUE(screen->footMaskUIView()->isHidden()) << name;
    }
    render();
    ASSERT_TRUE(uitest::writePNG(*window, pngPath("detail-kline-menu-closed.png")));

    // "4小时" twice asks once; the count goes back to 44 each time.
    for (int i = 0; i < 2; ++i) {
        tapButton("footKlineTypeBut");
        if (i == 0) {
            render();
            ASSERT_TRUE(uitest::writePNG(*window, pngPath("detail-period-menu.png")));
        }
        // Raises the count from 44 to 66 first; otherwise the check for 44 would pass even if
        // choosing a period did not reset the zoom.
        AFSetting::AF_DRAW_COUNT_PLUS();
        tapButton("klineTypeBut7");
        EXPECT_EQ(AFSetting::AF_DRAW_COUNT(), 44);
        EXPECT_TRUE(outlet("klineTypeUIView")->isHidden());
        waitLoaded("hr4");
    }
    EXPECT_EQ(klineRequests("hr4"), 1u);
    EXPECT_EQ(screen->kLineQuartzView()->kLineType(), "hr4");

    // Back to the day from the cache, without a request.
    std::size_t dayRequests = klineRequests("day");
    tapButton("footKlineTypeBut");
    tapButton("klineTypeBut8");
    EXPECT_EQ(screen->kLineQuartzView()->kLineType(), "day");
    // Gives a request sent by mistake the time to reach the server; counting straight after the
    // tap could miss it.
    ASSERT_TRUE(settle());
    EXPECT_EQ(klineRequests("day"), dayRequests);

    // The indicator menu.
    tapButton("footKlineKpiBut");
    tapButton("kpiTypeBut3");
    // The buttons are numbered from 1 and the types from 0, so button 3 selects type 2, RSI.
    EXPECT_EQ(screen->kpiType(), 2);
    EXPECT_EQ(screen->kpiQuartzView()->kpiType(), 2);
    EXPECT_EQ(text("kpiTypeLab"), "RSI");
    EXPECT_EQ(button("footKlineKpiBut")->currentTitle(), "RSI");
    EXPECT_TRUE(outlet("kpiTypeUIView")->isHidden());
    tapButton("footKlineKpiBut");
    tapButton("kpiTypeBut2");
    render();
    // Volumes are labelled in units of 万, ten thousand, so 25000 would read 2.50万. The lower end
    // of a volume scale is zero.
    EXPECT_EQ(text("kpiLab2"), "0万");
    EXPECT_EQ(text("kpiLab1"), ns::format("%.2f万", double(screen->kpiQuartzView()->volMax()) / 10000));
    // This button is not part of the menu, so no tap could send it and the action is called
    // directly. The type goes from volume back to 0, the fallback for an unknown sender.
    ui::Button stranger;
    screen->kpiTypeAction(stranger);
    EXPECT_EQ(screen->kpiType(), 0) << "another sender selects MACD";
    EXPECT_EQ(text("kpiTypeLab"), "MACD");

    // Zoom: 22 to 88 bars in steps of 22.
    struct Press {
        const char* button;
        int count;
    } presses[] = { { "klinePlusBut", 66 }, { "klinePlusBut", 88 }, { "klinePlusBut", 88 },
                    { "klineMinusBut", 66 }, { "klineMinusBut", 44 }, { "klineMinusBut", 22 }, { "klineMinusBut", 22 } };
    for (const Press& press : presses) {
        tapButton(press.button);
        EXPECT_EQ(AFSetting::AF_DRAW_COUNT(), press.count) << press.button;
        EXPECT_EQ(long(screen->kLineQuartzView()->kLineDrawArray().size()), press.count);
    }

    // Pages: the menu buttons work only on the K-line page; a swipe picks
    // the nearest page.
    tapButton("footTimeHandBut");
    EXPECT_TRUE(button("footKlineKpiBut")->state() & ui::Control::Disabled);
    // A separate scroll view of three pages, 320 points wide each, stands for the pager, so the
    // offsets can be set exactly and reported by hand.
    ui::ScrollView pager({ 0, 0, 320, 100 });
    pager.setContentSize({ 960, 100 });
    // The offset divided by the width is rounded and 1 added: 448 / 320 = 1.4 gives page 2, 480 /
    // 320 = 1.5 rounds up to page 3, and 64 / 320 = 0.2 gives page 1. An offset of exactly 0
    // leaves the page as it was.
    struct Swipe {
        double offset;
        int page;
    } swipes[] = { { 1.4, 2 }, { 1.5, 3 }, { 0, 3 } /* a reset to 0 is no swipe */, { 0.2, 1 } };
    for (const Swipe& swipe : swipes) {
        pager.setContentOffset({ swipe.offset * 320, 0 });
        screen->scrollViewDidScroll(pager);
        EXPECT_EQ(screen->activeFootBut(), swipe.page) << swipe.offset;
    }
}

TEST_F(MarketDetailViewTest, EachIndicatorLabelsItsScaleWithItsOwnBounds)
{
    openLoaded();
    tapButton("footKlineBut");
    auto kpi = screen->kpiQuartzView();
    using Bounds = std::pair<double, double>;
    struct Case {
        const char* button;
        int type;
        // A function rather than a pair of numbers, because the bounds exist only after the chosen
        // indicator has been drawn; values read while the table is built would be out of date.
        std::function<Bounds()> bounds;
    };
    const Case cases[] = {
        { "kpiTypeBut3", AFKpiQuartzView::RSI, [&] { return Bounds(kpi->rsiMax(), kpi->rsiMin()); } },
        { "kpiTypeBut4", AFKpiQuartzView::BOLL, [&] { return Bounds(kpi->boolMax(), kpi->boolMin()); } },
        { "kpiTypeBut5", AFKpiQuartzView::KDJ, [&] { return Bounds(kpi->kdjMax(), kpi->kdjMin()); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        tapButton("footKlineKpiBut");
        tapButton(c.button);
        ASSERT_EQ(screen->kpiType(), c.type);
        render();
        const auto [high, low] = c.bounds();
        // Rules out a scale whose bounds were left equal, for instance both at zero, in which case
        // the label checks below would say little.
        EXPECT_LT(low, high);
        EXPECT_EQ(text("kpiLab1"), ns::format("%.2f", high));
        EXPECT_EQ(text("kpiLab2"), ns::format("%.2f", low));
    }
}

TEST_F(MarketDetailViewTest, LateKLineReplyIsFiledUnderItsOwnPeriod)
{
    openLoaded();
    std::size_t dayBars = screen->kLineBars("day").size();
    tapButton("footKlineBut");
    // Holds back the min5 reply alone, by 0.3 seconds, which leaves time to switch back to the day
    // before it lands. The handler uses the fixture's simulation, so it must not be called after
    // the test has ended.
    market.script(Page::KLine, [this](const ns::Value& fields) -> std::optional<Reply> {
        if (ns::stringForKey(fields, "type") != "min5")
            return std::nullopt;
        return Reply(simulation->kline(kExcode, kCode, "min5").dump()).after(0.3);
    });
    tapButton("footKlineTypeBut");
    tapButton("klineTypeBut2");  // 5分钟, answered late
    tapButton("footKlineTypeBut");
    tapButton("klineTypeBut8");  // back to the day, from the cache
    // Waits on the stored min5 bars, not on the screen, because their arrival is not supposed to
    // show while the day is selected.
    ASSERT_TRUE(waitFor([&] { return screen->kLineBars("min5").is_array(); }));
    EXPECT_EQ(screen->kLineBars("day").size(), dayBars);
    EXPECT_EQ(screen->kLineBars("min5"), simulation->kline(kExcode, kCode, "min5"));
    EXPECT_EQ(screen->kLineQuartzView()->kLineType(), "day") << "the late bars are not drawn under 日线";
    // The overlay raised for min5 must not stay over the day chart, which was ready from the
    // cache.
    EXPECT_TRUE(screen->svWaitingView()->isHidden());

    // Shown later from the cache, without another request.
    tapButton("footKlineTypeBut");
    tapButton("klineTypeBut2");
    EXPECT_EQ(screen->kLineQuartzView()->kLineType(), "min5");
    EXPECT_EQ(klineRequests("min5"), 1u);
}

TEST_F(MarketDetailViewTest, UnusableRepliesEndTheOverlayWithAMessageAndNeverShowTheOldInstrument)
{
    // The shared model still holds another instrument's series.
    AFMarketData::data()->setDraw(100);
    AFMarketData::data()->initServerTimeListArray(simulation->timeShare("WGJS", "XAU"));
    // Two different unusable bodies: text that is not JSON, and nothing at all. Replies with an
    // error status are covered by the next test.
    market.setReply(Page::Time, Reply("<html>busy</html>"));
    market.setReply(Page::KLine, Reply(""));
    open(row());
    // waitLoaded() would not do here, since it waits for time-share rows and none come. A failed
    // period is filed as an empty array, which tells it apart from one that has had no answer yet.
    ASSERT_TRUE(waitFor([&] {
        return screen->svWaitingView()->isHidden() && screen->kLineBars("day").is_array()
            && market.requests("/time.php").size() == 2;
    }));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(screen->svWaitingView()->isHidden());
    EXPECT_TRUE(AFMarketData::data()->serverTimeListArray().empty());
    // The scale has to be cleared together with the rows; otherwise the labels would still show
    // the price range of the other instrument.
    EXPECT_EQ(AFMarketData::data()->timeHigh(), 0);
    EXPECT_EQ(text("timeLab1"), "0.00");
    EXPECT_FALSE(outlet("timeMessageLab")->isHidden());
    EXPECT_EQ(text("timeMessageLab"), MarketDetailView::kNoDataMessage);
    EXPECT_TRUE(screen->kLineBars("day").empty());
    EXPECT_FALSE(outlet("klineMessageLab")->isHidden());

    // A tick before any bars moves the header and the table only.
    tick(tickOf("451.00", 1'700'000'100));
    EXPECT_EQ(text("codeLastLab"), "451.00");
    EXPECT_TRUE(screen->kLineBars("day").empty());

    // Shown again, the failed period is asked again and its message goes.
    market.setReply(Page::KLine, Reply(simulation->kline(kExcode, kCode, "day").dump()));
    tapButton("footKlineBut");
    tapButton("footKlineTypeBut");
    tapButton("klineTypeBut1");
    waitLoaded("min1");
    tapButton("footKlineTypeBut");
    tapButton("klineTypeBut8");
    // An empty array does not count as cached. Choosing the day again therefore sends a request,
    // where a period that holds bars would be shown without one.
    ASSERT_TRUE(waitFor([&] { return !screen->kLineBars("day").empty(); }));
    EXPECT_TRUE(outlet("klineMessageLab")->isHidden());
}

TEST_F(MarketDetailViewTest, FailedSeriesLoadAgainWhenQuotesFlowOrTheMinuteTimerFires)
{
    // Both ways back, each on a screen whose first loads failed.
    for (const char* trigger : { "pushed quote", "minute timer" }) {
        SCOPED_TRACE(trigger);
        market.setReply(Page::Time, Reply("", 500));
        market.setReply(Page::KLine, Reply("", 500));
        // The request log runs on through both passes, so the wait below expects two more than
        // this starting count rather than two in total.
        std::size_t asked = market.requests("/time.php").size();
        open(row());
        ASSERT_TRUE(waitFor([&] {
            return screen->svWaitingView()->isHidden() && !outlet("timeMessageLab")->isHidden()
                && screen->kLineBars("day").is_array() && market.requests("/time.php").size() == asked + 2;
        }));
        EXPECT_TRUE(screen->kLineBars("day").empty());

        // The server is back: the series load again without reopening.
        market.script(Page::Time, nullptr);
        market.script(Page::KLine, nullptr);
        if (std::string(trigger) == "pushed quote") {
            // Lets the pause between attempts pass, then sends a quote to start the reload. This
            // branch shows the quote's part only while kRetrySeconds is shorter than
            // kTimerSeconds; otherwise the timer would already have fired.
            ns::RunLoop::main().advance(MarketDetailView::kRetrySeconds);
            tick(tickOf("451.00", 1'700'000'100));
        } else {
            ns::RunLoop::main().advance(MarketDetailView::kTimerSeconds);
        }
        ASSERT_TRUE(waitFor([&] {
            return outlet("timeMessageLab")->isHidden() && !screen->kLineBars("day").empty()
                && screen->svWaitingView()->isHidden();
        }));
        EXPECT_FALSE(AFMarketData::data()->serverTimeListArray().empty());
        EXPECT_TRUE(outlet("klineMessageLab")->isHidden());
        // Takes this screen off the stack, so that it does not add requests to those the next pass
        // counts.
        navigation->popViewController(false);
    }
}

TEST_F(MarketDetailViewTest, CrosshairShowsTheBarUnderTheFinger)
{
    openLoaded();
    tapButton("footKlineBut");
    render();
    auto kLine = screen->kLineQuartzView();
    auto finger = screen->afFingerView();
    // A finger held in the upper third of the chart shows the crosshair,
    // which reports its moves to the screen.
    auto touchAt = [&](double x) {
        // Touches carry window coordinates, so the point is given in the chart's own coordinates
        // and converted.
        ui::Touch touch;
        touch.location = kLine->convertPointToWindow({ x, 40 });
        return touch;
    };
    // The touch starts at 100 and moves to 135, because the crosshair reports to the screen on a
    // move.
    kLine->touchesBegan({ touchAt(100) });
    kLine->touchesMoved({ touchAt(135) });
    EXPECT_FALSE(finger->isHidden());
    const ns::Value bar = kLine->fingerKLine();
    ASSERT_TRUE(bar.is_object());
    ASSERT_TRUE(finger->openLabel());
    EXPECT_EQ(finger->openLabel()->text(), AFFingerView::priceText(ns::doubleValue(bar["Open"]), 2));
    EXPECT_EQ(finger->highLabel()->text(), AFFingerView::priceText(ns::doubleValue(bar["High"]), 2));
    EXPECT_EQ(finger->lowLabel()->text(), AFFingerView::priceText(ns::doubleValue(bar["Low"]), 2));
    EXPECT_EQ(finger->closeLabel()->text(), AFFingerView::priceText(ns::doubleValue(bar["Close"]), 2));
    EXPECT_EQ(finger->dateLabel()->text().size(), 10u) << "a day bar shows its date";
    // While the crosshair is up, the MA caption shows the average at the bar under the finger
    // instead of the one at the newest bar.
    EXPECT_EQ(text("klineMALab1"), "5=" + AFFingerView::priceText(kLine->fingerMA5(), 2));
    render();
    ASSERT_TRUE(uitest::writePNG(*window, pngPath("detail-crosshair.png")));

    // A page switch takes the crosshair away.
    tapButton("footTimeBut");
    EXPECT_TRUE(finger->isHidden());
    // The price labels go with the crosshair and openLabel() is null again, so code that updates
    // them has to check for that.
    EXPECT_FALSE(finger->openLabel());
}

TEST_F(MarketDetailViewTest, ATickRefreshesTheCrosshairOnTheNewestBar)
{
    openLoaded();
    tapButton("footKlineBut");
    render();
    auto kLine = screen->kLineQuartzView();
    auto finger = screen->afFingerView();
    auto touchAt = [&](double x) {
        ui::Touch touch;
        touch.location = kLine->convertPointToWindow({ x, 40 });
        return touch;
    };
    // The newest bar is at the right end of the chart, so the finger ends one point inside the
    // edge, where the touch still hits the view.
    const double right = kLine->bounds().width() - 1;
    kLine->touchesBegan({ touchAt(right - 30) });
    kLine->touchesMoved({ touchAt(right) });
    ASSERT_FALSE(finger->isHidden());
    const ns::Value newest = screen->kLineBars("day").back();
    ASSERT_EQ(kLine->fingerKLine()["UpdateTime"], newest["UpdateTime"]) << "the finger is on the newest bar";

    // Above the bar's high, so the close shown at the crosshair is sure to differ from the one it
    // showed before.
    const std::string above = ns::format("%.2f", ns::doubleValue(newest["High"]) + 5);
    tick(tickOf(above, lastBarTime("day") + 3600));
    ASSERT_EQ(screen->kLineBars("day").back()["Close"], ns::doubleValue(above));
    // There is no new touch and no render between the tick and this check: the tick itself has to
    // bring the crosshair's labels up to date.
    ASSERT_TRUE(finger->closeLabel());
    EXPECT_EQ(finger->closeLabel()->text(), AFFingerView::priceText(ns::doubleValue(above), 2));
}

TEST_F(MarketDetailViewTest, HeaderAndQuoteRowShowOneChangeRate)
{
    // Rates near a rounding edge, where single and double precision part.
    struct Case {
        const char* last;
        const char* lastClose;
        const char* upDown;
        const char* rate;
    } cases[] = {
        { "16690.69", "16610.13", "80.56", "0.48%" },
        { "452.30", "450.00", "2.30", "0.51%" },
        { "450.00", "452.30", "-2.30", "-0.51%" },
        { "452.30", "0", "0.00", "0.00%" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        ns::Value quote = row();
        quote["Last"] = c.last;
        quote["LastClose"] = c.lastClose;
        quote["Decimal"] = "2";
        // There is no wait for the series: the change and the rate come from the row handed in, so
        // they can be read straight after the push.
        open(quote);
        EXPECT_EQ(text("codeUpDownLab"), c.upDown);
        EXPECT_EQ(text("codeUpDownRateLab"), c.rate);
        auto cell = MarketCell::loadFromLayout();
        ASSERT_TRUE(cell);
        // The cell is prepared first and then filled from the same quote as the header, so a
        // difference in the texts can only come from the two calculations.
        cell->initCell();
        cell->initData(AFQuote::fromValue(quote));
        EXPECT_EQ(cell->upDownLabel()->text(), c.upDown);
        EXPECT_EQ(cell->upDownRateLabel()->text(), c.rate);
        navigation->popToRootViewController(false);
    }
}

TEST_F(MarketDetailViewTest, WatchListButtonStoresUpToTenCodes)
{
    std::vector<std::pair<std::string, std::string>> nine;
    // Nine stored codes leave room for exactly one more, so the first tap below reaches the limit
    // of ten without passing it.
    for (int i = 0; i < 9; ++i)
        nine.push_back({ "WH", ns::format("C%d", i) });
    storeWatchList(nine);
    openLoaded();
    tapButton("codeSelfBut");
    EXPECT_EQ(button("codeSelfBut")->currentTitle(), "-自选");
    EXPECT_TRUE(AFDbManager::dbManager()->isExistCode(kCode));
    tapButton("codeSelfBut");
    EXPECT_EQ(button("codeSelfBut")->currentTitle(), "+自选");
    EXPECT_FALSE(AFDbManager::dbManager()->isExistCode(kCode));

    // The second tap brought the list back to nine; this insert fills it with another code, so the
    // next tap would make eleven and has to be refused.
    AFDbManager::dbManager()->insertDataWithExCode("WH", "C9");
    tapButton("codeSelfBut");
    auto alert = uitest::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(button("codeSelfBut")->currentTitle(), "+自选");
    EXPECT_FALSE(AFDbManager::dbManager()->isExistCode(kCode));
    // Still ten: the refused code was not added, and no stored code was pushed out to make room
    // for it.
    EXPECT_EQ(AFDbManager::dbManager()->userSelfTableCount(), 10);
}

TEST_F(MarketDetailViewTest, PriceWarningOpensTheEditorWithTheShownQuote)
{
    openLoaded();
    // Puts the quote on the watch list first, so that the button's title can be checked again
    // after the editor has been closed.
    tapButton("codeSelfBut");
    ASSERT_TRUE(uitest::tap(uitest::findByText(screen->view(), "预警")));
    const RecordedCall* call = accountScreens().calls.last("M1004PriceWarning");
    ASSERT_TRUE(call);
    // The last three arguments are compared with the label texts, so the editor must receive the
    // prices as formatted in the header, not the raw values of the quote.
    EXPECT_EQ(call->args, (Strings { "黄金T+D", kExcode, kCode, text("codeLastLab"), text("codeUpDownLab"),
                                     text("codeUpDownRateLab") }));
    ASSERT_TRUE(waitFor([&] { return navigation->topViewController() != screen; }));

    // Back on the screen: the series loads again and the ticks flow again.
    navigation->popViewController(false);
    ASSERT_TRUE(waitFor([&] { return navigation->topViewController() == screen; }));
    waitLoaded();
    tick(tickOf("455.55", 1'700'000'500));
    // A changed header proves that the screen receives pushed quotes again after it was covered by
    // another one.
    EXPECT_EQ(text("codeLastLab"), "455.55");
    EXPECT_EQ(button("codeSelfBut")->currentTitle(), "-自选");

    // Without the product-site login the account button opens the login.
    ASSERT_TRUE(uitest::tap(uitest::findByText(screen->view(), "开户")));
    ASSERT_TRUE(accountScreens().calls.last("M0001MainView"));
    EXPECT_TRUE(waitFor([&] { return navigation->topViewController() != screen; }));
}

TEST_F(MarketDetailViewTest, LiveFeedMovesTheChartsOfTheOpenQuote)
{
    openLoaded();
    AFUdpManager::udpManager()->initUdpAndStart(0, kCode);
    // The server must have received the subscription for this code before anything is pushed, or
    // the push would find no receiver.
    ASSERT_TRUE(heard(std::string("1001,") + kCode));
    ns::RunLoop::main().advance(1);
    ASSERT_GT(simulation->push(push, simulation->tick()), 0u);
    // This quote travels through the feed instead of being posted by tick(), so its arrival has to
    // be waited for.
    ASSERT_TRUE(waitFor([&] { return !screen->timeHandArray().empty(); }));
    // The simulation chooses the price, so the test compares the parts with one another: the
    // table, the header's quote and the day bar must hold exactly the same number.
    EXPECT_EQ(screen->timeHandArray()[0].last, screen->quote().last);
    EXPECT_EQ(screen->kLineBars("day").back()["Close"], screen->quote().last);
}

}  // namespace
