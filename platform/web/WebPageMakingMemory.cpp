#include "platform/web/WebPageMakingMemory.h"

#include "platform/foundation/RunLoop.h"
#include "platform/web/WebPage.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

namespace ui {

static_assert(WebPageMakingMemory::kBudget >= WebPage::kMakingBudget);

namespace {

// Drawn for this thread's next making by a wait for room.
constinit thread_local std::int64_t t_reserved = 0;

// How often a wait looks at its stop flag, which is set without a word here.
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
        // A making that waits for room comes first.
        if (!state.queue.empty() || state.held + bytes > state.budget)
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
            return state.held - state.freeing > state.budget;
        }))
        askForRoom();
}

void WebPageMakingMemory::giveBack(std::int64_t bytes)
{
    if (bytes <= 0)
        return;
    m_state.with([bytes](State& state) { state.held -= bytes; });
    m_freed.notify_all();
}

bool WebPageMakingMemory::waitForRoom(std::int64_t bytes, const std::atomic<bool>* stop)
{
    const auto [turn, looksBefore] = m_state.with([bytes](State& state) {
        state.queue.push_back({ state.nextTurn, bytes });
        return std::pair(state.nextTurn++, state.looks);
    });
    auto stopped = [stop] { return stop && stop->load(); };
    // Room, or all that is held is pages that stay, as looked at since it
    // began to wait: nothing more will come back.
    auto ready = [&](const State& state) {
        return stopped()
            || (state.queue.front().turn == turn
                && (state.fits(bytes) || (state.looks > looksBefore && state.held <= state.kept)));
    };
    std::optional<bool> room;
    while (!room) {
        // Pages off screen let go for it, and the holders looked at again
        // while it waits: what stays changes as views are shown and hidden.
        askForRoom();
        room = m_state.waitUntilThen(m_freed, std::chrono::steady_clock::now() + kStopLookedAtEvery, ready,
            [&](State& state) -> std::optional<bool> {
                if (!ready(state))
                    return std::nullopt;
                state.queue.erase(std::find_if(
                    state.queue.begin(), state.queue.end(), [turn](const Waiting& w) { return w.turn == turn; }));
                if (stopped())
                    return false;
                state.held += bytes;
                t_reserved += bytes;
                return true;
            });
    }
    // The next in turn may fit too.
    m_freed.notify_all();
    return *room;
}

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
        return (state.queue.empty() ? 0 : state.queue.front().bytes) + state.held - state.freeing - state.budget;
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
        if (!holder->mayLetGo())
            kept += bytes;
        else if (mayGo)
            mayGo(*holder, bytes);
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
    return m_state.with([](const State& state) { return state.budget; });
}

std::int64_t WebPageMakingMemory::roomBesideKeptPages() const
{
    return m_state.with([](const State& state) { return std::max<std::int64_t>(0, state.budget - state.kept); });
}

}  // namespace ui
