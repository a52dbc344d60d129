/*
 * Answers from a per-thread pointer to the innermost live Scope; scopes stack through m_outer and
 * must end in reverse order. A Scope keeps references, so both vectors must outlive it.
 */
#include "platform/foundation/WaitReadiness.h"

#include <algorithm>
#include <utility>

namespace ns {
namespace {

thread_local const WaitReadiness::Scope* t_wait = nullptr;

bool contains(const std::vector<int>& fds, int fd) { return std::find(fds.begin(), fds.end(), fd) != fds.end(); }

}  // namespace

std::optional<bool> WaitReadiness::readable(int fd)
{
    if (!t_wait)
        return std::nullopt;
    // An fd in both lists counts as readable.
    if (contains(t_wait->m_readable, fd))
        return true;
    if (contains(t_wait->m_watched, fd))
        return false;
    return std::nullopt;
}

WaitReadiness::Scope::Scope(const std::vector<int>& readable, const std::vector<int>& watchedForReading)
    : m_outer(std::exchange(t_wait, this))
    , m_readable(readable)
    , m_watched(watchedForReading)
{
}

WaitReadiness::Scope::~Scope() { t_wait = m_outer; }

}  // namespace ns
