#pragma once
// What the tests read and set of the pool of making threads and the program
// does not; only tests include it.

#include "platform/web/WebPageMakingPool.h"

#include <cstddef>
#include <utility>

namespace ui {

class WebPageMakingPoolTestAccess {
public:
    // Told each time a piece of work's standing changes, from when it is
    // asked for until it is handed to a thread. Called with the pool's lock
    // held: it must not call the pool. nullptr removes it.
    static void setObserver(WebPageMakingPool& pool, WebPageMakingPool::Observer observer)
    {
        pool.m_state.with([&observer](WebPageMakingPool::State& state) { state.observer = std::move(observer); });
    }
    // Threads started so far; they stay.
    static std::size_t threadsStarted(const WebPageMakingPool& pool)
    {
        return pool.m_state.with([](const WebPageMakingPool::State& state) { return state.workers.size(); });
    }
    // Work handed to the threads and not yet ended.
    static std::size_t running(const WebPageMakingPool& pool);
    // How often work waited behind its owner's making given up: asked for
    // while one was under way, or there when the one under way was given up.
    static std::size_t askedBehindGivenUp(const WebPageMakingPool& pool)
    {
        return pool.m_state.with([](const WebPageMakingPool::State& state) { return state.askedBehindGivenUp; });
    }
};

}  // namespace ui
