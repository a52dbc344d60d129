#pragma once
// What the tests read and set of the pages' makings' memory and the program
// does not; only tests include it.

#include "platform/web/WebPageMakingMemory.h"

#include <cstddef>
#include <cstdint>

namespace ui {

class WebPageMakingMemoryTestAccess {
public:
    // What the makings hold now, and how many wait for room.
    static std::int64_t held(const WebPageMakingMemory& memory)
    {
        return memory.m_state.with([](const WebPageMakingMemory::State& state) { return state.held; });
    }
    static std::size_t waiting(const WebPageMakingMemory& memory)
    {
        return memory.m_state.with([](const WebPageMakingMemory::State& state) { return state.queue.size(); });
    }
    // How many times the holders were looked at so far.
    static std::uint64_t looks(const WebPageMakingMemory& memory)
    {
        return memory.m_state.with([](const WebPageMakingMemory::State& state) { return state.looks; });
    }
    // Another budget (0: WebPageMakingMemory::kBudget).
    static void setBudget(WebPageMakingMemory& memory, std::int64_t bytes)
    {
        memory.m_state.with([bytes](WebPageMakingMemory::State& state) {
            state.budget = bytes > 0 ? bytes : WebPageMakingMemory::kBudget;
        });
        memory.m_freed.notify_all();
    }
};

}  // namespace ui
