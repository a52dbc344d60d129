#pragma once
// Wall and monotonic time. Everything that reads the time (dates, timers,
// run loops, time-outs of the system's own code) reads it here, so tests can
// install a virtual clock and move time forward without sleeping.

#include <memory>

namespace ns {

class Clock {
public:
    virtual ~Clock() = default;

    virtual double now() const = 0;        // wall time, seconds since 1970
    virtual double monotonic() const = 0;  // seconds on a steady clock
    virtual bool isVirtual() const { return false; }

    // The installed clock; the real one unless a test installed another.
    static Clock& current();
    // Installs a clock for the whole process; nullptr restores the real one.
    static void install(std::shared_ptr<Clock> clock);
};

class RealClock final : public Clock {
public:
    double now() const override;
    double monotonic() const override;
};

// Time stands still until advance() moves it. Thread-safe.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(double wallStart = 1'700'000'000.0);

    double now() const override;
    double monotonic() const override;
    bool isVirtual() const override { return true; }

    void advance(double seconds);
    // Moves both times so that monotonic() is exactly `monotonicTime` (never
    // backwards); the run loop lands on a timer's fire time this way.
    void advanceTo(double monotonicTime);
    void setNow(double wall);  // moves wall time only (a user changing the device clock)

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Installs a fresh virtual clock for one scope (tests); the clock installed
// before comes back when the scope ends.
class ScopedVirtualClock {
public:
    explicit ScopedVirtualClock(double wallStart = 1'700'000'000.0);
    ~ScopedVirtualClock();
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;
    VirtualClock& clock() { return *m_clock; }

private:
    std::shared_ptr<VirtualClock> m_clock;
    std::shared_ptr<Clock> m_previous;
};

}  // namespace ns
