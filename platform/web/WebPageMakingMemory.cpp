#include "platform/web/WebPageMakingMemory.h"

#include "platform/foundation/RunLoop.h"
#include "platform/web/WebPage.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <utility>

namespace ui {

static_assert(WebPageMakingMemory::kBudget >= WebPage::kMakingBudget);

namespace {

// Drawn for this thread's next making by a wait for room.
constinit thread_local std::int64_t t_reserved = 0;

// How often the waits' stop flags are looked at, which are set without a
// word here, and the holders looked at again while any waits.
constexpr std::chrono::milliseconds kStopLookedAtEvery { 50 };

}  // namespace

WebPageMakingMemory& WebPageMakingMemory::shared()
{
    static WebPageMakingMemory* memory = new WebPageMakingMemory;
    return *memory;
}

bool WebPageMakingMemory::draw(std::int64_t bytes)
{
    return m_state.with([bytes](State& state) {
        // A making that waits for room in turn comes first.
        if (state.turnTaken() || state.held + bytes > state.room())
            return false;
        state.held += bytes;
        return true;
    });
}

void WebPageMakingMemory::drawAnyway(std::int64_t bytes)
{
    // Past the budget (a layout, a page made): pages that may go make room.
    if (m_state.with([bytes](State& state) {
            state.held += bytes;
            return state.held - state.freeing > state.room();
        }))
        askForRoom();
}

void WebPageMakingMemory::holdMarkup(std::int64_t bytes)
{
    // Pages that may go make room, as for a page made past the budget.
    if (m_state.with([bytes](State& state) {
            state.markup += bytes;
            return state.held - state.freeing > state.room();
        }))
        askForRoom();
}

void WebPageMakingMemory::letGoOfMarkup(std::int64_t bytes)
{
    m_state.with([bytes](State& state) { state.markup -= bytes; });
    m_freed.notify_all();
}

void WebPageMakingMemory::giveBack(std::int64_t bytes)
{
    // Called where memory is freed, under a making's budget: it neither
    // allocates nor calls out; the waits' thread ends the waits.
    if (bytes <= 0)
        return;
    m_state.with([bytes](State& state) { state.held -= bytes; });
    m_freed.notify_all();
}

void WebPageMakingMemory::whenRoom(
    std::int64_t bytes, const std::atomic<bool>* stop, Ready ready, bool forPagesThatStay)
{
    const bool startWatching = m_state.with([&](State& state) {
        state.queue.push_back({ bytes, stop, state.looks, forPagesThatStay, std::move(ready), {} });
        return !std::exchange(state.watching, true);
    });
    if (startWatching)
        std::thread([this] { watch(); }).detach();
    m_freed.notify_all();
    // Pages off screen let go for it.
    askForRoom();
}

bool WebPageMakingMemory::ends(const State& state, const Waiting& waiting, bool& turnHeld)
{
    if (waiting.stop && waiting.stop->load())
        return true;
    if (waiting.forPagesThatStay) {
        // Only where it fits beside all that is held, pages that stay among
        // it, and never before a making whose turn it is.
        return !turnHeld && state.fits(waiting.bytes);
    }
    if (turnHeld)
        return false;
    // Room, or all that is held is pages that stay, as looked at since it
    // began to wait: nothing more will come back.
    const bool room = state.fits(waiting.bytes) || (state.looks > waiting.looksBefore && state.held <= state.kept);
    turnHeld = !room;
    return room;
}

std::vector<WebPageMakingMemory::Ended> WebPageMakingMemory::endWaits(State& state)
{
    std::vector<Ended> ended;
    bool turnHeld = false;
    for (auto waiting = state.queue.begin(); waiting != state.queue.end();) {
        if (!ends(state, *waiting, turnHeld)) {
            ++waiting;
            continue;
        }
        const bool room = !(waiting->stop && waiting->stop->load());
        if (room)
            state.held += waiting->bytes;
        ended.push_back({ std::move(waiting->ready), room, std::move(waiting->inFlight) });
        waiting = state.queue.erase(waiting);
    }
    return ended;
}

void WebPageMakingMemory::watch()
{
    pthread_setname_np(pthread_self(), "web page room");
    auto anyEnds = [](const State& state) {
        bool turnHeld = false;
        return std::any_of(state.queue.begin(), state.queue.end(),
            [&](const Waiting& waiting) { return ends(state, waiting, turnHeld); });
    };
    for (;;) {
        // Asleep while nothing waits: whenRoom tells it of each new wait.
        m_state.waitThen(m_freed, [](const State& state) { return !state.queue.empty(); }, [](State&) {});
        auto ended = m_state.waitUntilThen(m_freed, std::chrono::steady_clock::now() + kStopLookedAtEvery, anyEnds,
            [](State& state) { return endWaits(state); });
        for (Ended& wait : ended) {
            wait.ready(wait.room);
            wait.inFlight.end();
        }
        if (m_state.with([](const State& state) { return !state.queue.empty(); }))
            askForRoom();
    }
}

bool WebPageMakingMemory::waitForRoom(std::int64_t bytes, const std::atomic<bool>* stop)
{
    std::promise<bool> told;
    auto room = told.get_future();
    whenRoom(bytes, stop, [&told](bool given) { told.set_value(given); });
    if (!room.get())
        return false;
    reserveHere(bytes);
    return true;
}

void WebPageMakingMemory::reserveHere(std::int64_t bytes) { t_reserved += bytes; }

void WebPageMakingMemory::askForRoom()
{
    if (m_state.with([](State& state) { return std::exchange(state.lookAsked, true); }))
        return;
    ns::RunLoop::main().post([this] { makeRoom(); });
}

void WebPageMakingMemory::makeRoom()
{
    // What is held past the budget, with what the first making waiting
    // needs, once the pages being freed are.
    std::int64_t needed = m_state.with([](State& state) -> std::int64_t {
        state.lookAsked = false;
        return (state.queue.empty() ? 0 : state.queue.front().bytes) + state.held - state.freeing - state.room();
    });
    std::vector<Holder*> letGo;
    lookAtHolders([&](Holder& holder, std::int64_t bytes) {
        if (needed > 0 && bytes > 0) {
            letGo.push_back(&holder);
            needed -= bytes;
        }
    });
    for (Holder* holder : letGo)
        holder->letGoForRoom();
}

void WebPageMakingMemory::lookAtHolders(const std::function<void(Holder&, std::int64_t bytes)>& mayGo)
{
    std::int64_t kept = 0;
    for (Holder* holder : m_holders) {
        const std::int64_t bytes = holder->heldBytes();
        if (holder->mayLetGo()) {
            if (mayGo)
                mayGo(*holder, bytes);
        } else if (holder->stays()) {
            kept += bytes;
        }
    }
    m_state.with([kept](State& state) {
        state.kept = kept;
        ++state.looks;
    });
    m_freed.notify_all();
}

void WebPageMakingMemory::used(Holder& holder)
{
    if (!m_holders.empty() && m_holders.back() == &holder)
        return;
    forget(holder);
    m_holders.push_back(&holder);
}

void WebPageMakingMemory::forget(const Holder& holder)
{
    // What it kept aside is free for the makings at once.
    if (std::erase(m_holders, &holder) > 0)
        lookAtHolders(nullptr);
}

void WebPageMakingMemory::freeing(std::int64_t bytes)
{
    m_state.with([bytes](State& state) { state.freeing += bytes; });
}

void WebPageMakingMemory::freed(std::int64_t bytes, bool wasFreeing)
{
    if (wasFreeing)
        m_state.with([bytes](State& state) { state.freeing -= bytes; });
    giveBack(bytes);
}

std::int64_t WebPageMakingMemory::takeReservation() { return std::exchange(t_reserved, 0); }

std::int64_t WebPageMakingMemory::budget() const
{
    return m_state.with([](const State& state) { return state.room(); });
}

std::int64_t WebPageMakingMemory::roomBesideKeptPages() const
{
    return m_state.with([](const State& state) { return std::max<std::int64_t>(0, state.room() - state.kept); });
}

}  // namespace ui
