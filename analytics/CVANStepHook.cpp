#include "analytics/CVANStepHook.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> g_installed { false };

std::mutex& hookMutex()
{
    static std::mutex mutex;
    return mutex;
}

CVANStepHook::Hook& storedHook()
{
    static CVANStepHook::Hook hook;
    return hook;
}

}  // namespace

void CVANStepHook::set(Hook hook)
{
    std::lock_guard lock(hookMutex());
    g_installed = static_cast<bool>(hook);
    storedHook() = std::move(hook);
}

void CVANStepHook::reached(const char* step)
{
    if (!g_installed.load(std::memory_order_acquire))
        return;
    Hook hook;
    {
        std::lock_guard lock(hookMutex());
        hook = storedHook();
    }
    if (hook)
        hook(step);
}
