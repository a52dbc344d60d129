#include "platform/uikit/WebPageMakingBudget.h"

#include "platform/uikit/WebPage.h"

#include <exception>

namespace ui {

namespace {

// Holds open on the thread.
constinit thread_local int t_held = 0;
constinit thread_local std::int64_t t_stopAt = 0;

}  // namespace

WebPageMakingBudget::WebPageMakingBudget(
    std::int64_t& used, std::int64_t limit, const std::atomic<bool>* stop, std::int64_t* peak)
    : m_used(used)
    , m_limit(limit)
    , m_stop(stop)
    , m_peakOut(peak)
    , m_peak(peak && *peak > used ? *peak : used)
    , m_previous(ns::AllocationObserver::install(this))
{
}

WebPageMakingBudget::~WebPageMakingBudget()
{
    ns::AllocationObserver::install(m_previous);
    if (m_peakOut)
        *m_peakOut = m_peak;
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
    // Most allocations: within the budget, not stopped.
    if (m_used + std::int64_t(size) > m_limit || (m_stop && m_stop->load(std::memory_order_relaxed)) || t_stopAt != 0)
        [[unlikely]]
        check(size);
}

void WebPageMakingBudget::charge(std::int64_t bytes)
{
    check(std::size_t(bytes));
    allocated(std::size_t(bytes));
}

void WebPageMakingBudget::check(std::size_t size)
{
    const bool past = m_used + std::int64_t(size) > m_limit;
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
    throw WebPageStopped {};
}

}  // namespace ui
