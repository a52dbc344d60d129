#pragma once
// What all the pages' makings hold at once, against one budget for the
// process. Internal to WebPage.
//
// Each making is held to its own budget (WebPageMakingBudget), up to 224 MB;
// several at once held more than the process may grow by (a 2 MB article
// beside three 255 KB pages peaked at 359 to 435 MB). Each making's budget
// draws what it counts from here in chunks, as it allocates, and gives it
// back as it frees and when it ends. A page's making (its parse and style)
// that cannot draw gives way: it is stopped as at its own budget, frees what
// it made, waits until the others hold little enough for what it held at
// its most (twice that each time it gives way again, up to the whole
// budget), which it is then given at once and keeps until it ends, and
// starts again. So the makings wait for each other, each gives way a few
// times at most, and a page is never refused for what other pages' makings
// hold; one that needs more than the budget is given up for its size.
// Layouts on the making thread, and what is allocated while stops are
// held, draw past the budget rather than stop.

#include "platform/foundation/Guarded.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>

namespace ui {

class WebPageMakingMemory {
public:
    // One page's largest making budget: a making alone is never held to
    // less than its own.
    static constexpr std::int64_t kBudget = 224 * 1024 * 1024;
    static constexpr std::int64_t kChunk = 4 * 1024 * 1024;

    static WebPageMakingMemory& shared();

    // Draws `bytes` for a making; false, drawing nothing, when the makings
    // would then hold more than the budget.
    bool draw(std::int64_t bytes);
    // Draws `bytes` whatever the makings hold.
    void drawAnyway(std::int64_t bytes);
    void giveBack(std::int64_t bytes);

    // Waits, in the order the makings asked, until the makings hold at most
    // the budget less `bytes` (or nothing), then draws `bytes` for this
    // thread's next making, which takes it (takeReservation). False, drawing
    // nothing, once `stop` (if any) is set.
    bool waitForRoom(std::int64_t bytes, const std::atomic<bool>* stop);
    std::int64_t takeReservation();

    // What all makings may hold: the most one making is given.
    std::int64_t budget() const;

private:
    friend class WebPageMakingMemoryTestAccess;
    struct State {
        std::int64_t held { 0 };
        std::int64_t budget { kBudget };
        std::deque<std::uint64_t> queue;  // the waiting makings' turns
        std::uint64_t nextTurn { 0 };

        bool fits(std::int64_t bytes) const { return held == 0 || held + bytes <= budget; }
    };
    WebPageMakingMemory() = default;

    ns::Guarded<State> m_state;
    // Told when the makings hold less, or a wait's turn has passed.
    std::condition_variable m_freed;
};

}  // namespace ui
