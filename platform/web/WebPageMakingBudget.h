#pragma once
// What a page's making may allocate, measured where it allocates. Internal
// to WebPage.
//
// The bounds on a page's markup and style estimate what the layout engine
// will make of it; a shape nobody priced can still make it allocate
// gigabytes (a long value copied into every element it matches). While a
// budget is installed on a thread it observes the thread's allocations
// (ns::AllocationObserver): it counts the bytes the thread allocates, less
// those it frees; past the budget, or once the page's stop flag is set,
// the next allocation where a making may stop throws WebPageStopped
// instead, and the making unwinds, freeing what it made.
//
// Where a making may stop: at an allocation of the layout engine's own
// code, of WebPage's steps around it (its state goes with the page given
// up), or of the HTML parser, whose blocks come from the parse's arena and
// are charged here (WebPageParserArena.h: the stop lands in the parser's C
// code and unwinds through its frames alone; the arena frees its tree).
// Never in our code the engine calls (the container's calls, our elements'
// own steps) unless it touches only what goes with the page: each holds
// stops while it runs (HeldStops), as what it touches may outlive the page
// (the thread's fonts, the image requests). Nor from a destructor while the
// making unwinds. Held allocations are counted meanwhile and the first one
// where a making may stop after the hold throws.
//
// The most a making held (its peak, carried like its count) is what it left
// to the allocator once freed, whatever its unwinding freed.
//
// A making is held to its processor time the same way: layout work no
// bound priced (floats of any shape) ends where the engine next allocates
// once its time is spent. The thread's own clock is read every
// kClockReadWeight of allocation weight (an allocation weighs its bytes and
// kAllocationWeight): a clock read at every allocation would cost more
// than the count itself.

#include "platform/foundation/AllocationObserver.h"

#include <atomic>
#include <cstdint>

namespace ui {

class WebPageMakingBudget final : public ns::AllocationObserver {
public:
    // Installs the budget on this thread until it goes (the one before it,
    // if any, comes back). `used` carries a page's count from one of its
    // scopes to the next, `peak` (if given) the most it reached; `stop` may
    // be null. `spent` (if given) carries the processor time its scopes
    // took on their threads, in nanoseconds, held within `timeLimit` (0:
    // none).
    WebPageMakingBudget(std::int64_t& used, std::int64_t limit, const std::atomic<bool>* stop,
        std::int64_t* peak = nullptr, std::int64_t* spent = nullptr, std::int64_t timeLimit = 0);
    ~WebPageMakingBudget();
    WebPageMakingBudget(const WebPageMakingBudget&) = delete;
    WebPageMakingBudget& operator=(const WebPageMakingBudget&) = delete;

    // A page's making that cannot draw from the process's making memory
    // (WebPageMakingMemory.h) is stopped, `gaveWay` then set, where it may
    // stop; by default it draws past it.
    void givesWayToOtherMakings(bool* gaveWay);

    static constexpr std::int64_t kAllocationWeight = 1024;
    static constexpr std::int64_t kClockReadWeight = 1024 * 1024;

    // While one is alive, this thread's budget (if any) counts but does
    // not throw.
    class HeldStops {
    public:
        HeldStops();
        ~HeldStops();
        HeldStops(const HeldStops&) = delete;
        HeldStops& operator=(const HeldStops&) = delete;
    };

    // Counts `bytes` that are allocated where operator new does not see them
    // (the parser's arena), until released: past the budget with them, or
    // once stopped, throws WebPageStopped first, as an allocation would.
    void charge(std::int64_t bytes);
    void release(std::int64_t bytes) { freed(std::size_t(bytes)); }
    // What the making may still allocate before it passes the budget.
    std::int64_t left() const { return m_limit - m_used; }

    // ---- What the program's operator new and delete tell it, through
    // ns::AllocationObserver.
    // Before an allocation of `size` bytes that may throw: throws
    // WebPageStopped past the budget or once stopped.
    void check(std::size_t size);
    void allocated(std::size_t bytes)
    {
        m_used += std::int64_t(bytes);
        m_peak = m_used > m_peak ? m_used : m_peak;
    }
    void freed(std::size_t bytes)
    {
        m_used -= std::int64_t(bytes);
        if (m_drawn - m_used > kGiveBackPast) [[unlikely]]
            giveBackSpare();
    }
    // This thread's budget, or null.
    static WebPageMakingBudget* current();

private:
    friend class WebPageMakingBudgetTestAccess;
    static constexpr std::int64_t kGiveBackPast = 16 * 1024 * 1024;
    void giveBackSpare();
    void willAllocate(std::size_t size) override;
    void didAllocate(std::size_t bytes) noexcept override { allocated(bytes); }
    void didFree(std::size_t bytes) noexcept override { freed(bytes); }

    std::int64_t& m_used;
    const std::int64_t m_limit;
    const std::atomic<bool>* m_stop;
    std::int64_t* m_peakOut;
    std::int64_t m_peak;
    std::int64_t* m_spent;
    const std::int64_t m_timeLimit;
    const std::int64_t m_startedAt;  // the thread's clock
    std::int64_t m_untilClockRead;
    bool m_outOfTime { false };
    // Drawn from the process's making memory, and the least of that and
    // the limit: past it an allocation is checked.
    std::int64_t m_drawn;
    std::int64_t m_ceiling { 0 };
    bool* m_gaveWayOut { nullptr };
    ns::AllocationObserver* m_previous;
    bool m_held { false };
    bool m_gaveUp { false };
};

}  // namespace ui
