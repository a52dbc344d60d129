/*
 * Starts one detached thread with its own run loop on first use, and picks between that loop and
 * the main one for timers.
 */
#include "platform/dispatch/Reactor.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

#include <pthread.h>

#include <future>
#include <memory>
#include <thread>

namespace gcd {

ns::RunLoop& Reactor::loop()
{
    static ns::RunLoop* loop = [] {
        auto started = std::make_shared<std::promise<ns::RunLoop*>>();
        std::future<ns::RunLoop*> ready = started->get_future();
        std::thread([started] {
            pthread_setname_np(pthread_self(), "gcd.reactor");
            ns::RunLoop& own = ns::RunLoop::current();
            started->set_value(&own);
            own.run();
        }).detach();
        // Blocks until the new thread has published its loop; other first callers wait on the
        // static's initialisation.
        return ready.get();
    }();
    return *loop;
}

ns::RunLoop& Reactor::timerLoop()
{
    return ns::Clock::current().isVirtual() ? ns::RunLoop::main() : loop();
}

}  // namespace gcd
