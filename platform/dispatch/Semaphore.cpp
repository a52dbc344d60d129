#include "platform/dispatch/Semaphore.h"

#include <algorithm>
#include <chrono>

namespace gcd {
namespace {

// Longer waits are waits for ever (and would overflow the clock's range).
constexpr double kLongestWait = 1e9;

}  // namespace

Semaphore::Semaphore(long value)
    : m_value(std::max(0L, value))
{
}

void Semaphore::signal()
{
    std::lock_guard lock(m_mutex);
    ++m_value;
    m_available.notify_one();
}

bool Semaphore::wait(double timeout)
{
    std::unique_lock lock(m_mutex);
    auto available = [this] { return m_value > 0; };
    if (!(timeout >= 0 && timeout <= kLongestWait))
        m_available.wait(lock, available);
    else if (!m_available.wait_for(lock, std::chrono::duration<double>(timeout), available))
        return false;
    --m_value;
    return true;
}

}  // namespace gcd
