#include "platform/foundation/InFlight.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <utility>

namespace ns {

namespace {

std::atomic<std::size_t> g_count { 0 };

}  // namespace

InFlight::InFlight() { g_count.fetch_add(1); }

InFlight::InFlight(const InFlight& other)
    : m_counting(other.m_counting)
{
    if (m_counting)
        g_count.fetch_add(1);
}

InFlight::InFlight(InFlight&& other) noexcept
    : m_counting(std::exchange(other.m_counting, false))
{
}

InFlight& InFlight::operator=(InFlight other) noexcept
{
    std::swap(m_counting, other.m_counting);
    return *this;
}

InFlight::~InFlight() { end(); }

void InFlight::end()
{
    if (std::exchange(m_counting, false))
        g_count.fetch_sub(1);
}

std::optional<InFlight> InFlight::onRealClock()
{
    if (Clock::current().isVirtual())
        return std::nullopt;
    return InFlight();
}

std::size_t InFlight::count() { return g_count.load(); }

bool InFlight::mainLoopIdle()
{
    // The count first: work that ended before this read had already posted
    // what it ends with, so the pass below finds it.
    bool nothingInFlight = count() == 0;
    bool ranSomething = RunLoop::main().runOnce(0);
    return nothingInFlight && !ranSomething;
}

}  // namespace ns
