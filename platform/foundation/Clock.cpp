#include "platform/foundation/Clock.h"

#include <atomic>
#include <ctime>
#include <mutex>
#include <vector>

namespace ns {
namespace {

double readClock(clockid_t id)
{
    timespec ts {};
    clock_gettime(id, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// current() is read on hot paths, so it is one atomic load. Clocks that were
// once installed are never freed: a thread may still hold the reference it
// read just before another install.
struct Installed {
    std::atomic<Clock*> current { nullptr };
    std::mutex mutex;
    std::shared_ptr<Clock> active;
    std::vector<std::shared_ptr<Clock>> retired;
};

Installed& installed()
{
    static Installed* state = new Installed;
    return *state;
}

Clock& realClock()
{
    static RealClock* clock = new RealClock;
    return *clock;
}

std::shared_ptr<Clock> activeClock()
{
    std::lock_guard lock(installed().mutex);
    return installed().active;
}

}  // namespace

Clock& Clock::current()
{
    Clock* clock = installed().current.load(std::memory_order_acquire);
    return clock ? *clock : realClock();
}

void Clock::install(std::shared_ptr<Clock> clock)
{
    Installed& state = installed();
    std::lock_guard lock(state.mutex);
    if (clock)
        state.retired.push_back(clock);
    state.active = clock;
    state.current.store(clock.get(), std::memory_order_release);
}

double RealClock::now() const { return readClock(CLOCK_REALTIME); }

double RealClock::monotonic() const { return readClock(CLOCK_MONOTONIC); }

struct VirtualClock::State {
    mutable std::mutex mutex;
    // Wall time is kept as its distance from monotonic time, so that many
    // small steps (an animation's frames) add no rounding to it.
    double wallOffset { 0 };
    double monotonic { 1000.0 };
};

VirtualClock::VirtualClock(double wallStart)
    : m_state(std::make_shared<State>())
{
    m_state->wallOffset = wallStart - m_state->monotonic;
}

double VirtualClock::now() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->monotonic + m_state->wallOffset;
}

double VirtualClock::monotonic() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->monotonic;
}

void VirtualClock::advance(double seconds)
{
    if (seconds <= 0)
        return;
    std::lock_guard lock(m_state->mutex);
    m_state->monotonic += seconds;
}

void VirtualClock::advanceTo(double monotonicTime)
{
    std::lock_guard lock(m_state->mutex);
    if (monotonicTime <= m_state->monotonic)
        return;
    m_state->monotonic = monotonicTime;
}

void VirtualClock::setNow(double wall)
{
    std::lock_guard lock(m_state->mutex);
    m_state->wallOffset = wall - m_state->monotonic;
}

ScopedVirtualClock::ScopedVirtualClock(double wallStart)
    : m_clock(std::make_shared<VirtualClock>(wallStart))
    , m_previous(activeClock())
{
    Clock::install(m_clock);
}

ScopedVirtualClock::~ScopedVirtualClock() { Clock::install(m_previous); }

}  // namespace ns
