// Chart model and indicator costs: the K-line and time-share replies read
// into bars and points, the time-share conversion on every pushed quote, the
// K-line window conversion on every pan step, and the indicators once per
// bar array and type.

#include "AFLib/AFBarColumns.h"
#include "AFLib/AFBOLL.h"
#include "AFLib/AFCCI.h"
#include "AFLib/AFChartReplyParser.h"
#include "AFLib/AFKDJ.h"
#include "AFLib/AFKpiOBV.h"
#include "AFLib/AFMACD.h"
#include "AFLib/AFMarketData.h"
#include "AFLib/AFPSY.h"
#include "AFLib/AFRSI.h"
#include "AFLib/AFSetting.h"
#include "AFLib/AFVOL.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/JsonSerialization.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// ---- Replies

// A reply body as the server sends it, with the reader's spare capacity;
// with `extraKeys`, each row also carries two keys the chart does not read,
// as real replies do.
std::string replyBody(std::size_t rows, bool extraKeys = false)
{
    // The array is kept mutable because the extra keys are written into each row before the dump.
    // They lengthen the text every reader must scan without changing any value the chart uses.
    ns::Value bars = benchsupport::makeBars(rows);
    if (extraKeys)
        for (ns::Value& bar : bars) {
            bar["Code"] = "JZAG";
            bar["Amount"] = 123456.5;
        }
    std::string body = bars.dump();
    // simdjson may read up to SIMDJSON_PADDING bytes past the end of the text, so the capacity
    // must exceed the size by at least that much. The reserve has to follow the dump, since it
    // depends on the final length.
    body.reserve(body.size() + simdjson::SIMDJSON_PADDING);
    return body;
}

// The baseline: simdjson on-demand straight into the same records, the
// numbers read with from_chars.
template <typename Record>
std::vector<Record> simdjsonRecords(const std::string& body)
{
    // The parser keeps its buffers between calls, so repeated iterations do not pay for allocating
    // them again. A document borrows those buffers, so only one may be in use per thread at a
    // time.
    thread_local simdjson::ondemand::parser parser;
    // The third argument tells simdjson how many bytes are allocated. It is the string's capacity,
    // so a body built without the spare room from replyBody would be rejected. The document is
    // lazy: body must stay alive and unchanged while the loops below walk it.
    simdjson::ondemand::document doc =
        parser.iterate(simdjson::padded_string_view(body.data(), body.size(), body.capacity()));
    std::vector<Record> out;
    for (simdjson::ondemand::object object : doc.get_array()) {
        Record record;
        // Declared inside the row loop so that every row starts from zeros. A key missing from a
        // row therefore gives 0 and not the previous row's number.
        float numbers[AFChartRow::kFieldCount] {};
        for (simdjson::ondemand::field field : object) {
            // A negative index marks a key that has no column. Such a field is skipped before
            // get_string is called, which matters because an extra value may be a plain number,
            // such as Amount, and reading that as a string would fail. On-demand parsing steps
            // over the unread value by itself.
            int f = AFChartRow::fieldOf(field.unescaped_key());
            if (f < 0)
                continue;
            std::string_view text = field.value().get_string();
            record.row.text[f] = text;
            record.row.kind[f] = AFChartRow::Kind::String;
            // from_chars needs no terminating zero and ignores the locale. When the text does not
            // parse, it leaves its target untouched, so the number stays 0.
            std::from_chars(text.data(), text.data() + text.size(), numbers[f]);
        }
        record.high = numbers[AFChartRow::High];
        record.low = numbers[AFChartRow::Low];
        record.close = numbers[AFChartRow::Close];
        // The branch is chosen at compile time and the other one is not instantiated, so a Record
        // without an open member still compiles here. Any type other than AFKLineBar takes the
        // second branch.
        if constexpr (std::is_same_v<Record, AFKLineBar>) {
            record.open = numbers[AFChartRow::Open];
            record.volume = numbers[AFChartRow::Volume];
        } else {
            // The volume passes through a float before the cast. The cast drops any fraction, so
            // "12.7" becomes 12, and whole numbers are exact only up to 16,777,216.
            record.volume = static_cast<long long>(numbers[AFChartRow::Volume]);
        }
        out.push_back(std::move(record));
    }
    return out;
}

// Rows; extra keys per row (0 or 2).
void kLineReplyToBars(benchmark::State& state)
{
    // The body is built once, before the timed loop, so making and dumping the rows is not
    // measured.
    std::string body = replyBody(static_cast<std::size_t>(state.range(0)), state.range(1) > 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(AFChartReplyParser::kLineBars(body));
    // Counts rows and not replies, so the reported rate stays comparable when the row count
    // changes.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(kLineReplyToBars)->Args({ 1000, 0 })->Args({ 1000, 2 })->Unit(benchmark::kMicrosecond);

void kLineReplyToBarsSimdjson(benchmark::State& state)
{
    // Uses the same two arguments as kLineReplyToBars, so both readers get bodies built in the
    // same way and their times can be set side by side.
    const std::string body = replyBody(static_cast<std::size_t>(state.range(0)), state.range(1) > 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(simdjsonRecords<AFKLineBar>(body));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(kLineReplyToBarsSimdjson)->Args({ 1000, 0 })->Args({ 1000, 2 })->Unit(benchmark::kMicrosecond);

// How a reply was read before it was read into bars: a document tree, whose
// columns every reader then parsed again (here: once).
void kLineReplyThroughDocument(benchmark::State& state)
{
    const std::string body = replyBody(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // The optional is dereferenced below without a test. That relies on body being the output
        // of dump, which parses back.
        std::optional<ns::Value> bars = ns::JsonSerialization::JSONObjectWithData(body);
        for (const char* key : { "Open", "High", "Low", "Close", "Volume" })
            benchmark::DoNotOptimize(AFSeriesMath::column(*bars, key));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(kLineReplyThroughDocument)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A time-share reply read into points and handed to the chart model (the
// series taken over, not copied); no session length, so no geometry.
void timeShareReplyToSeries(benchmark::State& state)
{
    std::string body = replyBody(static_cast<std::size_t>(state.range(0)));
    // A model of its own, so the runs do not touch the shared one returned by
    // AFMarketData::data().
    auto model = std::make_shared<AFMarketData>();
    for (auto _ : state) {
        // The points must be parsed anew in every iteration, because the next line moves them into
        // the model and leaves nothing to reuse.
        std::optional<AFTimePoints> points = AFChartReplyParser::timePoints(body);
        model->initServerTimePoints(std::move(*points));
        benchmark::DoNotOptimize(model->timePoints().data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(timeShareReplyToSeries)->Arg(1440)->Unit(benchmark::kMicrosecond);

void timeShareReplyToSeriesSimdjson(benchmark::State& state)
{
    const std::string body = replyBody(static_cast<std::size_t>(state.range(0)));
    // Lives outside the loop, so after the first iteration the copy goes into storage that is
    // already allocated. What remains measured is copying the elements, not growing the vector.
    AFTimePoints series;
    for (auto _ : state) {
        AFTimePoints points = simdjsonRecords<AFTimePoint>(body);
        series = points;  // the model's copy of the series
        benchmark::DoNotOptimize(series.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(timeShareReplyToSeriesSimdjson)->Arg(1440)->Unit(benchmark::kMicrosecond);

// Before: a document tree, then the model's copy of the rows as dictionaries.
void timeShareReplyThroughDocument(benchmark::State& state)
{
    const std::string body = replyBody(static_cast<std::size_t>(state.range(0)));
    auto model = std::make_shared<AFMarketData>();
    for (auto _ : state) {
        std::optional<ns::Value> rows = ns::JsonSerialization::JSONObjectWithData(body);
        // Takes the dictionary form of the rows, where timeShareReplyToSeries hands over typed
        // points. The model's conversion from dictionaries is therefore part of this time.
        model->initServerTimeListArray(*rows);
        benchmark::DoNotOptimize(model->timePoints().data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(timeShareReplyThroughDocument)->Arg(1440)->Unit(benchmark::kMicrosecond);

// ---- Chart model

void timeShareConversion(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    auto model = std::make_shared<AFMarketData>();
    // The draw count equals the number of rows, so the rows handed over next fill the whole chart.
    model->setDraw(static_cast<long>(rows));
    model->initServerTimeListArray(benchsupport::makeBars(rows));
    for (auto _ : state) {
        // The rows stay the same between iterations, so each pass repeats the full conversion of
        // the same list.
        model->serverTimeDataToLocalTimeData();
        benchmark::DoNotOptimize(model->timePricePoints().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(timeShareConversion)->Arg(240)->Arg(480)->Arg(1440)->Unit(benchmark::kMicrosecond);

// One pushed quote changing the newest point inside the price range, as the
// quote detail screen hands it on (against timeShareConversion, which is
// what every pushed quote cost before).
void timeSharePushedQuote(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    auto model = std::make_shared<AFMarketData>();
    model->setDraw(static_cast<long>(rows));
    const ns::Value bars = benchsupport::makeBars(rows);
    model->initServerTimeListArray(bars);
    // Both quotes are rows of the list itself, so their prices are already covered by its range.
    // With 1440 rows they are rows 720 and 480. They are picked before the loop to keep the lookup
    // out of the timing.
    const ns::Value quotes[] = { bars[rows / 2], bars[rows / 3] };
    std::size_t k = 0;
    for (auto _ : state) {
        // Alternating between two quotes changes the newest point from one push to the next, so a
        // push does not simply repeat the one before. No item count is set: one iteration is one
        // quote.
        model->pushTimeRow(quotes[k++ % 2], false);
        benchmark::DoNotOptimize(model->timePricePoints().size());
    }
}
BENCHMARK(timeSharePushedQuote)->Arg(1440)->Unit(benchmark::kMicrosecond);

void kLineWindowConversion(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    // The draw count is static state shared by the whole process, so it is brought to a known
    // start before it is stepped up.
    AFSetting::AF_SET_KLINE_DEFAULT();
    // Ends only if the steps can reach count, so a new argument must lie within what
    // AF_DRAW_COUNT_PLUS allows. The setting may step past count, while the window below holds
    // exactly count bars.
    while (AFSetting::AF_DRAW_COUNT() < count)
        AFSetting::AF_DRAW_COUNT_PLUS();
    auto model = std::make_shared<AFMarketData>();
    const AFKLineBars window = AFKLineBarList::fromValue(benchsupport::makeBars(static_cast<std::size_t>(count)));
    for (auto _ : state)
        benchmark::DoNotOptimize(model->kLineCandles(window.data(), window.size()));
    // Puts the shared setting back so that benchmarks run later do not depend on this one having
    // run.
    AFSetting::AF_SET_KLINE_DEFAULT();
}
BENCHMARK(kLineWindowConversion)->Arg(44)->Arg(88)->Unit(benchmark::kMicrosecond);

// What the indicator sub-chart asks of the calculators when it draws each
// of the eight types once for a new bar array: the columns read once from
// the bars, then the eight calculations.
void allEightIndicators(benchmark::State& state)
{
    const AFKLineBars bars = AFKLineBarList::fromValue(benchsupport::makeBars(static_cast<std::size_t>(state.range(0))));
    const int dc = 44;
    for (auto _ : state) {
        // Read inside the loop on purpose: turning bars into columns is part of the cost of a new
        // bar array. All eight calculators then share this one result.
        const AFBarColumns columns = AFBarColumns::read(bars);
        // Every calculator follows the same order: it is given the columns first and asked for its
        // lines afterwards. Swapping the two would make it work on whatever it held before.
        auto macd = AFMACD::app();
        macd->initKlineArray(columns);
        macd->macdData(dc);
        auto vol = AFVOL::app();
        vol->initKlineArray(columns);
        vol->maxVolume(dc);
        benchmark::DoNotOptimize(vol->volLineData(5));
        benchmark::DoNotOptimize(vol->volLineData(10));
        auto rsi = AFRSI::app();
        rsi->initKlineArray(columns);
        benchmark::DoNotOptimize(rsi->rsiData(6, dc));
        benchmark::DoNotOptimize(rsi->rsiData(12, dc));
        auto boll = AFBOLL::app();
        boll->initKlineArray(columns);
        boll->bollData(10, dc);
        auto kdj = AFKDJ::app();
        kdj->initKlineArray(columns);
        kdj->kdjData();
        auto obv = AFKpiOBV::app();
        obv->initKlineArray(columns);
        obv->obvData(12);
        auto cci = AFCCI::app();
        cci->initKlineArray(columns);
        cci->cciData();
        auto psy = AFPSY::app();
        psy->initKlineArray(columns);
        psy->psyData();
        benchmark::DoNotOptimize(psy->kPSYArray());
    }
    // An item is one bar taken through all eight calculations, so 1000 bars count as 1000 items
    // and not 8000.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Two lengths a factor of ten apart show how the cost grows. If it is linear, the time rises about
// tenfold and the rate per bar stays level.
BENCHMARK(allEightIndicators)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The eight one by one, from columns already read: which one is argument 0
// (0 MACD, 1 VOL, 2 RSI, 3 BOLL, 4 KDJ, 5 OBV, 6 CCI, 7 PSY).
void oneIndicator(benchmark::State& state)
{
    // Read before the loop, unlike in allEightIndicators, so the eight single times do not include
    // the column read and need not add up to the combined one.
    const AFBarColumns columns = AFBarColumns::read(benchsupport::makeBars(static_cast<std::size_t>(state.range(1))));
    const int dc = 44;
    for (auto _ : state) {
        // The choice is made in each iteration, but one branch weighs little against a pass over
        // 1000 or more bars.
        switch (state.range(0)) {
        case 0: {
            auto macd = AFMACD::app();
            macd->initKlineArray(columns);
            macd->macdData(dc);
            break;
        }
        case 1: {
            auto vol = AFVOL::app();
            vol->initKlineArray(columns);
            vol->maxVolume(dc);
            benchmark::DoNotOptimize(vol->volLineData(5));
            benchmark::DoNotOptimize(vol->volLineData(10));
            break;
        }
        case 2: {
            auto rsi = AFRSI::app();
            rsi->initKlineArray(columns);
            benchmark::DoNotOptimize(rsi->rsiData(6, dc));
            benchmark::DoNotOptimize(rsi->rsiData(12, dc));
            break;
        }
        case 3: {
            auto boll = AFBOLL::app();
            boll->initKlineArray(columns);
            boll->bollData(10, dc);
            break;
        }
        case 4: {
            auto kdj = AFKDJ::app();
            kdj->initKlineArray(columns);
            kdj->kdjData();
            break;
        }
        case 5: {
            auto obv = AFKpiOBV::app();
            obv->initKlineArray(columns);
            obv->obvData(12);
            break;
        }
        case 6: {
            auto cci = AFCCI::app();
            cci->initKlineArray(columns);
            cci->cciData();
            break;
        }
        default: {
            auto psy = AFPSY::app();
            psy->initKlineArray(columns);
            psy->psyData();
            break;
        }
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(1));
}
// The product gives 16 runs: eight indicators at two lengths. The length is argument 1 here, which
// is why the item count uses range(1).
BENCHMARK(oneIndicator)->ArgsProduct({ benchmark::CreateDenseRange(0, 7, 1), { 1000, 10000 } })->Unit(benchmark::kMicrosecond);

// The baseline: the same eight lines as a plain library would compute them
// from float columns already in memory (running sums and EMAs in plain
// loops, nothing read from the bars).
namespace baseline {

using Column = std::vector<float>;

// The lowest and highest value of the lines a sub-chart scales to.
struct Bounds {
    // The range starts inverted so that the first tracked value sets both ends: after tracking 3
    // alone, low and high are both 3. If low is still above high, nothing has been tracked. This
    // works for values between -1e8 and 1e8.
    float low { 1e8f };
    float high { -1e8f };
    // Widens the range and never resets it, so calling it once per line gives the common range of
    // several lines.
    void track(const Column& v)
    {
        for (float x : v) {
            low = std::min(low, x);
            high = std::max(high, x);
        }
    }
};

// The volume bars: rising or not, and the largest volume.
struct VolumeBar {
    bool up;
    float volume;
};
// A bar whose close equals its open counts as rising. The maximum starts at 0, so empty columns
// return 0. The columns must be equally long, as the loop is bounded by volume alone.
float volumeBars(const Column& open, const Column& close, const Column& volume, std::vector<VolumeBar>& out)
{
    out.resize(volume.size());
    float max = 0;
    for (std::size_t i = 0; i < volume.size(); ++i) {
        out[i] = { close[i] >= open[i], volume[i] };
        max = std::max(max, volume[i]);
    }
    return max;
}

// Mean of the last p values, from a running sum that adds the newest value and drops the one p
// places back. With p = 3 and 1, 2, 3, 4 the sums at the last two places are 6 and 9, giving 2 and
// 3. Places before the window is full stay 0. The sum is a double to limit the drift from repeated
// adding and subtracting. p must be at least 1.
Column sma(const Column& v, std::size_t p)
{
    Column out(v.size(), 0.0f);
    double sum = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        sum += v[i];
        if (i >= p)
            sum -= v[i - p];
        if (i + 1 >= p)
            out[i] = static_cast<float>(sum / p);
    }
    return out;
}

// Each step moves the average towards the new value by k = 2 / (p + 1). With p = 9, k is 0.2, so
// 10 followed by 20 gives 10 and then 12. The first value is its own seed, so there are no empty
// places at the start.
Column ema(const Column& v, std::size_t p)
{
    Column out(v.size(), 0.0f);
    const float k = 2.0f / (p + 1);
    // Guards the read of v[0] when the column is empty; the loop then does nothing and an empty
    // column is returned.
    float e = v.empty() ? 0 : v[0];
    for (std::size_t i = 0; i < v.size(); ++i)
        out[i] = e = e + (v[i] - e) * k;
    return out;
}

// Both averages start from c[0], so the first difference is 0 and the lines spread from there. dea
// smooths dif, so dif must be complete before dea is computed, and hist is the plain gap between
// the two, with no scaling.
void macd(const Column& c, Column& dif, Column& dea, Column& hist)
{
    const Column fast = ema(c, 12), slow = ema(c, 26);
    dif.resize(c.size());
    for (std::size_t i = 0; i < c.size(); ++i)
        dif[i] = fast[i] - slow[i];
    dea = ema(dif, 9);
    hist.resize(c.size());
    for (std::size_t i = 0; i < c.size(); ++i)
        hist[i] = dif[i] - dea[i];
}

// Share of the rises in all movement over the last p changes, as a percentage. With p = 2 and
// closes 10, 12, 11, 14, the last place has up = 2 + 3 - 2 = 3 and down = 1, which gives 75. Until
// p changes exist, those seen so far are used. Place 0 has no change and stays 0.
Column rsi(const Column& c, std::size_t p)
{
    Column out(c.size(), 0.0f);
    double up = 0, down = 0;
    for (std::size_t i = 1; i < c.size(); ++i) {
        float ch = c[i] - c[i - 1];
        (ch > 0 ? up : down) += ch > 0 ? ch : -ch;
        // Change number i - p leaves the window here. The first to go is change 1, at i = p + 1,
        // so c[i - p - 1] never reaches below index 0.
        if (i > p) {
            float old = c[i - p] - c[i - p - 1];
            (old > 0 ? up : down) -= old > 0 ? old : -old;
        }
        // Where nothing moved, both sums are 0 and the division would be undefined, so the neutral
        // 50 is used.
        out[i] = up + down > 0 ? static_cast<float>(up / (up + down) * 100) : 50.0f;
    }
    return out;
}

// The bands lie two deviations either side of the mean. The deviation comes from a running sum, so
// the cost per bar does not depend on p.
void boll(const Column& c, std::size_t p, Column& mid, Column& up, Column& down)
{
    mid = sma(c, p);
    up.assign(c.size(), 0.0f);
    down.assign(c.size(), 0.0f);
    double sq = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        // Each bar is measured against the mean at its own place, not that of the current window.
        // Its square is therefore a fixed number that can be added once and later taken off
        // unchanged.
        double d = c[i] - mid[i];
        sq += d * d;
        if (i >= p) {
            double o = c[i - p] - mid[i - p];
            sq -= o * o;
        }
        // Rounding in the running sum can leave it slightly below 0, and the root of that would be
        // NaN, hence the max. As an example, sq = 90 with p = 10 gives a deviation of 3 and a
        // width of 6.
        double w = std::sqrt(std::max(sq, 0.0) / p) * 2;
        up[i] = static_cast<float>(mid[i] + w);
        down[i] = static_cast<float>(mid[i] - w);
    }
}

// Places the close within the high-low range of nine bars and smooths that position twice. The
// first eight places stay 0, and with fewer than nine bars the loop does not run at all.
void kdj(const Column& h, const Column& l, const Column& c, Column& k, Column& d, Column& j)
{
    const std::size_t n = c.size(), w = 9;
    k.assign(n, 0.0f);
    d.assign(n, 0.0f);
    j.assign(n, 0.0f);
    float kv = 50, dv = 50;
    for (std::size_t i = w - 1; i < n; ++i) {
        // Starts from the oldest bar of the window and scans the other eight. Since i begins at w
        // - 1, the unsigned index i + 1 - w starts at 0 and cannot wrap.
        float hi = h[i + 1 - w], lo = l[i + 1 - w];
        for (std::size_t m = i + 2 - w; m <= i; ++m) {
            hi = std::max(hi, h[m]);
            lo = std::min(lo, l[m]);
        }
        // A flat window has no range to divide by, so the middle value 50 stands in.
        float rsv = hi > lo ? (c[i] - lo) / (hi - lo) * 100 : 50;
        // From kv = dv = 50 and rsv = 80, kv becomes 60, dv about 53.33 and j about 73.33. dv uses
        // the kv just updated, so the order of these two lines matters. j is not clamped and can
        // leave the range 0 to 100.
        kv = kv * 2 / 3 + rsv / 3;
        dv = dv * 2 / 3 + kv / 3;
        k[i] = kv;
        d[i] = dv;
        j[i] = 3 * kv - 2 * dv;
    }
}

// Adds a bar's volume when the close rises and subtracts it when the close falls; an equal close
// adds nothing. Closes 10, 11, 11, 9 with volumes 5, 7, 4, 3 give 0, 7, 7, 4, so the first bar's
// volume never counts.
Column obv(const Column& c, const Column& v)
{
    Column out(c.size(), 0.0f);
    double acc = 0;
    for (std::size_t i = 1; i < c.size(); ++i) {
        acc += c[i] > c[i - 1] ? v[i] : c[i] < c[i - 1] ? -v[i] : 0;
        out[i] = static_cast<float>(acc);
    }
    return out;
}

// Distance of the bar's average price from its p-bar mean, in units of 0.015 times the mean
// deviation. With a distance of 3, dev = 28 and p = 14, the mean deviation is 2 and the result is
// 3 / 0.03 = 100. p must be at least 1, or the start index would wrap.
Column cci(const Column& h, const Column& l, const Column& c, std::size_t p)
{
    const std::size_t n = c.size();
    Column tp(n);
    for (std::size_t i = 0; i < n; ++i)
        tp[i] = (h[i] + l[i] + c[i]) / 3;
    const Column mean = sma(tp, p);
    Column out(n, 0.0f);
    for (std::size_t i = p - 1; i < n; ++i) {
        // The mean moves with each bar, which changes every deviation in the window, so they are
        // summed afresh and not carried along. A window without any deviation yields 0 instead of
        // a division by zero.
        double dev = 0;
        for (std::size_t m = i + 1 - p; m <= i; ++m)
            dev += std::fabs(tp[m] - mean[i]);
        out[i] = dev > 0 ? static_cast<float>((tp[i] - mean[i]) / (dev * 0.015 / p)) : 0.0f;
    }
    return out;
}

// Percentage of rises among the last p changes, counted by adding the newest comparison and
// dropping the one p places back. Nine rises with p = 12 give 75. The divisor is p from the start,
// so early places can only reach part of 100.
Column psy(const Column& c, std::size_t p)
{
    Column out(c.size(), 0.0f);
    int ups = 0;
    for (std::size_t i = 1; i < c.size(); ++i) {
        ups += c[i] > c[i - 1];
        if (i > p)
            ups -= c[i - p] > c[i - p - 1];
        out[i] = static_cast<float>(ups) / p * 100;
    }
    return out;
}

}  // namespace baseline

// One of the eight (numbered as for oneIndicator), with the bounds and
// newest values the indicator classes keep.
void baselineIndicator(int which, const AFBarColumns& columns)
{
    // The names bind to the members by position, without copying. The columns share one type, so
    // reordering the members of AFBarColumns would still compile and silently swap the inputs
    // here.
    const auto& [open, high, low, close, volume] = columns;
    baseline::Column a, b, c;
    baseline::Bounds bounds;
    switch (which) {
    case 0:
        baseline::macd(close, a, b, c);
        for (const baseline::Column* line : { &a, &b, &c })
            bounds.track(*line);
        break;
    // Volume bars have their own maximum, so bounds keeps its starting values in this case.
    case 1: {
        std::vector<baseline::VolumeBar> bars;
        benchmark::DoNotOptimize(baseline::volumeBars(open, close, volume, bars));
        benchmark::DoNotOptimize(bars.data());
        benchmark::DoNotOptimize(baseline::sma(volume, 5).data());
        benchmark::DoNotOptimize(baseline::sma(volume, 10).data());
        break;
    }
    case 2:
        a = baseline::rsi(close, 6);
        b = baseline::rsi(close, 12);
        bounds.track(a);
        bounds.track(b);
        break;
    case 3:
        baseline::boll(close, 10, a, b, c);
        // Only the two outer bands are tracked: the width is never negative, so the middle line
        // always lies between them.
        bounds.track(b);
        bounds.track(c);
        break;
    case 4:
        baseline::kdj(high, low, close, a, b, c);
        for (const baseline::Column* line : { &a, &b, &c })
            bounds.track(*line);
        break;
    case 5:
        a = baseline::obv(close, volume);
        bounds.track(a);
        break;
    case 6:
        a = baseline::cci(high, low, close, 14);
        bounds.track(a);
        break;
    default:
        a = baseline::psy(close, 12);
        bounds.track(a);
        break;
    }
    // Letting the pointers and the bounds escape keeps the compiler from dropping the calculations
    // as unused. Columns a case did not fill are simply empty.
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
    benchmark::DoNotOptimize(c.data());
    benchmark::DoNotOptimize(bounds);
}

void allEightIndicatorsBaseline(benchmark::State& state)
{
    // The columns are read before the loop, whereas allEightIndicators reads them in every
    // iteration; keep that in mind when comparing the two.
    const AFBarColumns columns = AFBarColumns::read(benchsupport::makeBars(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        // Each call allocates its output columns afresh, so that cost is part of the baseline.
        for (int which = 0; which < 8; ++which)
            baselineIndicator(which, columns);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(allEightIndicatorsBaseline)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void oneIndicatorBaseline(benchmark::State& state)
{
    const AFBarColumns columns = AFBarColumns::read(benchsupport::makeBars(static_cast<std::size_t>(state.range(1))));
    for (auto _ : state)
        baselineIndicator(static_cast<int>(state.range(0)), columns);
    state.SetItemsProcessed(state.iterations() * state.range(1));
}
// The same argument grid as oneIndicator, so every run here has a counterpart there.
BENCHMARK(oneIndicatorBaseline)->ArgsProduct({ benchmark::CreateDenseRange(0, 7, 1), { 1000, 10000 } })->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
