#include "LatencyHistogram.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kBucketMs = 0.1;
constexpr std::size_t kBuckets = 20000;  // two seconds

}  // namespace

LatencyHistogram::LatencyHistogram()
    : m_buckets(kBuckets, 0)
{
}

void LatencyHistogram::add(double milliseconds)
{
    double ms = std::isfinite(milliseconds) ? std::max(0.0, milliseconds) : 0.0;
    // The small epsilon keeps 0.3 in the bucket of 0.3 whatever the
    // division's rounding.
    auto bucket = static_cast<std::size_t>(std::min(double(kBuckets), ms / kBucketMs + 1e-9));
    if (bucket < kBuckets)
        ++m_buckets[bucket];
    else
        m_beyond.push_back(ms);
    ++m_count;
}

double LatencyHistogram::percentile(double p) const
{
    if (m_count == 0)
        return 0;
    // The same rank as a sorted list's element at p * count.
    auto rank = std::min<std::uint64_t>(m_count - 1, static_cast<std::uint64_t>(p * double(m_count)));
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < kBuckets; ++i) {
        seen += m_buckets[i];
        if (seen > rank)
            return double(i) * kBucketMs;
    }
    std::vector<double> beyond = m_beyond;
    auto k = static_cast<std::ptrdiff_t>(rank - seen);
    std::nth_element(beyond.begin(), beyond.begin() + k, beyond.end());
    return beyond[std::size_t(k)];
}
