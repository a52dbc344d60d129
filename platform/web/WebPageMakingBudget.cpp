#include "platform/web/WebPageMakingBudget.h"

#include "platform/web/WebPage.h"
#include "platform/web/WebPageMakingBudgetTestAccess.h"
#include "platform/web/WebPageMakingMemory.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <limits>

namespace ui {

namespace {

// Holds open on the thread.
constinit thread_local int t_held = 0;
constinit thread_local std::int64_t t_stopAt = 0;

std::int64_t threadClock()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Drawn from the process's making memory in whole chunks.
std::int64_t inChunks(std::int64_t bytes)
{
    constexpr std::int64_t chunk = WebPageMakingMemory::kChunk;
    return (std::max<std::int64_t>(bytes, 0) + chunk - 1) / chunk * chunk;
}

}  // namespace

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
    , m_drawn(WebPageMakingMemory::shared().takeReservation())
    , m_previous(ns::AllocationObserver::install(this))
{
    // What the page holds from its scopes before: counted at once.
    if (m_used > m_drawn) {
        const std::int64_t more = inChunks(m_used - m_drawn);
        WebPageMakingMemory::shared().drawAnyway(more);
        m_drawn += more;
    }
    m_ceiling = std::min(m_limit, m_drawn);
}

WebPageMakingBudget::~WebPageMakingBudget()
{
    ns::AllocationObserver::install(m_previous);
    WebPageMakingMemory::shared().giveBack(m_drawn);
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

void WebPageMakingBudgetTestAccess::stopAtAllocation(std::int64_t n) { t_stopAt = n; }

void WebPageMakingBudget::willAllocate(std::size_t size)
{
    // Most allocations: within the budget, not stopped, no clock to read.
    m_untilClockRead -= std::int64_t(size) + kAllocationWeight;
    if (m_used + std::int64_t(size) > m_ceiling || m_untilClockRead < 0
        || (m_stop && m_stop->load(std::memory_order_relaxed)) || t_stopAt != 0) [[unlikely]]
        check(size);
}

void WebPageMakingBudget::givesWayToOtherMakings(bool* gaveWay) { m_gaveWayOut = gaveWay; }

void WebPageMakingBudget::giveBackSpare()
{
    // A chunk kept beyond what it holds: a making frees and allocates again
    // all the time.
    const std::int64_t kept = inChunks(m_used) + WebPageMakingMemory::kChunk;
    WebPageMakingMemory::shared().giveBack(m_drawn - kept);
    m_drawn = kept;
    m_ceiling = std::min(m_limit, m_drawn);
}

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
    // Past what it drew, within its own budget: it draws more, or gives way
    // where it may stop.
    bool givesWay = false;
    const std::int64_t wanted = m_used + std::int64_t(size);
    if (wanted > m_drawn && wanted <= m_limit) {
        const std::int64_t more = inChunks(wanted - m_drawn);
        WebPageMakingMemory& memory = WebPageMakingMemory::shared();
        if (memory.draw(more)) {
            m_drawn += more;
        } else if (!m_gaveWayOut || t_held > 0 || std::uncaught_exceptions() > 0) {
            memory.drawAnyway(more);
            m_drawn += more;
        } else {
            givesWay = true;
        }
        m_ceiling = std::min(m_limit, m_drawn);
    }
    const bool past = wanted > m_limit || m_outOfTime || givesWay;
    const bool stopped = m_stop && m_stop->load(std::memory_order_relaxed);
    if (!past && !stopped && t_stopAt == 0)
        return;
    // Never while stops are held, nor from a destructor that allocates
    // while the making already unwinds.
    if (t_held > 0 || std::uncaught_exceptions() > 0)
        return;
    if (!past && !stopped && --t_stopAt > 0)
        return;
    t_stopAt = 0;
    m_gaveUp = true;
    if (givesWay)
        *m_gaveWayOut = true;
    throw WebPageStopped {};
}

}  // namespace ui
