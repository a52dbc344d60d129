#pragma once
// The main queue's latencies over a whole soak, in fixed memory: a count per
// 0.1 ms up to two seconds, and the rare longer ones kept as they are. A
// soak of hours probes twenty times a second; keeping every reading would
// itself grow the process whose memory the soak watches.

#include <cstdint>
#include <vector>

class LatencyHistogram {
public:
    LatencyHistogram();

    void add(double milliseconds);
    // The reading below which the share p (0..1) of all readings lies, to
    // 0.1 ms (the lower edge of its bucket); 0 before the first reading.
    double percentile(double p) const;
    std::uint64_t count() const { return m_count; }

private:
    std::vector<std::uint32_t> m_buckets;
    std::vector<double> m_beyond;  // readings of two seconds and more
    std::uint64_t m_count { 0 };
};
