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
// A making is held to its work the same way, counted in steps that are
// the same on any machine, however busy: each allocation of the layout
// engine's or the parser's (where the engine's loops spend their time: a
// step is about half a microsecond of a quiet machine's processor), each
// call of the engine into our code (its own allocations not counted: the
// thread's font caches make them differ from page to page), and what our
// bounds price before a layout (the floats, and the inline elements nested
// around words), which allocates next to nothing. Past its limit the next
// allocation where it may stop throws, so a page is made or given up at the
// same count on a quiet machine and on a loaded one. The count is looked at
// every kCheckEvery steps; there, too, the thread's processor time is read
// against a limit far above any page's, a last resort against a hang.

#include "platform/foundation/AllocationObserver.h"

#include "platform/web/WebPageStopped.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace ui {

class WebPageMakingBudget final : public ns::AllocationObserver {
public:
    // A making's work, carried from one of its scopes to the next: the
    // steps counted and their limit, and the processor time its scopes
    // took on their threads, in nanoseconds, and its limit (0: none).
    struct Work {
        std::int64_t steps { 0 };
        std::int64_t limit { 0 };
        std::int64_t spent { 0 };
        std::int64_t timeLimit { 0 };
    };
    // Installs the budget on this thread until it goes (the one before it,
    // if any, comes back). `used` carries a page's count from one of its
    // scopes to the next, `peak` (if given) the most it reached, `work`
    // (if given) its work; `stop` may be null. A making is never held to
    // more than the process's making memory leaves beside the pages that
    // stay (WebPageMakingMemory.h), as it is each time it passes what it
    // drew: a page that needs more is given up for its size. `held` (if
    // given) is what the page keeps drawn from the making memory between
    // its scopes: taken over at the start, and set at the end to what the
    // page then holds, so that what it holds is never free for another
    // making between two scopes.
    WebPageMakingBudget(std::int64_t& used, std::int64_t limit, const std::atomic<bool>* stop,
        std::int64_t* peak = nullptr, Work* work = nullptr, std::int64_t* held = nullptr);
    ~WebPageMakingBudget();
    WebPageMakingBudget(const WebPageMakingBudget&) = delete;
    WebPageMakingBudget& operator=(const WebPageMakingBudget&) = delete;

    // A page's making that cannot draw from the process's making memory
    // (WebPageMakingMemory.h) is stopped, `gaveWay` then set, where it may
    // stop; by default it draws past it. `forPagesThatStay`: held to its
    // own limit alone, it gives way where the pages that stay leave it no
    // room, rather than be given up. `alsoHeld`: what its page holds once
    // made beside what it counts, in the room the pages that stay leave.
    void givesWayToOtherMakings(bool* gaveWay, bool forPagesThatStay = false, std::int64_t alsoHeld = 0);

    static constexpr std::int64_t kCheckEvery = 1024;
    // Steps that this thread's making does where no allocation counts them
    // (what a bound priced), counted before they are done: past the limit
    // with them it throws at once. Nothing without a budget.
    static void countSteps(std::int64_t steps);

    // While one is alive, this thread's budget (if any) counts bytes but
    // does not throw; the hold counts as one step of work.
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
        if (m_used < m_giveBackBelow) [[unlikely]]
            giveBackSpare();
    }
    // This thread's budget, or null.
    static WebPageMakingBudget* current();

private:
    friend class WebPageMakingBudgetTestAccess;
    static constexpr std::int64_t kGiveBackPast = 16 * 1024 * 1024;
    void giveBackSpare();
    // Past its ceiling an allocation is checked: what it drew, within its
    // limit (every allocation while a test stops one).
    void setCeiling();
    // Its limit from what the pages that stay leave now.
    void lookAtRoom();
    // Where this making's memory is given back: below what it drew less
    // kGiveBackPast, never while it holds no more than its floor.
    void setGiveBackLine();
    // Adds the steps since the last look to its work; past its limits it
    // is given up.
    void countWork();
    void willAllocate(std::size_t size) override;
    void didAllocate(std::size_t bytes) noexcept override { allocated(bytes); }
    void didFree(std::size_t bytes) noexcept override { freed(bytes); }

    std::int64_t& m_used;
    // Its own limit, and that held to what the pages that stay leave, as
    // last looked at.
    const std::int64_t m_ownLimit;
    std::int64_t m_limit;
    const std::atomic<bool>* m_stop;
    std::int64_t* m_peakOut;
    std::int64_t m_peak;
    Work* m_work;
    const std::int64_t m_startedAt;  // the thread's clock
    // Steps until its work is looked at: an allocation takes one.
    std::int64_t m_untilCheck { kCheckEvery };
    // Why it was given up, and the count then: set once past a limit.
    std::optional<WebPageStopped> m_past;
    // Drawn from the process's making memory, and the least of that and
    // the limit: past it an allocation is checked. A making that waited for
    // room keeps what it was given as its floor until it ends.
    std::int64_t m_drawn;
    std::int64_t m_floor;
    std::int64_t m_giveBackBelow { 0 };
    std::int64_t m_ceiling { 0 };
    WebPageMakingBudget* m_previousBudget;
    bool* m_gaveWayOut { nullptr };
    bool m_forPagesThatStay { false };
    std::int64_t m_alsoHeld { 0 };
    std::int64_t* m_heldOut;
    ns::AllocationObserver* m_previous;
    bool m_gaveUp { false };
};

}  // namespace ui
