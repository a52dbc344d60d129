/*
 * Bounds the memory and processor time spent on making a page, by watching the thread's
 * allocations and throwing WebPageStopped from one that goes too far. While the object lives it is
 * the thread's observer: willAllocate makes a cheap test, and check decides whether to throw.
 * Budgets on a thread must end in reverse order, since each puts back the observer it replaced.
 */
#include "platform/uikit/WebPageMakingBudget.h"

#include "platform/uikit/WebPage.h"

#include <ctime>
#include <exception>
#include <limits>

namespace ui {

namespace {

// Holds open on the thread.
constinit thread_local int t_held = 0;
// Countdown set by stopAtAllocation; zero means off.
constinit thread_local std::int64_t t_stopAt = 0;

// Processor time of the calling thread, in nanoseconds, so time spent waiting is not charged.
std::int64_t threadClock()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

// The peak starts from the larger of the caller's and the current use, so it carries over several
// budgets. Without a time limit the clock countdown starts too high to run out.
WebPageMakingBudget::WebPageMakingBudget(std::int64_t& used, std::int64_t limit, const std::atomic<bool>* stop,
    std::int64_t* peak, std::int64_t* spent, std::int64_t timeLimit)
    : m_used(used)
    , m_limit(limit)
    , m_stop(stop)
    , m_peakOut(peak)
    , m_peak(peak && *peak > used ? *peak : used)
    , m_spent(spent)
    , m_timeLimit(timeLimit)
    , m_startedAt(spent || timeLimit > 0 ? threadClock() : 0)
    , m_untilClockRead(timeLimit > 0 ? kClockReadWeight : std::numeric_limits<std::int64_t>::max())
    , m_previous(ns::AllocationObserver::install(this))
{
}

WebPageMakingBudget::~WebPageMakingBudget()
{
    ns::AllocationObserver::install(m_previous);
    if (m_peakOut)
        *m_peakOut = m_peak;
    if (m_spent)
        *m_spent += threadClock() - m_startedAt;
}

WebPageMakingBudget* WebPageMakingBudget::current()
{
    return dynamic_cast<WebPageMakingBudget*>(ns::AllocationObserver::current());
}

WebPageMakingBudget::HeldStops::HeldStops() { ++t_held; }
WebPageMakingBudget::HeldStops::~HeldStops() { --t_held; }

void WebPageMakingBudget::stopAtAllocation(std::int64_t n) { t_stopAt = n; }

void WebPageMakingBudget::willAllocate(std::size_t size)
{
    // Most allocations: within the budget, not stopped, no clock to read.
    m_untilClockRead -= std::int64_t(size) + kAllocationWeight;
    if (m_used + std::int64_t(size) > m_limit || m_untilClockRead < 0
        || (m_stop && m_stop->load(std::memory_order_relaxed)) || t_stopAt != 0) [[unlikely]]
        check(size);
}

// Checked first, so a refused charge throws before it is counted.
void WebPageMakingBudget::charge(std::int64_t bytes)
{
    check(std::size_t(bytes));
    allocated(std::size_t(bytes));
}

void WebPageMakingBudget::check(std::size_t size)
{
    if (m_untilClockRead < 0 && !m_outOfTime) {
        m_untilClockRead = kClockReadWeight;
        // Once out of time, every allocation comes here until one may stop.
        m_outOfTime = m_timeLimit > 0 && (m_spent ? *m_spent : 0) + threadClock() - m_startedAt > m_timeLimit;
        if (m_outOfTime)
            m_untilClockRead = -1;
    }
    const bool past = m_used + std::int64_t(size) > m_limit || m_outOfTime;
    const bool stopped = m_stop && m_stop->load(std::memory_order_relaxed);
    if (!past && !stopped && t_stopAt == 0)
        return;
    // Never while stops are held, nor from a destructor that allocates
    // while the making already unwinds.
    if (t_held > 0 || std::uncaught_exceptions() > 0)
        return;
    // With a countdown of 3, two checks pass and the third throws; checks made while stops are
    // held return earlier and do not count.
    if (!past && !stopped && --t_stopAt > 0)
        return;
    // Cleared whatever the reason for stopping, so a leftover countdown cannot stop later work on
    // this thread.
    t_stopAt = 0;
    m_gaveUp = true;
    throw WebPageStopped {};
}

}  // namespace ui
