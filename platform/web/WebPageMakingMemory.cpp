#include "platform/web/WebPageMakingMemory.h"

#include "platform/web/WebPage.h"

#include <algorithm>
#include <chrono>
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
    const std::lock_guard lock(m_mutex);
    // A making that waits for room comes first.
    if (!m_queue.empty() || m_held + bytes > m_budget)
        return false;
    m_held += bytes;
    return true;
}

void WebPageMakingMemory::drawAnyway(std::int64_t bytes)
{
    const std::lock_guard lock(m_mutex);
    m_held += bytes;
}

void WebPageMakingMemory::giveBack(std::int64_t bytes)
{
    if (bytes <= 0)
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_held -= bytes;
    }
    m_freed.notify_all();
}

bool WebPageMakingMemory::waitForRoom(std::int64_t bytes, const std::atomic<bool>* stop)
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t turn = m_nextTurn++;
    m_queue.push_back(turn);
    auto stopped = [stop] { return stop && stop->load(); };
    while (!stopped() && !(m_queue.front() == turn && fits(bytes)))
        m_freed.wait_for(lock, kStopLookedAtEvery);
    m_queue.erase(std::find(m_queue.begin(), m_queue.end(), turn));
    const bool room = !stopped();
    if (room) {
        m_held += bytes;
        t_reserved += bytes;
    }
    lock.unlock();
    // The next in turn may fit too.
    m_freed.notify_all();
    return room;
}

std::int64_t WebPageMakingMemory::takeReservation() { return std::exchange(t_reserved, 0); }

std::int64_t WebPageMakingMemory::held() const
{
    const std::lock_guard lock(m_mutex);
    return m_held;
}

std::size_t WebPageMakingMemory::waiting() const
{
    const std::lock_guard lock(m_mutex);
    return m_queue.size();
}

void WebPageMakingMemory::setBudget(std::int64_t bytes)
{
    {
        const std::lock_guard lock(m_mutex);
        m_budget = bytes > 0 ? bytes : kBudget;
    }
    m_freed.notify_all();
}

}  // namespace ui
