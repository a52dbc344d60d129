/*
 * Simulates the markets behind the quote pages and the push feed. The constructor turns a fixed
 * table of exchanges into a flat list of instruments, each with its own seeded price path. Later
 * calls move the paths to the clock's time and write rows of text fields from them, so pages and
 * pushes draw on the same prices. tick() makes the quotes that push() then hands to the
 * subscribers. One mutex guards the instruments: the public methods take it, and the helpers at
 * the end expect it to be held.
 */
#include "tests/fakes/FakeMarketSimulation.h"

#include "platform/foundation/Value.h"
#include "tests/fakes/BeijingTime.h"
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
    // The price the path is started with, not a price that is served as it stands.
    double price;
    // Digits printed after the point, also sent to the client as "Decimal".
    int decimals;
};

// Where a market trades: its zone, its day's opening (local) and minutes.
// International markets are quoted on the Beijing day from 06:00; New York
// and London keep their own days; the Shanghai exchanges open their day
// with the night session.
struct Hours {
    // The offset is constant, so no summer time is followed. The opening hour is local, and the
    // minutes may run past midnight: opening at 21 for 600 minutes closes at 07:00 the next day.
    int utcOffsetHours, startHour, minutes;
};
constexpr int kBeijing = BeijingTime::kSecondsEastOfUtc / 3600;
constexpr Hours kBeijingDay { kBeijing, 6, 1440 };
constexpr Hours kLondon { 0, 1, 1440 };
constexpr Hours kNewYork { -5, 18, 1440 };
constexpr Hours kShanghai { kBeijing, 21, 600 };
// 1320 minutes are 22 hours, so this session runs from 06:00 to 04:00 the next day.
constexpr Hours kSpotHours { kBeijing, 6, 1320 };

struct Exchange {
    const char* excode;
    Hours hours;
    std::vector<Listing> listings;  // codes are prefixed with the exchange code when `spot`
    bool spot;
};

// Spot exchanges list the same contracts under their own codes. Every
// market lists at least ten, as many as its list screen shows at once.
const std::vector<Listing> kSpot = { { "AG", "现货白银", 5760, 0 }, { "OIL", "现货原油", 520.5, 1 },
    { "CU", "现货铜", 67200, 0 }, { "NI", "现货镍", 128000, 0 }, { "AL", "现货铝", 18900, 0 },
    { "ZN", "现货锌", 21300, 0 }, { "PT", "现货铂金", 218.50, 2 }, { "PD", "现货钯金", 265.00, 2 },
    { "AU", "现货黄金", 452.60, 2 }, { "SN", "现货锡", 210500, 0 } };

const std::vector<Exchange>& exchanges()
{
    // The order matters: an instrument's seed comes from its position in this table. Inserting a
    // listing changes the prices of all that follow it, while adding an exchange at the end leaves
    // the others as they were.
    static const std::vector<Exchange> table = {
        { "WGJS", kBeijingDay,
            { { "XAU", "伦敦金", 1930.50, 2 }, { "XAG", "伦敦银", 23.150, 3 }, { "XPT", "伦敦铂金", 905.00, 2 },
                { "XPD", "伦敦钯金", 1240.00, 2 }, { "XAUEUR", "欧元金", 1780.20, 2 },
                { "XAUGBP", "英镑金", 1525.40, 2 }, { "XAUJPY", "日元金", 288600, 0 },
                { "XAUAUD", "澳元金", 2930.50, 2 }, { "XAGEUR", "欧元银", 21.340, 3 },
                { "XAUCNH", "人民币金", 14080.0, 1 } },
            false },
        { "WH", kBeijingDay,
            { { "EURUSD", "欧元美元", 1.08542, 5 }, { "USDJPY", "美元日元", 149.520, 3 },
                { "GBPUSD", "英镑美元", 1.26410, 5 }, { "AUDUSD", "澳元美元", 0.65830, 5 },
                { "USDCHF", "美元瑞郎", 0.88120, 5 }, { "USDCAD", "美元加元", 1.35640, 5 },
                { "NZDUSD", "纽元美元", 0.60150, 5 }, { "USDCNH", "美元离岸人民币", 7.29450, 4 },
                { "EURJPY", "欧元日元", 162.280, 3 }, { "EURGBP", "欧元英镑", 0.85870, 5 } },
            false },
        { "LME", kLondon,
            { { "LMCU", "伦铜", 8250.0, 1 }, { "LMAL", "伦铝", 2210.0, 1 }, { "LMZN", "伦锌", 2480.0, 1 },
                { "LMNI", "伦镍", 21500.0, 1 }, { "LMPB", "伦铅", 2150.0, 1 }, { "LMSN", "伦锡", 25400.0, 1 },
                { "LMAA", "伦铝合金", 1850.0, 1 }, { "LMCO", "伦钴", 33500.0, 1 }, { "LMSB", "伦钢坯", 450.0, 1 },
                { "LMNA", "伦北美铝合金", 2020.0, 1 } },
            false },
        { "GJZS", kBeijingDay,
            { { "DJI", "道琼斯", 34500.00, 2 }, { "SPX", "标普500", 4420.00, 2 }, { "IXIC", "纳斯达克", 13700.00, 2 },
                { "N225", "日经225", 32500.00, 2 }, { "HSI", "恒生指数", 17800.00, 2 },
                { "FTSE", "英国富时100", 7450.00, 2 }, { "GDAXI", "德国DAX", 15800.00, 2 },
                { "FCHI", "法国CAC40", 7200.00, 2 }, { "KS11", "韩国综合", 2450.00, 2 },
                { "USDX", "美元指数", 103.45, 2 } },
            false },
        { "NYMEX", kNewYork,
            { { "CL", "美原油", 78.50, 2 }, { "NG", "美天然气", 2.850, 3 }, { "HO", "取暖油", 2.6500, 4 },
                { "RB", "汽油", 2.3200, 4 }, { "PL", "铂金", 910.0, 1 }, { "PA", "钯金", 1235.0, 1 },
                { "BZ", "布伦特原油", 82.25, 2 }, { "QM", "迷你原油", 78.50, 2 }, { "QG", "迷你天然气", 2.850, 3 },
                { "MCL", "微型原油", 78.50, 2 } },
            false },
        { "COMEX", kNewYork,
            { { "GC", "美黄金", 1945.0, 1 }, { "SI", "美白银", 23.300, 3 }, { "HG", "美铜", 3.7500, 4 },
                { "MGC", "迷你黄金", 1945.0, 1 }, { "SIL", "迷你白银", 23.300, 3 }, { "QO", "电子黄金", 1945.0, 1 },
                { "QI", "电子白银", 23.300, 3 }, { "QC", "电子铜", 3.7500, 4 }, { "ALI", "美铝", 2250.0, 1 },
                { "MHG", "微型铜", 3.7500, 4 } },
            false },
        { "IPE", kLondon,
            { { "OIL", "布伦特原油", 82.30, 2 }, { "GAS", "伦敦柴油", 820.25, 2 }, { "NBP", "英国天然气", 85.50, 2 },
                { "EUA", "欧洲碳排放", 82.40, 2 }, { "WTI", "西德州原油", 78.40, 2 },
                { "ATW", "鹿特丹煤炭", 120.50, 2 }, { "NCF", "纽卡斯尔煤炭", 145.00, 2 },
                { "LCC", "伦敦可可", 2850, 0 }, { "RC", "罗布斯塔咖啡", 2450, 0 }, { "LSU", "伦敦白糖", 720.50, 2 } },
            false },
        { "NYBOT", kNewYork,
            { { "SB", "原糖", 26.50, 2 }, { "KC", "咖啡", 158.30, 2 }, { "CT", "棉花", 85.20, 2 },
                { "CC", "可可", 3450, 0 }, { "OJ", "冷冻橙汁", 285.50, 2 }, { "DX", "美元指数期货", 103.400, 3 },
                { "SF", "十六号糖", 36.50, 2 }, { "TF", "罗素2000", 1850.0, 1 }, { "RS", "油菜籽", 720.0, 1 },
                { "MME", "明晟新兴市场", 1000.0, 1 } },
            false },
        { "SGE", kShanghai,
            { { "AUTD", "黄金T+D", 452.30, 2 }, { "AGTD", "白银T+D", 5760, 0 }, { "AU9999", "黄金9999", 451.80, 2 },
                { "AU9995", "黄金9995", 451.60, 2 }, { "AU100G", "黄金100g", 452.10, 2 },
                { "AU50G", "黄金50g", 452.00, 2 }, { "PT9995", "铂金9995", 215.50, 2 },
                { "MAUTD", "迷你黄金T+D", 452.30, 2 }, { "AUTN1", "黄金T+N1", 453.10, 2 },
                { "AUTN2", "黄金T+N2", 453.40, 2 } },
            false },
        { "SHFE", kShanghai,
            { { "AU", "沪金", 453.00, 2 }, { "AG", "沪银", 5790, 0 }, { "CU", "沪铜", 67500, 0 },
                { "AL", "沪铝", 18900, 0 }, { "ZN", "沪锌", 21300, 0 }, { "PB", "沪铅", 16300, 0 },
                { "NI", "沪镍", 128000, 0 }, { "SN", "沪锡", 210500, 0 }, { "RB", "螺纹钢", 3750, 0 },
                { "RU", "橡胶", 13450, 0 } },
            false },
        { "YRDCE", kSpotHours, kSpot, true },
        { "TJPME", kSpotHours, kSpot, true },
        { "PMEC", kSpotHours, kSpot, true },
        { "TMRE", kSpotHours, kSpot, true },
        { "QILUCE", kSpotHours, kSpot, true },
        { "HBOT", kSpotHours, kSpot, true },
        { "DYYCE", kSpotHours, kSpot, true },
        { "BJBCE", kSpotHours, kSpot, true },
        { "SZPEC", kSpotHours, kSpot, true },
        { "BPEX", kSpotHours, kSpot, true },
        { "XMPEX", kSpotHours, kSpot, true },
        { "CCDPT", kSpotHours, kSpot, true },
        { "HNCEC", kSpotHours, kSpot, true },
        { "JZMEX", kSpotHours, kSpot, true },
        { "QDGJ", kSpotHours, kSpot, true },
        { "HXCE", kSpotHours, kSpot, true },
        { "HFCE", kSpotHours, kSpot, true },
        { "JZCEC", kSpotHours, kSpot, true },
    };
    return table;
}

// Seconds per bar, keyed by the "type" field of a K-line request.
const std::map<std::string, long long> kPeriods = { { "min1", 60 },     { "min5", 300 },     { "min15", 900 },
                                                    { "min30", 1800 },  { "min60", 3600 },   { "hr2", 7200 },
                                                    { "hr4", 14400 },   { "day", 86400 },    { "week", 604800 } };

// Bars asked of the path for each K-line, whatever the period.
constexpr std::size_t kBarCount = 200;

long long nowSeconds() { return static_cast<long long>(ns::Clock::current().now()); }

}  // namespace

FakeMarketSimulation::FakeMarketSimulation(unsigned seed, bool roundTheClock)
{
    // Read once, so that all paths start from the same instant.
    double now = ns::Clock::current().now();
    unsigned index = 0;
    for (const Exchange& exchange : exchanges()) {
        // The table's hours and minutes become seconds: New York gives -18000, 64800 and 86400.
        // Round the clock stretches the session to a full day but keeps its opening time.
        FakePricePath::Session session { exchange.hours.utcOffsetHours * 3600, exchange.hours.startHour * 3600,
            roundTheClock ? 86400 : exchange.hours.minutes * 60 };
        for (const Listing& listing : exchange.listings) {
            // Spot codes get the exchange in front, as in "YRDCEAG", since the spot exchanges
            // share one list. With seed 1 the first listing is seeded 7920 and the eleventh 7930.
            // The 280 listings stay well below the factor 7919, so neighbouring seeds do not share
            // any path's seed.
            m_instruments.push_back({ exchange.excode,
                exchange.spot ? std::string(exchange.excode) + listing.code : listing.code, listing.name,
                listing.decimals, FakePricePath(session, listing.price, seed * 7919 + ++index, now) });
        }
    }
}

const std::vector<std::string>& FakeMarketSimulation::excodes()
{
    // Built at the first call and kept, so the returned reference stays valid; the codes are in
    // table order.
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
    for (Instrument& instrument : m_instruments) {
        if (instrument.excode == excode) {
            // The path is brought up to the clock before the row is written, so a page is current
            // even if tick() never runs. Only the instruments of the exchange asked for are moved.
            instrument.path.advance(ns::Clock::current().now());
            rows.push_back(row(instrument));
        }
    }
    return rows;
}

ns::Value FakeMarketSimulation::quote(const std::string& excode, std::size_t n)
{
    std::lock_guard lock(m_mutex);
    // The pointers stay good because the list is filled in the constructor and not resized
    // afterwards.
    std::vector<Instrument*> listed;
    for (Instrument& instrument : m_instruments) {
        if (instrument.excode == excode)
            listed.push_back(&instrument);
    }
    // Returns a null value for an unknown exchange, and keeps the modulo below from dividing by
    // zero.
    if (listed.empty())
        return nullptr;
    // Any n is valid, as it wraps round: with ten listings, 12 picks the one at index 2.
    Instrument& instrument = *listed[n % listed.size()];
    instrument.path.advance(ns::Clock::current().now());
    return row(instrument);
}

ns::Value FakeMarketSimulation::timeShare(const std::string& excode, const std::string& code)
{
    std::lock_guard lock(m_mutex);
    ns::Value rows = ns::Value::array();
    Instrument* instrument = find(excode, code);
    // An unknown instrument gives an empty array, not an error.
    if (!instrument)
        return rows;
    instrument->path.advance(ns::Clock::current().now());
    // Goes through to the underlying array, where room for all rows can be reserved at once.
    rows.get_ref<ns::Value::array_t&>().reserve(instrument->path.minutes().size());
    for (const FakePricePath::Bar& minute : instrument->path.minutes()) {
        ns::Value& row = rows.emplace_back(ns::Value::object());
        row["Close"] = fixed(*instrument, minute.close);
        row["High"] = fixed(*instrument, minute.high);
        row["Low"] = fixed(*instrument, minute.low);
        // The cast drops the fraction, so volumes go out as whole numbers in text.
        row["Volume"] = std::to_string(long(minute.volume));
    }
    return rows;
}

ns::Value FakeMarketSimulation::kline(const std::string& excode, const std::string& code, const std::string& type)
{
    std::lock_guard lock(m_mutex);
    ns::Value rows = ns::Value::array();
    Instrument* instrument = find(excode, code);
    auto period = kPeriods.find(type);
    // An unknown period gives an empty array just like an unknown instrument; both must be ruled
    // out before either is used below.
    if (!instrument || period == kPeriods.end())
        return rows;
    instrument->path.advance(ns::Clock::current().now());
    // For "hr4" this asks for 200 bars of 14400 seconds each.
    std::vector<FakePricePath::Bar> bars = instrument->path.bars(period->second, kBarCount);
    rows.get_ref<ns::Value::array_t&>().reserve(bars.size());
    // Field by field (as in the time-share above): a row from an
    // initializer list builds every pair as an array first, and a request
    // is hundreds of rows.
    for (const FakePricePath::Bar& bar : bars) {
        ns::Value& row = rows.emplace_back(ns::Value::object());
        row["Open"] = fixed(*instrument, bar.open);
        row["High"] = fixed(*instrument, bar.high);
        row["Low"] = fixed(*instrument, bar.low);
        row["Close"] = fixed(*instrument, bar.close);
        row["Volume"] = std::to_string(long(bar.volume));
        // The bar's own time, unlike the "QuoteTime" of a quote row, which is the time of the
        // answer.
        row["UpdateTime"] = std::to_string(bar.time);
    }
    return rows;
}

// ---- Moving

std::vector<ns::Value> FakeMarketSimulation::tick()
{
    std::lock_guard lock(m_mutex);
    // One reading serves the whole round, so every path moves to the same instant and is tested
    // for being open at that instant.
    double now = ns::Clock::current().now();
    std::vector<ns::Value> moved;
    for (Instrument& instrument : m_instruments) {
        // Paths of closed markets are ticked as well; being closed only keeps their quote out of
        // the result.
        instrument.path.tick(now);
        // A closed market pushes nothing.
        if (instrument.path.session().isOpen(static_cast<long long>(now)))
            moved.push_back(pushed(instrument));
    }
    return moved;
}

// Sends each subscriber those of the given quotes it asked for, and returns the sum of what
// pushTo() reports. The quotes are normally those of tick(), and nothing is moved here.
std::size_t FakeMarketSimulation::push(FakeUdpQuoteServer& server, const std::vector<ns::Value>& quotes)
{
    std::size_t sent = 0;
    for (const FakeUdpQuoteServer::Subscriber& subscriber : server.subscribers()) {
        std::set<std::string> wanted;
        {
            // The lock covers only the look-up and is released before anything is sent, so slow
            // sending does not hold up the pages.
            std::lock_guard lock(m_mutex);
            for (const Instrument& instrument : m_instruments) {
                // A subscription equal to an exchange code stands for all its instruments: "SHFE"
                // wants AU, AG, CU and the rest of that list.
                if (instrument.excode == subscriber.codes)
                    wanted.insert(instrument.code);
            }
        }
        // No exchange matched, so the text is read as a list of instrument codes: "XAU|EURUSD"
        // wants those two. The set makes a repeated code count once.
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
    // Both codes are compared because an instrument code can recur: RB is listed on NYMEX and on
    // SHFE. The pointer returned leads into the shared list, so it is to be used only while the
    // caller holds the lock.
    auto found = std::find_if(m_instruments.begin(), m_instruments.end(),
                              [&](const Instrument& i) { return i.excode == excode && i.code == code; });
    return found == m_instruments.end() ? nullptr : &*found;
}

std::string FakeMarketSimulation::fixed(const Instrument& instrument, double value) const
{
    char text[64];
    // Rounds to the instrument's digits and keeps trailing zeros: 1930.5 with two decimals gives
    // "1930.50", and 288600 with none gives "288600". snprintf cuts a longer text to the buffer.
    std::snprintf(text, sizeof text, "%.*f", instrument.decimals, value);
    return text;
}

// Writes the full row of a quote page. The last price is the close of today's bar so far. The
// session fields are taken at its opening, half-way and end: for a 600-minute session, 0, 18000
// and 36000 seconds in. The path is read as it stands, so callers advance it first.
ns::Value FakeMarketSimulation::row(const Instrument& instrument) const
{
    const FakePricePath::Session& session = instrument.path.session();
    FakePricePath::Bar today = instrument.path.today();
    return { { "Code", instrument.code }, { "Name", instrument.name }, { "Last", fixed(instrument, today.close) },
        { "Open", fixed(instrument, today.open) }, { "High", fixed(instrument, today.high) },
        { "Low", fixed(instrument, today.low) }, { "LastClose", fixed(instrument, instrument.path.lastClose()) },
        { "QuoteTime", std::to_string(nowSeconds()) }, { "Decimal", std::to_string(instrument.decimals) },
        { "Draw", std::to_string(session.minutes()) }, { "Start", session.clock(0) },
        { "Middle", session.clock(session.length / 2) }, { "End", session.clock(session.length) } };
}

// Writes the shorter row of a push. It adds the day's volume, which the page row lacks, but leaves
// out the name, last close, decimals and session fields, so a client needs the page row for those.
ns::Value FakeMarketSimulation::pushed(const Instrument& instrument) const
{
    FakePricePath::Bar today = instrument.path.today();
    return { { "Code", instrument.code }, { "Last", fixed(instrument, today.close) },
        { "High", fixed(instrument, today.high) }, { "Low", fixed(instrument, today.low) },
        { "QuoteTime", std::to_string(nowSeconds()) }, { "Open", fixed(instrument, today.open) },
        { "Volume", std::to_string(long(today.volume)) } };
}

}  // namespace fakes
