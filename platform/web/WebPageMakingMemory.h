#pragma once
// What all the pages' makings and the made pages hold at once, against one
// budget for the process. Internal to WebPage and WebView.
//
// Each making is held to its own budget (WebPageMakingBudget), up to 212 MB;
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
// A wait holds no thread: it is a turn in a queue (whenRoom), ended by a
// thread of its own that looks whenever memory comes back, and tells the
// making, which then asks for a making thread again. Were the waits to hold
// the making threads, the pages let go for them could not be freed behind
// them, and nothing would end.
//
// A made page keeps drawing what its making held at its end, and its tile,
// until it is freed (four views each showing a 1 MB article held 515 MB
// beside the makings' budget). The views that hold pages are its holders:
// when a making waits for room, those whose pages may go (not on screen,
// a page being made again with them) let them go, the least lately used
// first, on the main run loop, and make them again when they are shown.
// Pages that stay (on screen) are never let go: a making may hold what
// they leave of the budget, looked at again each time it passes what it
// drew, and one that waits is given its room once nothing else is held. A
// making that waits for the pages that stay (a page let go, made again
// when shown) is never given up for them: it waits, out of the others'
// turn, until its room is free.

#include "platform/foundation/Guarded.h"
#include "platform/foundation/InFlight.h"

#include <algorithm>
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
    // less than its own, the views' markup aside.
    static constexpr std::int64_t kBudget = 212 * 1024 * 1024;
    static constexpr std::int64_t kChunk = 4 * 1024 * 1024;

    static WebPageMakingMemory& shared();

    // Draws `bytes` for a making; false, drawing nothing, when the makings
    // would then hold more than the budget.
    bool draw(std::int64_t bytes);
    // Draws `bytes` whatever the makings hold.
    void drawAnyway(std::int64_t bytes);
    void giveBack(std::int64_t bytes);

    // The views' markup, kept to make their pages again: taken from the
    // budget before the makings and the pages share it, as it never goes
    // for room.
    void holdMarkup(std::int64_t bytes);
    void letGoOfMarkup(std::int64_t bytes);

    // Told once a wait ends: with the room drawn for the making, or
    // without (false, nothing drawn) once its stop flag was set.
    using Ready = std::function<void(bool room)>;
    // Asks, in the order the makings asked, until the makings hold at most
    // the budget less `bytes` (or nothing beside the pages that stay, or,
    // `forPagesThatStay`, until `bytes` fits beside all that is held), for
    // `bytes` drawn for the making; `ready` is told on a thread of the
    // memory's own. A wait for the pages that stay holds no one's turn.
    void whenRoom(std::int64_t bytes, const std::atomic<bool>* stop, Ready ready, bool forPagesThatStay = false);
    // Waits for room on this thread (whenRoom) and draws it for this
    // thread's next making, which takes it (takeReservation). False,
    // drawing nothing, once `stop` (if any) is set.
    bool waitForRoom(std::int64_t bytes, const std::atomic<bool>* stop);
    // Room a wait drew, handed to this thread's next making.
    void reserveHere(std::int64_t bytes);
    std::int64_t takeReservation();

    // What all makings may hold, the views' markup aside: the most one
    // making is given.
    std::int64_t budget() const;
    // What the budget leaves beside the pages that stay, as last looked at.
    std::int64_t roomBesideKeptPages() const;

    // A view that holds made pages. Its calls come on the main run loop.
    class Holder {
    public:
        // Whether its pages may be let go now (not on screen), and whether
        // they stay, their room kept aside (on screen): one loading, or laid
        // out again away, off screen neither goes nor stays.
        virtual bool mayLetGo() const = 0;
        virtual bool stays() const = 0;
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
        std::int64_t bytes;
        const std::atomic<bool>* stop;
        std::uint64_t looksBefore;  // the holders' looks when it began
        bool forPagesThatStay;
        Ready ready;
        ns::InFlight inFlight;  // until it is told
    };
    struct State {
        std::int64_t held { 0 };
        std::int64_t budget { kBudget };
        std::int64_t markup { 0 };  // the views' (holdMarkup)
        std::deque<Waiting> queue;  // the waiting makings, in turn
        bool watching { false };  // the thread that ends waits runs
        // Held by pages that stay, and by pages let go not yet freed.
        std::int64_t kept { 0 };
        std::int64_t freeing { 0 };
        // Times the holders were looked at (makeRoom), and whether a look is
        // asked for and not yet done.
        std::uint64_t looks { 0 };
        bool lookAsked { false };

        // What the makings and the pages may hold.
        std::int64_t room() const { return budget - markup; }
        bool fits(std::int64_t bytes) const { return held == 0 || held + bytes <= room(); }
        // A making waits in turn: a wait for the pages that stay does not.
        bool turnTaken() const
        {
            return std::any_of(queue.begin(), queue.end(), [](const Waiting& w) { return !w.forPagesThatStay; });
        }
    };
    WebPageMakingMemory() = default;
    // Posts makeRoom to the main run loop, unless it is already asked.
    void askForRoom();
    // Whether a wait ends now: its stop flag set, or its room there;
    // `turnHeld` carries, along the queue, whether an earlier making holds
    // the turn.
    static bool ends(const State& state, const Waiting& waiting, bool& turnHeld);
    // Ends the waits that end, drawing their room; they are told by the
    // caller, without the lock.
    struct Ended {
        Ready ready;
        bool room;
        ns::InFlight inFlight;
    };
    static std::vector<Ended> endWaits(State& state);
    // The thread that ends waits: woken when memory comes back or the
    // holders were looked at, and every kStopLookedAtEvery while any waits
    // (stop flags are set without a word here), when it has the holders
    // looked at again: what stays changes as views are shown and hidden.
    void watch();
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
