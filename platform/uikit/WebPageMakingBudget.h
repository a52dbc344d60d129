#pragma once
// What a page's making may allocate, measured where it allocates. Internal
// to WebPage.
//
// The bounds on a page's markup and style estimate what the layout engine
// will make of it; a shape nobody priced can still make it allocate
// gigabytes (a long value copied into every element it matches). While a
// budget is installed on a thread, the program's operator new (replaced in
// WebPageMakingBudget.cpp) counts the bytes that thread allocates, less
// those it frees, against it; past the budget, or once the page's stop flag
// is set, the next allocation throws WebPageStopped instead, and the making
// unwinds, freeing what it made. Without a budget installed an allocation
// costs one test of a thread-local pointer.
//
// A stop is held while the HTML parser's tree is alive (HeldStops): it is
// C, allocates with malloc (its input is bounded before it) and is freed by
// the layout engine only after the engine has built its elements from it,
// so a throw then would leak it. The allocations are counted meanwhile and
// the first one after the hold throws; what the parser itself allocates is
// charged before it starts, estimated from its bounded input (charge()).
//
// The most a making held (its peak, carried like its count) is what it left
// to the allocator once freed, whatever its unwinding freed.

#include <atomic>
#include <cstdint>

namespace ui {

class WebPageMakingBudget {
public:
    // Installs the budget on this thread until it goes (the one before it,
    // if any, comes back). `used` carries a page's count from one of its
    // scopes to the next, `peak` (if given) the most it reached; `stop` may
    // be null.
    WebPageMakingBudget(
        std::int64_t& used, std::int64_t limit, const std::atomic<bool>* stop, std::int64_t* peak = nullptr);
    ~WebPageMakingBudget();
    WebPageMakingBudget(const WebPageMakingBudget&) = delete;
    WebPageMakingBudget& operator=(const WebPageMakingBudget&) = delete;

    // Whether this scope threw (past its budget or stopped).
    bool gaveUp() const { return m_gaveUp; }

    // While one is alive, this thread's budget (if any) counts but does
    // not throw. allowStops() ends the hold early, from a callback once
    // what must not be unwound is gone.
    class HeldStops {
    public:
        HeldStops();
        ~HeldStops();
        HeldStops(const HeldStops&) = delete;
        HeldStops& operator=(const HeldStops&) = delete;
    };
    static void allowStops();

    // Counts `bytes` that are allocated where operator new does not see them
    // (the C parser's malloc), until released: past the budget with them,
    // or once stopped, throws WebPageStopped first, as an allocation would.
    void charge(std::int64_t bytes);
    void release(std::int64_t bytes) { m_used -= bytes; }

    // ---- For the replaced operator new and delete only.
    // Before an allocation of `size` bytes that may throw: throws
    // WebPageStopped past the budget or once stopped.
    void check(std::size_t size);
    void allocated(std::size_t bytes)
    {
        m_used += std::int64_t(bytes);
        m_peak = m_used > m_peak ? m_used : m_peak;
    }
    void freed(std::size_t bytes) { m_used -= std::int64_t(bytes); }
    // This thread's budget, or null.
    static WebPageMakingBudget* current();

private:
    std::int64_t& m_used;
    const std::int64_t m_limit;
    const std::atomic<bool>* m_stop;
    std::int64_t* m_peakOut;
    std::int64_t m_peak;
    WebPageMakingBudget* m_previous;
    bool m_held { false };
    bool m_gaveUp { false };
};

}  // namespace ui
