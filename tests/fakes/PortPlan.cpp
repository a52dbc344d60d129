/*
 * Keeps one process-wide queue of ports to hand out and a list of ports reported as taken, both
 * behind one mutex.
 */
#include "tests/fakes/PortPlan.h"

#include <deque>
#include <mutex>

namespace fakes {

namespace {

struct Plan {
    std::mutex mutex;
    std::deque<int> preferred;
    std::vector<int> taken;
};

Plan& plan()
{
    // Built on first use, which C++ makes thread-safe.
    static Plan shared;
    return shared;
}

}  // namespace

void PortPlan::prefer(std::vector<int> ports)
{
    // Replaces whatever was left in the queue.
    std::lock_guard lock(plan().mutex);
    plan().preferred.assign(ports.begin(), ports.end());
}

int PortPlan::next()
{
    std::lock_guard lock(plan().mutex);
    // After prefer({8001, 8002}), calls give 8001, 8002, then 0.
    if (plan().preferred.empty())
        return 0;
    int port = plan().preferred.front();
    plan().preferred.pop_front();
    return port;
}

void PortPlan::taken(int port)
{
    std::lock_guard lock(plan().mutex);
    plan().taken.push_back(port);
}

std::vector<int> PortPlan::takenPorts()
{
    std::lock_guard lock(plan().mutex);
    return plan().taken;
}

}  // namespace fakes
