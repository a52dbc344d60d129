#include "tests/fakes/FakeMarketSimulation.h"

#include "platform/foundation/Value.h"
#include "tests/fakes/FakeUdpQuoteServer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace fakes {

namespace {

struct Listing {
    const char* code;
    const char* name;
    double price;
    int decimals;
};

struct Exchange {
    const char* excode;
    int draw;
    std::vector<Listing> listings;  // codes are prefixed with the exchange code when `spot`
    bool spot;
};

// Spot exchanges list the same three contracts under their own codes.
const std::vector<Listing> kSpot = { { "AG", "现货白银", 5760, 0 }, { "OIL", "现货原油", 520.5, 1 },
                                     { "CU", "现货铜", 67200, 0 } };

const std::vector<Exchange>& exchanges()
{
    static const std::vector<Exchange> table = {
        { "WGJS", 1440, { { "XAU", "伦敦金", 1930.50, 2 }, { "XAG", "伦敦银", 23.150, 3 },
                          { "XPT", "伦敦铂金", 905.00, 2 } }, false },
        { "WH", 1440, { { "EURUSD", "欧元美元", 1.08542, 5 }, { "USDJPY", "美元日元", 149.520, 3 },
                        { "GBPUSD", "英镑美元", 1.26410, 5 }, { "AUDUSD", "澳元美元", 0.65830, 5 } }, false },
        { "LME", 1440, { { "LMCU", "伦铜", 8250.0, 1 }, { "LMAL", "伦铝", 2210.0, 1 },
                         { "LMZN", "伦锌", 2480.0, 1 } }, false },
        { "GJZS", 1440, { { "DJI", "道琼斯", 34500.00, 2 }, { "SPX", "标普500", 4420.00, 2 },
                          { "IXIC", "纳斯达克", 13700.00, 2 } }, false },
        { "NYMEX", 1440, { { "CL", "美原油", 78.50, 2 }, { "NG", "美天然气", 2.850, 3 } }, false },
        { "COMEX", 1440, { { "GC", "美黄金", 1945.0, 1 }, { "SI", "美白银", 23.300, 3 }, { "HG", "美铜", 3.7500, 4 } },
            false },
        { "IPE", 1440, { { "OIL", "布伦特原油", 82.30, 2 }, { "GAS", "伦敦柴油", 820.25, 2 } }, false },
        { "NYBOT", 1440, { { "SB", "原糖", 26.50, 2 }, { "KC", "咖啡", 158.30, 2 }, { "CT", "棉花", 85.20, 2 } },
            false },
        { "SGE", 600,
            { { "AUTD", "黄金T+D", 452.30, 2 }, { "AGTD", "白银T+D", 5760, 0 }, { "AU9999", "黄金9999", 451.80, 2 } },
            false },
        { "SHFE", 600, { { "AU", "沪金", 453.00, 2 }, { "AG", "沪银", 5790, 0 }, { "CU", "沪铜", 67500, 0 } }, false },
        { "YRDCE", 1320, kSpot, true },
        { "TJPME", 1320, kSpot, true },
        { "PMEC", 1320, kSpot, true },
        { "TMRE", 1320, kSpot, true },
        { "QILUCE", 1320, kSpot, true },
        { "HBOT", 1320, kSpot, true },
        { "DYYCE", 1320, kSpot, true },
        { "BJBCE", 1320, kSpot, true },
        { "SZPEC", 1320, kSpot, true },
        { "BPEX", 1320, kSpot, true },
        { "XMPEX", 1320, kSpot, true },
        { "CCDPT", 1320, kSpot, true },
        { "HNCEC", 1320, kSpot, true },
        { "JZMEX", 1320, kSpot, true },
        { "QDGJ", 1320, kSpot, true },
        { "HXCE", 1320, kSpot, true },
        { "HFCE", 1320, kSpot, true },
        { "JZCEC", 1320, kSpot, true },
    };
    return table;
}

const std::map<std::string, long long> kPeriods = { { "min1", 60 },     { "min5", 300 },     { "min15", 900 },
                                                    { "min30", 1800 },  { "min60", 3600 },   { "hr2", 7200 },
                                                    { "hr4", 14400 },   { "day", 86400 },    { "week", 604800 } };

constexpr std::size_t kBarCount = 200;
constexpr double kVolatility = 0.0003;  // per step, relative

long long nowSeconds() { return static_cast<long long>(ns::Clock::current().now()); }

double rounded(double value, int decimals)
{
    double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

}  // namespace

FakeMarketSimulation::FakeMarketSimulation(unsigned seed)
    : m_random(seed)
{
    for (const Exchange& exchange : exchanges()) {
        for (const Listing& listing : exchange.listings) {
            Instrument instrument;
            instrument.excode = exchange.excode;
            instrument.code = exchange.spot ? std::string(exchange.excode) + listing.code : listing.code;
            instrument.name = listing.name;
            instrument.decimals = listing.decimals;
            instrument.draw = exchange.draw;
            instrument.price = instrument.open = instrument.high = instrument.low = listing.price;
            instrument.lastClose = rounded(step(listing.price, 20), listing.decimals);
            instrument.volume = 0;
            m_instruments.push_back(std::move(instrument));
        }
    }
}

const std::vector<std::string>& FakeMarketSimulation::excodes()
{
    static const std::vector<std::string> codes = [] {
        std::vector<std::string> list;
        for (const Exchange& exchange : exchanges())
            list.emplace_back(exchange.excode);
        return list;
    }();
    return codes;
}

// ---- Pages

ns::Value FakeMarketSimulation::quotes(const std::string& excode)
{
    std::lock_guard lock(m_mutex);
    ns::Value rows = ns::Value::array();
    for (const Instrument& instrument : m_instruments) {
        if (instrument.excode == excode)
            rows.push_back(row(instrument));
    }
    return rows;
}

ns::Value FakeMarketSimulation::timeShare(const std::string& excode, const std::string& code)
{
    std::lock_guard lock(m_mutex);
    ns::Value rows = ns::Value::array();
    Instrument* instrument = find(excode, code);
    if (!instrument)
        return rows;
    updateTimeShare(*instrument, nowSeconds());
    for (const Point& point : instrument->timeShare) {
        rows.push_back({ { "Close", fixed(*instrument, point.close) }, { "High", fixed(*instrument, point.high) },
                         { "Low", fixed(*instrument, point.low) }, { "Volume", std::to_string(long(point.volume)) } });
    }
    return rows;
}

ns::Value FakeMarketSimulation::kline(const std::string& excode, const std::string& code, const std::string& type)
{
    std::lock_guard lock(m_mutex);
    ns::Value rows = ns::Value::array();
    Instrument* instrument = find(excode, code);
    auto period = kPeriods.find(type);
    if (!instrument || period == kPeriods.end())
        return rows;
    for (const Bar& bar : barsOf(*instrument, type, period->second, nowSeconds())) {
        rows.push_back({ { "Open", fixed(*instrument, bar.open) },    { "High", fixed(*instrument, bar.high) },
                         { "Low", fixed(*instrument, bar.low) },      { "Close", fixed(*instrument, bar.close) },
                         { "Volume", std::to_string(long(bar.volume)) }, { "UpdateTime", std::to_string(bar.time) } });
    }
    return rows;
}

// ---- Moving

std::vector<ns::Value> FakeMarketSimulation::tick()
{
    std::lock_guard lock(m_mutex);
    long long now = nowSeconds();
    std::vector<ns::Value> moved;
    std::uniform_real_distribution<double> lots(1, 50);
    for (Instrument& instrument : m_instruments) {
        instrument.price = rounded(step(instrument.price, 1), instrument.decimals);
        instrument.high = std::max(instrument.high, instrument.price);
        instrument.low = std::min(instrument.low, instrument.price);
        instrument.volume += std::round(lots(m_random));
        if (!instrument.timeShare.empty()) {
            updateTimeShare(instrument, now);
            instrument.timeShare.back().volume += std::round(lots(m_random));
        }
        moved.push_back(pushed(instrument));
    }
    return moved;
}

std::size_t FakeMarketSimulation::push(FakeUdpQuoteServer& server, const std::vector<ns::Value>& quotes)
{
    std::size_t sent = 0;
    for (const FakeUdpQuoteServer::Subscriber& subscriber : server.subscribers()) {
        std::set<std::string> wanted;
        {
            std::lock_guard lock(m_mutex);
            for (const Instrument& instrument : m_instruments) {
                if (instrument.excode == subscriber.codes)
                    wanted.insert(instrument.code);
            }
        }
        if (wanted.empty()) {
            for (const std::string& code : ns::split(subscriber.codes, "|"))
                wanted.insert(code);
        }
        for (const ns::Value& quote : quotes) {
            if (wanted.contains(ns::stringForKey(quote, "Code")))
                sent += server.pushTo(subscriber.address, quote);
        }
    }
    return sent;
}

// ---- Helpers (called with the lock held)

FakeMarketSimulation::Instrument* FakeMarketSimulation::find(const std::string& excode, const std::string& code)
{
    auto found = std::find_if(m_instruments.begin(), m_instruments.end(),
                              [&](const Instrument& i) { return i.excode == excode && i.code == code; });
    return found == m_instruments.end() ? nullptr : &*found;
}

std::string FakeMarketSimulation::fixed(const Instrument& instrument, double value) const
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", instrument.decimals, value);
    return text;
}

ns::Value FakeMarketSimulation::row(const Instrument& instrument) const
{
    return { { "Code", instrument.code },
             { "Name", instrument.name },
             { "Last", fixed(instrument, instrument.price) },
             { "Open", fixed(instrument, instrument.open) },
             { "High", fixed(instrument, instrument.high) },
             { "Low", fixed(instrument, instrument.low) },
             { "LastClose", fixed(instrument, instrument.lastClose) },
             { "QuoteTime", std::to_string(nowSeconds()) },
             { "Decimal", std::to_string(instrument.decimals) },
             { "Draw", std::to_string(instrument.draw) } };
}

ns::Value FakeMarketSimulation::pushed(const Instrument& instrument) const
{
    return { { "Code", instrument.code },
             { "Last", fixed(instrument, instrument.price) },
             { "High", fixed(instrument, instrument.high) },
             { "Low", fixed(instrument, instrument.low) },
             { "QuoteTime", std::to_string(nowSeconds()) },
             { "Open", fixed(instrument, instrument.open) },
             { "Volume", std::to_string(long(instrument.volume)) } };
}

double FakeMarketSimulation::step(double price, double scale)
{
    std::normal_distribution<double> move(0, kVolatility * scale);
    return std::max(price * (1 + move(m_random)), price * 0.5);
}

// The session starts at midnight (UTC) and has one point per minute, at
// most `draw` of them; the newest point follows the price.
void FakeMarketSimulation::updateTimeShare(Instrument& instrument, long long now)
{
    long long start = now / 86400 * 86400;
    std::size_t points = std::size_t(std::min<long long>((now - start) / 60, instrument.draw - 1)) + 1;
    std::vector<Point>& series = instrument.timeShare;
    if (series.empty() || instrument.timeShareStart != start || series.size() > points) {
        instrument.timeShareStart = start;
        series.assign(points, {});
        std::uniform_real_distribution<double> lots(100, 5000);
        double price = instrument.price;
        for (std::size_t i = points; i-- > 0;) {
            double spread = std::abs(price - step(price, 1));
            series[i] = { rounded(price, instrument.decimals), rounded(price + spread, instrument.decimals),
                          rounded(price - spread, instrument.decimals), std::round(lots(m_random)) };
            price = step(price, 1);
        }
    }
    while (series.size() < points)
        series.push_back({ instrument.price, instrument.price, instrument.price, 0 });
    Point& last = series.back();
    last.close = instrument.price;
    last.high = std::max(last.high, instrument.price);
    last.low = std::min(last.low, instrument.price);
}

// kBarCount bars up to the one that holds `now`; the newest closes at the
// price. Bars missed since the last request are added flat.
std::vector<FakeMarketSimulation::Bar>& FakeMarketSimulation::barsOf(Instrument& instrument, const std::string& type,
                                                                     long long period, long long now)
{
    long long current = now / period * period;
    std::vector<Bar>& bars = instrument.bars[type];
    if (bars.empty() || current - bars.back().time > period * static_cast<long long>(kBarCount)) {
        bars.assign(kBarCount, {});
        double scale = std::sqrt(double(period) / 60);
        std::uniform_real_distribution<double> lots(1000, 90000);
        double close = instrument.price;
        for (std::size_t i = kBarCount; i-- > 0;) {
            double open = rounded(step(close, scale), instrument.decimals);
            double wick = std::abs(close - step(close, scale));
            bars[i] = { current - period * static_cast<long long>(kBarCount - 1 - i), open,
                        rounded(std::max(open, close) + wick, instrument.decimals),
                        rounded(std::min(open, close) - wick, instrument.decimals), close, std::round(lots(m_random)) };
            close = open;
        }
    }
    while (bars.back().time < current) {
        double close = bars.back().close;
        bars.push_back({ bars.back().time + period, close, close, close, close, 0 });
        bars.erase(bars.begin());
    }
    Bar& last = bars.back();
    last.close = instrument.price;
    last.high = std::max(last.high, instrument.price);
    last.low = std::min(last.low, instrument.price);
    return bars;
}

}  // namespace fakes
