#include "platform/web/WebPageMakingBudget.h"

#include "platform/web/WebPageMakingBudgetTestAccess.h"
#include "platform/web/WebPageMakingMemory.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <limits>
#include <utility>

namespace ui {

namespace {

// Holds open on the thread, and the budget's steps until its look when
// the first opened.
constinit thread_local int t_held = 0;
constinit thread_local std::int64_t t_untilCheckAtHold = 0;
// Tests: the allocation where a making stops (0: none). While set, every
// allocation takes the budget's checked path (its ceiling says so), so the
// usual one never reads it.
constinit thread_local std::int64_t t_stopAt = 0;
// This thread's budget, if any.
constinit thread_local WebPageMakingBudget* t_budget = nullptr;

// Tests: called at each look at a making's work.
constinit std::atomic<void (*)()> g_workLookedAt { nullptr };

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
    std::int64_t* peak, Work* work, std::int64_t* held)
    : m_used(used)
    , m_ownLimit(limit)
    , m_limit(std::min(limit, WebPageMakingMemory::shared().roomBesideKeptPages()))
    , m_stop(stop)
    , m_peakOut(peak)
    , m_peak(peak && *peak > used ? *peak : used)
    , m_work(work)
    , m_startedAt(work ? threadClock() : 0)
    , m_drawn(WebPageMakingMemory::shared().takeReservation())
    , m_floor(m_drawn)
    , m_previousBudget(std::exchange(t_budget, this))
    , m_heldOut(held)
    , m_previous(ns::AllocationObserver::install(this))
{
    // What the page holds from its scopes before: drawn already where the
    // page kept it, counted at once where it did not.
    if (m_heldOut)
        m_drawn += std::exchange(*m_heldOut, 0);
    if (m_used > m_drawn) {
        const std::int64_t more = inChunks(m_used - m_drawn);
        WebPageMakingMemory::shared().drawAnyway(more);
        m_drawn += more;
    }
    setCeiling();
    setGiveBackLine();
}

WebPageMakingBudget::~WebPageMakingBudget()
{
    ns::AllocationObserver::install(m_previous);
    t_budget = m_previousBudget;
    if (t_budget)
        t_budget->setCeiling();
    WebPageMakingMemory& memory = WebPageMakingMemory::shared();
    if (m_heldOut) {
        // Kept drawn for the page: given back between its scopes, it was
        // room for another making while the page still held it.
        const std::int64_t kept = std::max<std::int64_t>(m_used, 0);
        if (kept > m_drawn)
            memory.drawAnyway(kept - m_drawn);
        else
            memory.giveBack(m_drawn - kept);
        *m_heldOut = kept;
    } else {
        memory.giveBack(m_drawn);
    }
    if (m_peakOut)
        *m_peakOut = m_peak;
    if (m_work) {
        if (!m_past)
            m_work->steps += kCheckEvery - m_untilCheck;
        m_work->spent += threadClock() - m_startedAt;
    }
}

WebPageMakingBudget* WebPageMakingBudget::current()
{
    return dynamic_cast<WebPageMakingBudget*>(ns::AllocationObserver::current());
}

// What our code allocates while it holds stops is not the engine's work:
// the hold counts one step.
WebPageMakingBudget::HeldStops::HeldStops()
{
    if (t_held++ == 0 && t_budget)
        t_untilCheckAtHold = t_budget->m_untilCheck;
}

WebPageMakingBudget::HeldStops::~HeldStops()
{
    if (--t_held == 0 && t_budget)
        t_budget->m_untilCheck = t_untilCheckAtHold - 1;
}

void WebPageMakingBudgetTestAccess::stopAtAllocation(std::int64_t n)
{
    t_stopAt = n;
    if (t_budget)
        t_budget->setCeiling();
}

void WebPageMakingBudget::countSteps(std::int64_t steps)
{
    if (!t_budget || t_held > 0)
        return;
    // Looked at now: work priced before it is done is not done past the
    // limit.
    t_budget->m_untilCheck -= steps;
    if (t_budget->m_untilCheck < 0)
        t_budget->check(0);
}

void WebPageMakingBudgetTestAccess::setWorkLookedAt(void (*hook)()) { g_workLookedAt.store(hook); }

void WebPageMakingBudget::willAllocate(std::size_t size)
{
    // Most allocations: within the budget, not stopped, no look at the work.
    --m_untilCheck;
    if (m_used + std::int64_t(size) > m_ceiling || m_untilCheck < 0
        || (m_stop && m_stop->load(std::memory_order_relaxed))) [[unlikely]]
        check(size);
}

void WebPageMakingBudget::countWork()
{
    if (t_held > 0)
        return;  // what the hold allocated is not counted: looked at after it
    const std::int64_t steps = kCheckEvery - m_untilCheck;
    m_untilCheck = kCheckEvery;
    if (!m_work || m_past)
        return;
    m_work->steps += steps;
    if (void (*hook)() = g_workLookedAt.load(std::memory_order_relaxed)) [[unlikely]]
        hook();
    if (m_work->limit > 0 && m_work->steps > m_work->limit) {
        m_past = WebPageStopped { WebPageStopped::Bound::Work, m_work->steps };
        return;
    }
    if (m_work->timeLimit <= 0)
        return;
    const std::int64_t spent = m_work->spent + threadClock() - m_startedAt;
    if (spent > m_work->timeLimit)
        m_past = WebPageStopped { WebPageStopped::Bound::Time, spent };
}

void WebPageMakingBudget::givesWayToOtherMakings(bool* gaveWay, bool forPagesThatStay, std::int64_t alsoHeld)
{
    m_gaveWayOut = gaveWay;
    m_forPagesThatStay = forPagesThatStay;
    m_alsoHeld = alsoHeld;
    lookAtRoom();
}

void WebPageMakingBudget::lookAtRoom()
{
    m_limit = m_forPagesThatStay
        ? m_ownLimit
        : std::min(
            m_ownLimit, std::max<std::int64_t>(0, WebPageMakingMemory::shared().roomBesideKeptPages() - m_alsoHeld));
    setCeiling();
}

void WebPageMakingBudget::giveBackSpare()
{
    // A chunk kept beyond what it holds: a making frees and allocates again
    // all the time. Never below its floor: given back, the room it waited
    // for would go to the others and it would wait again.
    const std::int64_t kept = std::max(inChunks(m_used) + WebPageMakingMemory::kChunk, m_floor);
    WebPageMakingMemory::shared().giveBack(m_drawn - kept);
    m_drawn = kept;
    setCeiling();
    setGiveBackLine();
}

void WebPageMakingBudget::setCeiling()
{
    m_ceiling = t_stopAt != 0 ? std::numeric_limits<std::int64_t>::min() : std::min(m_limit, m_drawn);
}

void WebPageMakingBudget::setGiveBackLine()
{
    m_giveBackBelow = m_drawn > m_floor ? m_drawn - kGiveBackPast : std::numeric_limits<std::int64_t>::min();
}

void WebPageMakingBudget::charge(std::int64_t bytes)
{
    --m_untilCheck;
    check(std::size_t(bytes));
    allocated(std::size_t(bytes));
}

void WebPageMakingBudget::check(std::size_t size)
{
    if (m_untilCheck < 0)
        countWork();
    // Past what it drew, within its own budget: it draws more, or gives way
    // where it may stop.
    bool givesWay = false;
    const std::int64_t wanted = m_used + std::int64_t(size);
    WebPageMakingMemory& memory = WebPageMakingMemory::shared();
    // What the pages that stay leave, read again: pages shown, hidden and
    // made again since it started change it.
    if (wanted > m_ceiling)
        lookAtRoom();
    if (wanted > m_drawn && wanted <= m_limit) {
        const std::int64_t more = inChunks(wanted - m_drawn);
        if (memory.draw(more)) {
            m_drawn += more;
        } else if (!m_gaveWayOut || t_held > 0 || std::uncaught_exceptions() > 0) {
            memory.drawAnyway(more);
            m_drawn += more;
        } else {
            givesWay = true;
        }
        setCeiling();
        setGiveBackLine();
    }
    // Past what the pages that stay leave, within its own limit: what they
    // hold was looked at a while ago (a page was being made, or shown,
    // then). A making that did not wait yet gives way, and is held to what
    // the look its wait asks for finds.
    if (wanted > m_limit && wanted <= m_ownLimit && m_gaveWayOut && m_floor == 0 && t_held == 0
        && std::uncaught_exceptions() == 0)
        givesWay = true;
    std::optional<WebPageStopped> past = m_past;
    if (wanted > m_limit && !givesWay)
        past = WebPageStopped { WebPageStopped::Bound::Memory, wanted };
    else if (givesWay)
        past = WebPageStopped { WebPageStopped::Bound::OtherMakings, wanted };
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
    setCeiling();
    m_gaveUp = true;
    const WebPageStopped why =
        past.value_or(WebPageStopped { WebPageStopped::Bound::Stopped, m_work ? m_work->steps : 0 });
    if (givesWay)
        *m_gaveWayOut = true;
    throw why;
}

}  // namespace ui
