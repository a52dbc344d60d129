#include "tests/fakes/FakePricePath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace fakes {

namespace {

constexpr double kMinuteVolatility = 0.0006;  // relative, per minute of trading
constexpr long long kDay = 86400;
constexpr long long kWeek = 7 * kDay;
constexpr long long kMonday = 4 * kDay;  // 1970-01-01 was a Thursday
// Days further back than this show only in day and week bars, so their
// range is drawn at once instead of from their minutes.
constexpr std::size_t kMinuteDays = 100;

long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// A price never walks below half of where it stood.
double moved(double price, double sigma, std::mt19937& random)
{
    std::normal_distribution<double> move(0, sigma);
    return std::max(price * (1 + move(random)), price * 0.5);
}

unsigned daySeed(unsigned seed, long long start)
{
    return static_cast<unsigned>(
        (std::uint64_t(seed) * 0x9E3779B97F4A7C15ULL) ^ std::uint64_t(start) * 0xBF58476D1CE4E5B9ULL);
}

// `count` minutes from `start` leading from `open` to `close`: a walk with
// its end pulled onto the line between the two.
std::vector<FakePricePath::Bar> bridge(long long start, double open, double close, int count, std::mt19937& random)
{
    std::normal_distribution<double> step(0, kMinuteVolatility);
    std::uniform_real_distribution<double> lots(100, 5000);
    std::vector<double> walk(std::size_t(count) + 1, 0);
    for (int i = 1; i <= count; ++i)
        walk[std::size_t(i)] = walk[std::size_t(i) - 1] + step(random);
    std::vector<FakePricePath::Bar> minutes(static_cast<std::size_t>(count));
    auto at = [&](int i) {
        double share = double(i) / count;
        double line = open + (close - open) * share;
        return std::max(line + open * (walk[std::size_t(i)] - share * walk[std::size_t(count)]), open * 0.5);
    };
    for (int i = 0; i < count; ++i) {
        double from = at(i), to = i + 1 == count ? close : at(i + 1);
        double wick = std::abs(step(random)) * 0.3 * from;
        minutes[std::size_t(i)] = { start + 60LL * i, from, std::max(from, to) + wick, std::min(from, to) - wick, to,
            std::round(lots(random)) };
    }
    return minutes;
}

// A day's minutes as bars of `period` seconds from the day's start.
std::vector<FakePricePath::Bar> intradayOf(
    const std::vector<FakePricePath::Bar>& minutes, long long dayStart, long long period)
{
    std::vector<FakePricePath::Bar> ofDay;
    for (const FakePricePath::Bar& minute : minutes) {
        long long time = dayStart + (minute.time - dayStart) / period * period;
        if (ofDay.empty() || ofDay.back().time != time)
            ofDay.push_back({ time, minute.open, minute.high, minute.low, minute.close, minute.volume });
        else {
            FakePricePath::Bar& bar = ofDay.back();
            bar.high = std::max(bar.high, minute.high);
            bar.low = std::min(bar.low, minute.low);
            bar.close = minute.close;
            bar.volume += minute.volume;
        }
    }
    return ofDay;
}

}  // namespace

// ---- Session

long long FakePricePath::Session::dayStart(long long time) const
{
    long long local = time + utcOffset;
    long long start = floorDiv(local, kDay) * kDay + this->start;
    if (start > local)
        start -= kDay;
    return start - utcOffset;
}

bool FakePricePath::Session::isOpen(long long time) const { return time - dayStart(time) < length; }

std::string FakePricePath::Session::clock(int secondsAfterOpen) const
{
    int local = (start + secondsAfterOpen) % int(kDay);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", local / 3600, local / 60 % 60);
    return text;
}

// ---- The path

FakePricePath::FakePricePath(const Session& session, double price, unsigned seed, double now)
    : m_session(session)
    , m_seed(seed)
    , m_random(seed)
    , m_lastStep(now)
{
    // Today so far is a bridge from an open near the price to the price.
    long long time = static_cast<long long>(std::floor(now));
    long long start = session.dayStart(time);
    int elapsed = int(std::min<long long>((time - start) / 60, session.minutes() - 1)) + 1;
    double open = moved(price, kMinuteVolatility * std::sqrt(double(elapsed)), m_random);
    m_live.start = start;
    m_live.open = open;
    m_live.minutes = bridge(start, open, price, elapsed, m_random);
}

FakePricePath::Bar FakePricePath::today() const
{
    Bar day { m_live.start, m_live.open, m_live.open, m_live.open, price(), 0 };
    for (const Bar& minute : m_live.minutes) {
        day.high = std::max(day.high, minute.high);
        day.low = std::min(day.low, minute.low);
        day.volume += minute.volume;
    }
    return day;
}

double FakePricePath::lastClose() const { return m_past.empty() ? m_live.open : m_past.front().close; }

double FakePricePath::walk(double price, double minutes, std::mt19937& random) const
{
    return moved(price, kMinuteVolatility * std::sqrt(minutes), random);
}

void FakePricePath::startDay(long long start, double open)
{
    m_live = Day { start, open, open, { { start, open, open, open, open, 0 } }, std::nullopt, {} };
    m_lastStep = std::max(m_lastStep, double(start));
}

// Adds the minutes up to the one starting at `minuteStart`, within the
// live day's session. They stand at the price: only ticks move it, so a
// price read twice without a tick between is the same.
void FakePricePath::fillTo(long long minuteStart)
{
    long long last = m_live.start + m_session.length - 60;
    while (m_live.minutes.back().time < std::min(minuteStart, last)) {
        double price = m_live.minutes.back().close;
        m_live.minutes.push_back({ m_live.minutes.back().time + 60, price, price, price, price, 0 });
    }
}

void FakePricePath::closeLiveDay()
{
    fillTo(m_live.start + m_session.length);
    m_live.close = price();
    m_past.push_front(std::move(m_live));
}

void FakePricePath::advance(double now)
{
    long long time = static_cast<long long>(std::floor(now));
    long long start = m_session.dayStart(time);
    if (m_live.start < start) {
        closeLiveDay();
        double close = m_past.front().close;
        // Days the path slept through are drawn, not walked minute by minute.
        for (long long day = m_past.front().start + kDay; day < start; day += kDay) {
            std::mt19937 random(daySeed(m_seed, day));
            double next = walk(close, m_session.minutes(), random);
            m_past.push_front(Day { day, close, next, {}, std::nullopt, {} });
            close = next;
        }
        startDay(start, close);
    }
    fillTo(start + (time - start) / 60 * 60);
}

void FakePricePath::tick(double now)
{
    advance(now);
    long long time = static_cast<long long>(std::floor(now));
    if (!m_session.isOpen(time))
        return;
    // A step as large as the time it stands for, so the rate of ticks does
    // not change how far the price goes in a minute.
    double seconds = std::clamp(now - m_lastStep, 0.25, 60.0);
    m_lastStep = now;
    Bar& minute = m_live.minutes.back();
    minute.close = walk(minute.close, seconds / 60, m_random);
    minute.high = std::max(minute.high, minute.close);
    minute.low = std::min(minute.low, minute.close);
    minute.volume += std::round(std::uniform_real_distribution<double>(1, 50)(m_random));
}

FakePricePath::Day& FakePricePath::pastDay(std::size_t back)
{
    while (m_past.size() <= back) {
        const Day& newer = m_past.empty() ? m_live : m_past.back();
        long long start = newer.start - kDay;
        std::mt19937 random(daySeed(m_seed, start));
        double open = walk(newer.open, m_session.minutes(), random);
        m_past.push_back(Day { start, open, newer.open, {}, std::nullopt, {} });
    }
    return m_past[back];
}

std::vector<FakePricePath::Bar> FakePricePath::minutesOf(const Day& day) const
{
    if (!day.minutes.empty())
        return day.minutes;
    std::mt19937 random(daySeed(m_seed, day.start) + 1);
    return bridge(day.start, day.open, day.close, m_session.minutes(), random);
}

const std::vector<FakePricePath::Bar>& FakePricePath::intraday(Day& day, long long period)
{
    auto kept = day.intraday.find(period);
    if (kept != day.intraday.end())
        return kept->second;
    // The finest kept period that divides this one holds the same minutes:
    // merging its bars gives the very bars the minutes would (volumes are
    // whole lots, so their sums come out the same in any grouping).
    const std::vector<Bar>* finer = nullptr;
    for (const auto& [keptPeriod, keptBars] : day.intraday) {
        if (keptPeriod < period && period % keptPeriod == 0)
            finer = &keptBars;
    }
    if (finer)
        return day.intraday.emplace(period, intradayOf(*finer, day.start, period)).first->second;
    return day.intraday.emplace(period, intradayOf(minutesOf(day), day.start, period)).first->second;
}

FakePricePath::Bar FakePricePath::summaryFrom(const Day& day, const std::vector<Bar>& bars)
{
    Bar summary { day.start, day.open, day.open, day.open, day.close, 0 };
    for (const Bar& bar : bars) {
        summary.high = std::max(summary.high, bar.high);
        summary.low = std::min(summary.low, bar.low);
        summary.volume += bar.volume;
    }
    return summary;
}

FakePricePath::Bar FakePricePath::summaryOf(Day& day, std::size_t back)
{
    if (!day.summary && back >= kMinuteDays && day.minutes.empty()) {
        std::mt19937 random(daySeed(m_seed, day.start) + 2);
        std::normal_distribution<double> wick(0, kMinuteVolatility * std::sqrt(double(m_session.minutes())) / 2);
        std::uniform_real_distribution<double> lots(100, 5000);
        day.summary = Bar { day.start, day.open, std::max(day.open, day.close) * (1 + std::abs(wick(random))),
            std::min(day.open, day.close) * (1 - std::abs(wick(random))), day.close,
            std::round(lots(random) * m_session.minutes()) };
    }
    if (!day.summary) {
        day.summary = day.intraday.empty() ? summaryFrom(day, minutesOf(day))
                                           : summaryFrom(day, day.intraday.begin()->second);
    }
    return *day.summary;
}

std::vector<FakePricePath::Bar> FakePricePath::bars(long long period, std::size_t count)
{
    std::deque<Bar> bars;
    auto merge = [](Bar& into, const Bar& bar) {
        into.open = bar.open;  // merged from the newest back
        into.high = std::max(into.high, bar.high);
        into.low = std::min(into.low, bar.low);
        into.volume += bar.volume;
    };
    auto dayAt = [&](std::size_t back) -> Day& { return back == 0 ? m_live : pastDay(back - 1); };
    if (period < kDay) {
        for (std::size_t back = 0; bars.size() < count; ++back) {
            if (back == 0) {
                std::vector<Bar> ofDay = intradayOf(m_live.minutes, m_live.start, period);
                bars.insert(bars.begin(), ofDay.begin(), ofDay.end());
                continue;
            }
            const std::vector<Bar>& ofDay = intraday(pastDay(back - 1), period);
            bars.insert(bars.begin(), ofDay.begin(), ofDay.end());
        }
    } else {
        // A week holds the days whose middle falls in it, local time.
        auto weekOf = [&](long long start) {
            return floorDiv(start + m_session.length / 2 + m_session.utcOffset - kMonday, kWeek);
        };
        long long week = 0;
        for (std::size_t back = 0;; ++back) {
            Day& day = dayAt(back);
            Bar bar = back == 0 ? today() : summaryOf(day, back);
            if (period == kDay || bars.empty() || weekOf(day.start) != week) {
                if (bars.size() == count)
                    break;
                bars.push_front(bar);
                week = weekOf(day.start);
            } else {
                merge(bars.front(), bar);
                bars.front().time = bar.time;
            }
        }
    }
    while (bars.size() > count)
        bars.pop_front();
    return { bars.begin(), bars.end() };
}

}  // namespace fakes
