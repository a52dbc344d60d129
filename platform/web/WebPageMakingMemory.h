#pragma once
// What all the pages' makings and the made pages hold at once, against one
// budget for the process. Internal to WebPage and WebView.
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
//
// A made page keeps drawing what its making held at its end, and its tile,
// until it is freed (four views each showing a 1 MB article held 515 MB
// beside the makings' budget). The views that hold pages are its holders:
// when a making waits for room, those whose pages may go (not on screen)
// let them go, the least lately used first, on the main run loop, and make
// them again when they are shown. Pages that stay (on screen) are never let
// go: a making may hold what they leave of the budget, and one that waits
// is given its room once nothing else is held.

#include "platform/foundation/Guarded.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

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
    // What the budget leaves beside the pages that stay, as last looked at.
    std::int64_t roomBesideKeptPages() const;

    // A view that holds made pages. Its calls come on the main run loop.
    class Holder {
    public:
        // Whether its pages may be let go now (not on screen).
        virtual bool mayLetGo() const = 0;
        // What its pages draw from here.
        virtual std::int64_t heldBytes() const = 0;
        // Lets its pages go (WebPage::markFreeing); it is no holder then.
        virtual void letGoForRoom() = 0;

    protected:
        ~Holder() = default;
    };
    // Main run loop only: a holder that was used, now the last to be let go;
    // and one that holds no page any more.
    void used(Holder& holder);
    void forget(const Holder& holder);
    // Main run loop: looks at what the pages that stay hold (a making is
    // held to what they leave), and lets go of the pages that may go, the
    // least lately used first, until the first making waiting has room and
    // nothing is held past the budget. Asked by a waiting making, by what
    // drew past the budget, and before a making starts.
    void makeRoom();

    // A page being freed is no longer one to let go; what it draws comes
    // back when it is.
    void freeing(std::int64_t bytes);
    void freed(std::int64_t bytes, bool wasFreeing);

private:
    friend class WebPageMakingMemoryTestAccess;
    struct Waiting {
        std::uint64_t turn;
        std::int64_t bytes;
    };
    struct State {
        std::int64_t held { 0 };
        std::int64_t budget { kBudget };
        std::deque<Waiting> queue;  // the waiting makings, in turn
        std::uint64_t nextTurn { 0 };
        // Held by pages that stay, and by pages let go not yet freed.
        std::int64_t kept { 0 };
        std::int64_t freeing { 0 };
        // Times the holders were looked at (makeRoom), and whether a look is
        // asked for and not yet done.
        std::uint64_t looks { 0 };
        bool lookAsked { false };

        bool fits(std::int64_t bytes) const { return held == 0 || held + bytes <= budget; }
    };
    WebPageMakingMemory() = default;
    // Posts makeRoom to the main run loop, unless it is already asked.
    void askForRoom();
    // Notes what the holders whose pages stay hold; tells `mayGo` of each
    // other holder, the least lately used first, with what it holds.
    void lookAtHolders(const std::function<void(Holder&, std::int64_t bytes)>& mayGo);

    ns::Guarded<State> m_state;
    // Told when the makings hold less, or a wait's turn has passed.
    std::condition_variable m_freed;
    // The holders, the least lately used first: main run loop only.
    std::vector<Holder*> m_holders;
};

}  // namespace ui
