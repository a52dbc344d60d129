#pragma once
// Keeps the application busy for a long time the way a person would: walks
// the tour's screens again and again (ScreenTour without pictures; the
// trading-day profile logged in, with trading, the games, the vote and a
// share) while the simulator pushes quotes and injects faults, and measures
// what grows.
// Every minute it notes resident memory (all of it, and the part the app
// holds itself), open descriptors and the main-queue latency; it keeps the
// quotes the feed delivered, the screens visited, the alerts shown and the
// silences of the feed (watched on the quote list after each walk: a few
// seconds, longer while no quote comes), and writes a report. The run fails
// when memory or descriptors grow (judgeGrowth: the trend and the settled
// level, never one sample), when a screen stays busy past the load
// time-out, or when the quote list stays silent for the allowance while
// watched.

#include "LatencyHistogram.h"

#include "platform/foundation/Error.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class SoakRun {
public:
    struct Sample {
        int minute { 0 };
        double residentMB { 0 };
        // Anonymous resident pages: the heap, stacks and buffers the app holds
        // itself. The rest of resident is clean file pages (the CJK font,
        // the libraries) that grow as more of them is touched, up to the
        // files' size, and that the kernel takes back when it needs them.
        double privateMB { 0 };
        double heapInUseMB { 0 };  // the allocator's blocks in use: the live heap
        int descriptors { 0 };
        double latencyP50 { 0 }, latencyP99 { 0 };  // milliseconds, that minute
        long long quotes { 0 };                     // received that minute
        int screens { 0 };                          // visited that minute
    };
    // What the judge lets pass; scripts/soak's comment gives the reasons.
    struct Allowance {
        // The settled level is the median of minutes 2-6 (the first minute
        // fills caches and logs in); the end level the median of the last
        // five minutes. Single samples are never judged: a walk opens
        // sockets and builds screens that go again a minute later.
        double privateMB { 6 };  // end level over the settled level
        double privateMBPerHour { 10 };  // least-squares slope
        int descriptors { 3 };
        double descriptorsPerHour { 6 };
        // From this many samples on the levels and the slope are judged as
        // above. Over a few minutes a slope says more about where a walk
        // stood than about a trend: a shorter run compares its first sample
        // with the median of those after it, and judges no slope.
        int samplesForTrend { 10 };
        // Seconds the watched quote list may go without quotes: the
        // simulator's feed drop (30 s) and a stalled list load, which
        // subscribes only once it ends (30 s), can meet.
        double feedSilence { 75 };
    };
    // The judgement of the minutes' samples: what fails the run, and the
    // samples that stood out but came back (reported only).
    struct Growth {
        std::vector<std::string> failures;
        std::vector<std::string> spikes;
    };
    static Growth judgeGrowth(const std::vector<Sample>& samples, const Allowance& allowance);

    enum class Profile {
        Screens,  // the tour's screens as a visitor sees them
        TradingDay,  // logged in, trading, a game, a vote and a share each walk
    };
    static std::optional<Profile> profileNamed(const std::string& name);

    SoakRun(double minutes, double loadTimeout, Profile profile = Profile::Screens);

    // Runs on the main run loop; false when the run shows a fault (the
    // reasons are in failures()).
    bool run();
    std::string report() const;
    const std::vector<std::string>& failures() const { return m_failures; }

    static double residentMB();
    static double privateMB();
    static double heapInUseMB();
    static int openDescriptors();
    // The least-squares slope of values over minutes, per hour.
    static double slopePerHour(const std::vector<std::pair<double, double>>& points);

private:
    void watchFeed(double seconds);
    void sample();
    void judge();
    void event(const std::string& text);

    double m_minutes;
    double m_loadTimeout;
    Profile m_profile;
    Allowance m_allowance;
    double m_start { 0 };
    std::vector<Sample> m_samples;
    std::vector<double> m_latencies;  // this minute's, ms
    LatencyHistogram m_allLatencies;
    long long m_quotes { 0 }, m_quotesThisMinute { 0 };
    // The feed is watched while the quote list is on screen after every
    // walk: the start of the last watch when it stayed silent.
    double m_silentSince { -1 };
    double m_longestSilence { 0 };
    int m_feedRecoveries { 0 };
    int m_screensThisMinute { 0 };
    int m_cycles { 0 };
    std::map<std::string, int> m_visits, m_timeouts;
    std::map<std::string, std::string> m_skipped;  // screen: why
    std::vector<std::string> m_events;  // alerts, silences, time-outs, with the time
    std::vector<std::string> m_failures;
    std::vector<std::string> m_spikes;
};
