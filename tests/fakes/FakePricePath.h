#pragma once
// One instrument's price through time, the single source of its quote row,
// pushed ticks, time-share and K-lines of every period, so none of them can
// contradict another. The path is a minute series of trading days: the
// live day's minutes are kept as they were walked and ticked; earlier days
// are a close carried back day by day and their minutes a bridge between
// open and close drawn from a per-day seed, so they come out the same on
// every request. Days and bars follow the market's session in its own time
// zone. Not thread-safe: its owner locks.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace fakes {

class FakePricePath {
public:
    // A trading day: `length` seconds of trading from `start` seconds after
    // local midnight, the zone a fixed `utcOffset` seconds east of UTC (no
    // daylight saving). A day may run past midnight into the next date.
    struct Session {
        int utcOffset { 0 };
        int start { 0 };
        int length { 86400 };

        // The UTC start of the last trading day opened at or before `time`.
        long long dayStart(long long time) const;
        bool isOpen(long long time) const;
        // "HH:MM" of a local time of day, seconds after the session opens.
        std::string clock(int secondsAfterOpen) const;
        int minutes() const { return length / 60; }
    };
    struct Bar {
        long long time { 0 };  // UTC seconds of the bar's start
        double open { 0 }, high { 0 }, low { 0 }, close { 0 }, volume { 0 };
    };

    FakePricePath(const Session& session, double price, unsigned seed, double now);

    const Session& session() const { return m_session; }
    double price() const { return m_live.minutes.back().close; }
    // The trading day now under way or last closed: open, high, low, close
    // (the price), volume, its time the day's start.
    Bar today() const;
    double lastClose() const;

    // Brings the path to `now` (minutes without ticks stand at the price, a
    // passed day closes and the next opens), then, in the session, moves the
    // price by a step as large as the time since the last one.
    void tick(double now);
    // Brings the path to `now` without a step of its own.
    void advance(double now);

    // The live day's minutes, the first at the session's start.
    const std::vector<Bar>& minutes() const { return m_live.minutes; }
    // The newest `count` bars of `period` seconds, the newest holding the
    // price. Intraday bars start at the day's start and every `period` after
    // it; 86400 is one bar a trading day, 604800 one a week (Monday first).
    std::vector<Bar> bars(long long period, std::size_t count);

private:
    struct Day {
        long long start { 0 };
        double open { 0 }, close { 0 };
        std::vector<Bar> minutes;  // kept for walked days, drawn again otherwise
        std::optional<Bar> summary;
        // Intraday bars by period, kept once made: a past day never changes,
        // and drawing its minutes again for every request is what a K-line
        // request costs.
        std::map<long long, std::vector<Bar>> intraday;
    };

    double walk(double price, double minutes, std::mt19937& random) const;
    void startDay(long long start, double open);
    void fillTo(long long minuteStart);
    void closeLiveDay();
    Day& pastDay(std::size_t back);  // 0 is the day before the live one
    std::vector<Bar> minutesOf(const Day& day) const;
    // A past day's bars of an intraday period, kept once made.
    const std::vector<Bar>& intraday(Day& day, long long period);
    // The day's bar from its minutes or any of its intraday bars.
    static Bar summaryFrom(const Day& day, const std::vector<Bar>& bars);
    Bar summaryOf(Day& day, std::size_t back);

    Session m_session;
    unsigned m_seed;
    std::mt19937 m_random;
    double m_lastStep { 0 };
    Day m_live;
    std::deque<Day> m_past;  // newest first
};

}  // namespace fakes
