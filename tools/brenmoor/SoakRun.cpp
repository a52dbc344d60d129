/*
 * Runs the walk, the measuring and the judging on one main run loop. run() installs the feed
 * observers and two timers, which get their turn while the tour waits for screens and while
 * watchFeed() runs the loop. The probe timer gathers latencies, and sample() turns them and the
 * minute's counters into one Sample, then empties them for the next minute. After each walk run()
 * files the tour's entries and the alerts, then watches the feed. At the end judge() fills
 * m_failures, whose emptiness is run()'s result; report() formats what was gathered, so it belongs
 * after run().
 */
#include "SoakRun.h"

#include "ScreenTour.h"

#include "AFLib/AFUdpManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/Dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace {

constexpr double kLatencyProbe = 0.05;  // seconds between main-queue probes
constexpr double kQuoteListStay = 5;    // seconds on the quote list after each walk

// Takes its copy by value because nth_element reorders it. The index is p times the count, rounded
// down and capped at the last element: of 100 values, p 0.99 gives index 99, the largest; of 4
// values, p 0.5 gives index 2.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::size_t i = std::min(values.size() - 1, static_cast<std::size_t>(p * double(values.size())));
    std::nth_element(values.begin(), values.begin() + long(i), values.end());
    return values[i];
}

// Monotonic, so a change of the wall clock during a long run does not bend the durations and
// deadlines computed from it.
double now() { return ns::Clock::current().monotonic(); }

// For an even count the mean of the two middle values: 1, 2, 3, 10 gives 2.5, so one outlier
// hardly moves a level.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// One line of /proc/self/status in kB, as MB.
double statusMB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon is part of the comparison, so a field whose name merely begins with the wanted one
    // does not match. strtod skips the blanks and stops at the unit: "RssAnon: 20480 kB" gives 20.
    while (std::getline(status, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
    return 0;
}

}  // namespace

SoakRun::SoakRun(double minutes, double loadTimeout, Profile profile)
    : m_minutes(minutes)
    , m_loadTimeout(loadTimeout)
    , m_profile(profile)
{
}

std::optional<SoakRun::Profile> SoakRun::profileNamed(const std::string& name)
{
    if (name == "screens")
        return Profile::Screens;
    if (name == "trading-day")
        return Profile::TradingDay;
    return std::nullopt;
}

// The points are (minute, value); the factor 60 turns a slope per minute into one per hour. For
// (1,10), (2,11), (3,12): d = 3*14 - 6*6 = 6, the numerator 3*68 - 6*33 = 6, so 1 a minute, 60 an
// hour. Fewer than two points, or points all at the same minute (d is 0), give 0.
double SoakRun::slopePerHour(const std::vector<std::pair<double, double>>& points)
{
    if (points.size() < 2)
        return 0;
    double n = double(points.size()), sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : points) {
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    double d = n * sxx - sx * sx;
    return d == 0 ? 0 : (n * sxy - sx * sy) / d * 60;
}

double SoakRun::residentMB()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    // statm counts in pages, the resident ones in its second field, hence the page size below:
    // 25600 pages of 4096 bytes are 100 MB.
    statm >> size >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double SoakRun::privateMB() { return statusMB("RssAnon"); }

double SoakRun::heapInUseMB()
{
    struct mallinfo2 info = ::mallinfo2();
    // Large blocks that malloc maps on their own are counted in hblkhd, apart from the arenas'
    // uordblks, so both are needed.
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

int SoakRun::openDescriptors()
{
    std::error_code ec;
    int count = 0;
    // The iterator's own descriptor on the folder is listed too. It adds the same one to every
    // sample, so comparisons between samples are not affected.
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec))
        ++count;
    return count;
}

void SoakRun::event(const std::string& text)
{
    // Wall-clock time, unlike the durations, so that an event can be matched with other logs.
    std::time_t wall = static_cast<std::time_t>(ns::Clock::current().now());
    char time[16];
    std::strftime(time, sizeof time, "%H:%M:%S", std::localtime(&wall));
    m_events.push_back(ns::format("%s  %@", time, text));
}

// The counters and lists are not reset here, so a second run on the same object would add to the
// first one's results.
bool SoakRun::run()
{
    m_start = now();
    auto& center = ns::NotificationCenter::defaultCenter();
    // A batch of the feed raises the list notification, the detail one, or
    // both: count it once.
    auto countQuote = [this](const ns::Notification& n) {
        // Outside detail mode a detail notification adds nothing; list notifications are counted
        // in every mode.
        if (n.name == AFUdpManager::kNotifDetail && AFUdpManager::mode() != AFUdpManager::kModeDetail)
            return;
        m_quotes += AFUdpManager::quotesOf(n).size();
        m_quotesThisMinute += AFUdpManager::quotesOf(n).size();
    };
    auto listToken = center.addObserver(AFUdpManager::kNotifList, nullptr, countQuote);
    auto detailToken = center.addObserver(AFUdpManager::kNotifDetail, nullptr, countQuote);

    // The main queue's latency: how late a short repeating timer fires.
    double expected = now() + kLatencyProbe;
    // Lateness is measured from the previous firing, so one stall is not charged again to the
    // firings after it: due at 10.00 s and fired at 10.03 s gives 30 ms, and the next is expected
    // at 10.08 s. An early firing counts as 0. The lambda refers to the local `expected`, so the
    // timer must be invalidated before run() returns.
    auto probe = ns::Timer::scheduled(kLatencyProbe, true, [&](ns::Timer&) {
        double t = now();
        double late = std::max(0.0, t - expected) * 1000;
        m_latencies.push_back(late);
        m_allLatencies.add(late);
        expected = t + kLatencyProbe;
    });
    auto minute = ns::Timer::scheduled(60, true, [this](ns::Timer&) { sample(); });

    // Alerts shown before the run would otherwise be reported as its events.
    ui::Dialog::clearShownDialogs();
    double end = m_start + m_minutes * 60;
    ScreenTour::Options options;
    options.loggedIn = m_profile == Profile::TradingDay;
    // Lets a walk under way stop near the end of the run; the loop below checks the time only
    // between walks.
    options.endsAt = end;
    ScreenTour tour({}, m_loadTimeout, options);
    while (now() < end) {
        tour.run();
        ++m_cycles;
        for (const auto& entry : tour.entries()) {
            if (entry.outcome == ScreenTour::Entry::Outcome::Skipped) {
                // emplace keeps the first reason noted for a screen; later walks do not replace
                // it.
                m_skipped.emplace(entry.screen, entry.note);
                continue;
            }
            ++m_visits[entry.screen];
            // Added only once the walk is over, so a whole walk's screens land in the minute in
            // which it ended, and minutes within a long walk can show 0.
            ++m_screensThisMinute;
            if (entry.outcome == ScreenTour::Entry::Outcome::TimedOut) {
                ++m_timeouts[entry.screen];
                event(ns::format("%@ still busy after %.0f s", entry.screen, m_loadTimeout));
            }
        }
        // What the app said about the faults; read and let go. An alert
        // still showing is closed as a person would: it would take the next
        // walk's taps.
        for (const auto& dialog : ui::Dialog::shownDialogs())
            event(ns::format("alert \"%@\" \"%@\"", dialog->title(), dialog->message()));
        ui::Dialog::clearShownDialogs();
        // An alert without a cancel button (a negative index) is closed with its first button.
        for (const auto& dialog : ui::Dialog::visibleDialogs())
            dialog->clickButtonAtIndex(std::max(0, dialog->cancelButtonIndex()));
        if (tour.showQuoteList())
            watchFeed(std::min(kQuoteListStay, std::max(0.5, end - now())));
    }
    probe->invalidate();
    minute->invalidate();
    // Adds a closing sample only when more than half a minute is uncovered: a run ending at 10.7
    // minutes after the sample of minute 10 (42 s) gets one for minute 11, one ending at 10.3 (18
    // s) does not. A run without samples gets one in any case.
    if (m_samples.empty() || now() - m_start - m_samples.back().minute * 60 > 30)
        sample();
    center.removeObserver(listToken);
    center.removeObserver(detailToken);
    judge();
    return m_failures.empty();
}

// The outcome is left in m_silentSince (at or above 0 after a silent watch) and m_longestSilence,
// which judge() reads.
void SoakRun::watchFeed(double seconds)
{
    // A silence counts only while the list is watched: the walk between two
    // watches takes minutes, in which the feed may well have come back. A
    // silent list is watched on until a quote comes or the allowance is
    // spent, so that a feed that stays away shows as such.
    long long before = m_quotes;
    double from = now();
    ns::RunLoop::main().runFor(seconds);
    // The allowance starts after the first stay, so a watch of 5 s can last about 80 s, and may
    // run past the planned end of the run.
    if (m_quotes == before)
        ns::RunLoop::main().runUntil([&] { return m_quotes > before; }, m_allowance.feedSilence);
    if (m_quotes == before) {
        m_silentSince = from;
        m_longestSilence = std::max(m_longestSilence, now() - from);
        event(ns::format("no quote on the list for %.0f s", now() - from));
        return;
    }
    if (m_silentSince >= 0 || now() - from > seconds) {
        double silence = now() - from;
        m_longestSilence = std::max(m_longestSilence, silence);
        ++m_feedRecoveries;
        event(ns::format("quotes on the list again after %.0f s without", silence));
    }
    // Only the current silence is forgotten; m_longestSilence keeps its length, so a long one
    // still fails the run after the feed is back.
    m_silentSince = -1;
}

void SoakRun::sample()
{
    Sample s;
    // Rounded to the nearest minute, so a timer firing slightly early or late still gets its own
    // number: 119.9 s gives 2.
    s.minute = static_cast<int>((now() - m_start) / 60 + 0.5);
    s.residentMB = residentMB();
    s.privateMB = privateMB();
    s.heapInUseMB = heapInUseMB();
    s.descriptors = openDescriptors();
    s.latencyP50 = percentile(m_latencies, 0.5);
    s.latencyP99 = percentile(m_latencies, 0.99);
    s.quotes = m_quotesThisMinute;
    s.screens = m_screensThisMinute;
    m_samples.push_back(s);
    // Emptied only after the percentiles above have been taken; the run's overall latencies live
    // on in m_allLatencies.
    m_latencies.clear();
    m_quotesThisMinute = 0;
    m_screensThisMinute = 0;
    std::fprintf(stderr,
        "soak: minute %d  %.1f MB (private %.1f MB, heap in use %.1f MB)  %d fds  p50 %.1f ms  p99 %.1f ms  %lld "
        "quotes  %d screens\n",
        s.minute, s.residentMB, s.privateMB, s.heapInUseMB, s.descriptors, s.latencyP50, s.latencyP99, s.quotes,
        s.screens);
}

// Works on its arguments alone. Fewer than two samples give no judgement, so such a run cannot
// fail for growth.
SoakRun::Growth SoakRun::judgeGrowth(const std::vector<Sample>& samples, const Allowance& allowance)
{
    Growth growth;
    if (samples.size() < 2)
        return growth;
    // A run too short for a trend compares its first sample with the ones
    // after it.
    bool longRun = int(samples.size()) >= allowance.samplesForTrend;
    auto settled = [&](std::size_t i) { return longRun ? samples[i].minute >= 2 && samples[i].minute <= 6 : i == 0; };
    // With 12 samples the end level covers indexes 7 to 11. The subtraction is unsigned, so
    // samplesForTrend must not go below 5.
    std::size_t lastFrom = longRun ? samples.size() - 5 : 1;
    auto judge = [&](const char* what, const char* unit, auto value, double allowed, double allowedPerHour) {
        std::vector<double> from, to;
        std::vector<std::pair<double, double>> points;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            double v = value(samples[i]);
            if (settled(i))
                from.push_back(v);
            if (i >= lastFrom)
                to.push_back(v);
            points.emplace_back(samples[i].minute, v);
        }
        double level = median(from), end = median(to);
        // With 6 MB allowed, a settled 100 MB and an end of 107 MB fail. Last samples of 101, 108,
        // 101, 102 and 101 have the median 101 and pass; the 108 is then only listed as a spike
        // below.
        if (end - level > allowed)
            growth.failures.push_back(
                ns::format("%@ grew from %.1f%@ (settled) to %.1f%@ (at the end), more than %.1f%@", what, level, unit,
                    end, unit, allowed, unit));
        double slope = slopePerHour(points);
        // The slope can fail a long run whose two levels are still within the allowance, as with a
        // slow, steady leak.
        if (longRun && slope > allowedPerHour)
            growth.failures.push_back(ns::format(
                "%@ grew %+.1f%@ an hour over the run, more than %.1f%@", what, slope, unit, allowedPerHour, unit));
        for (const Sample& s : samples)
            if (value(s) - level > allowed)
                growth.spikes.push_back(ns::format("minute %d: %@ %.1f%@, %.1f%@ over the settled %.1f%@", s.minute,
                    what, value(s), unit, value(s) - level, unit, level, unit));
    };
    judge(
        "private memory", " MB", [](const Sample& s) { return s.privateMB; }, allowance.privateMB,
        allowance.privateMBPerHour);
    judge(
        "open descriptors", "", [](const Sample& s) { return double(s.descriptors); }, allowance.descriptors,
        allowance.descriptorsPerHour);
    return growth;
}

void SoakRun::judge()
{
    Growth growth = judgeGrowth(m_samples, m_allowance);
    // Replaces the list, so it has to come before the other failures are appended.
    m_failures = std::move(growth.failures);
    m_spikes = std::move(growth.spikes);
    // One time-out of one screen is enough to fail the run.
    for (const auto& [screen, count] : m_timeouts)
        m_failures.push_back(ns::format("%@ stayed busy past the load time-out %d times", screen, count));
    if (m_quotes == 0)
        m_failures.push_back("no quote came at all");
    // Reached with a silent last watch after earlier quotes; a run without any quote has its own
    // message above.
    if (m_quotes > 0 && m_silentSince >= 0)
        m_failures.push_back("the quote list was silent at the end");
    else if (m_longestSilence >= m_allowance.feedSilence)
        m_failures.push_back(ns::format("the quote list was silent for %.0f s while watched", m_longestSilence));
}

std::string SoakRun::report() const
{
    std::string text = ns::format("# soak: %.0f minutes, %@ profile, %d walks of the screens\n\n", m_minutes,
        m_profile == Profile::TradingDay ? "trading-day" : "screens", m_cycles);
    text += "minute\tresident MB\tprivate MB\theap in use MB\tdescriptors\tlatency p50 ms\tlatency p99 "
            "ms\tquotes\tscreens\n";
    for (const Sample& s : m_samples)
        text += ns::format("%d\t%.1f\t%.1f\t%.1f\t%d\t%.1f\t%.1f\t%lld\t%d\n", s.minute, s.residentMB, s.privateMB,
            s.heapInUseMB, s.descriptors, s.latencyP50, s.latencyP99, s.quotes, s.screens);
    text += ns::format("\nmain-queue latency over the run: p50 %.1f ms, p99 %.1f ms\n", m_allLatencies.percentile(0.5),
        m_allLatencies.percentile(0.99));
    // The trend over the minutes' samples (the first is taken after a minute).
    std::vector<std::pair<double, double>> memory, privateMemory, descriptors, latency;
    for (const Sample& s : m_samples) {
        memory.emplace_back(s.minute, s.residentMB);
        privateMemory.emplace_back(s.minute, s.privateMB);
        descriptors.emplace_back(s.minute, s.descriptors);
        latency.emplace_back(s.minute, s.latencyP99);
    }
    // For reading only: resident memory and latency are not judged, and the slopes are printed for
    // short runs too, where judgeGrowth() ignores them.
    text += ns::format(
        "slope over the run: resident %+.2f MB/h, private %+.2f MB/h, descriptors %+.2f /h, latency p99 %+.2f ms/h\n",
        slopePerHour(memory), slopePerHour(privateMemory), slopePerHour(descriptors), slopePerHour(latency));
    text += ns::format("quotes received: %lld; the feed came back %d times, the longest silence %.0f s\n", m_quotes,
                       m_feedRecoveries, m_longestSilence);
    text += "\nscreens visited (times, of which still busy at the time-out):\n";
    for (const auto& [screen, count] : m_visits) {
        auto timeouts = m_timeouts.find(screen);
        text += ns::format("  %@\t%d\t%d\n", screen, count, timeouts == m_timeouts.end() ? 0 : timeouts->second);
    }
    // A screen skipped in one walk and reached in another appears in both lists.
    for (const auto& [screen, why] : m_skipped)
        text += ns::format("  %@\tskipped: %@\n", screen, why);
    text += "\nwhat the app showed (alerts, silences of the feed, busy screens):\n";
    for (const auto& line : m_events)
        text += "  " + line + "\n";
    text += "\nsamples that stood out (reported, not judged):\n";
    for (const auto& line : m_spikes)
        text += "  " + line + "\n";
    if (m_spikes.empty())
        text += "  none\n";
    text += m_failures.empty() ? "\nresult: pass\n" : "\nresult: FAIL\n";
    for (const auto& failure : m_failures)
        text += "  " + failure + "\n";
    return text;
}
