#include "platform/web/WebPageMakingMemory.h"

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
    m_state.with([bytes](State& state) { state.held += bytes; });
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
    const std::uint64_t turn = m_state.with([](State& state) {
        state.queue.push_back(state.nextTurn);
        return state.nextTurn++;
    });
    auto stopped = [stop] { return stop && stop->load(); };
    auto ready = [&](const State& state) { return stopped() || (state.queue.front() == turn && state.fits(bytes)); };
    std::optional<bool> room;
    while (!room) {
        room = m_state.waitUntilThen(m_freed, std::chrono::steady_clock::now() + kStopLookedAtEvery, ready,
            [&](State& state) -> std::optional<bool> {
                if (!ready(state))
                    return std::nullopt;
                state.queue.erase(std::find(state.queue.begin(), state.queue.end(), turn));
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

std::int64_t WebPageMakingMemory::takeReservation() { return std::exchange(t_reserved, 0); }

std::int64_t WebPageMakingMemory::budget() const
{
    return m_state.with([](const State& state) { return state.budget; });
}

}  // namespace ui
