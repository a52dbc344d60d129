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
// the first one after the hold throws.

#include <atomic>
#include <cstdint>

namespace ui {

class WebPageMakingBudget {
public:
    // Installs the budget on this thread until it goes (the one before it,
    // if any, comes back). `used` carries a page's count from one of its
    // scopes to the next; `stop` may be null.
    WebPageMakingBudget(std::int64_t& used, std::int64_t limit, const std::atomic<bool>* stop);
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

    // ---- For the replaced operator new and delete only.
    // Before an allocation of `size` bytes that may throw: throws
    // WebPageStopped past the budget or once stopped.
    void check(std::size_t size);
    void allocated(std::size_t bytes) { m_used += std::int64_t(bytes); }
    void freed(std::size_t bytes) { m_used -= std::int64_t(bytes); }
    // This thread's budget, or null.
    static WebPageMakingBudget* current();

private:
    std::int64_t& m_used;
    const std::int64_t m_limit;
    const std::atomic<bool>* m_stop;
    WebPageMakingBudget* m_previous;
    bool m_held { false };
    bool m_gaveUp { false };
};

}  // namespace ui
