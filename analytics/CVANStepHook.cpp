/*
 * Keeps one process-wide hook, with an atomic flag beside it that lets reached() return early when
 * none is set.
 */
#include "analytics/CVANStepHook.h"

#include "platform/foundation/Guarded.h"

#include <atomic>

namespace {

std::atomic<bool> g_installed { false };

ns::Guarded<CVANStepHook::Hook>& storedHook()
{
    static ns::Guarded<CVANStepHook::Hook> hook;
    return hook;
}

}  // namespace

void CVANStepHook::set(Hook hook)
{
    storedHook().with([&](Hook& stored) {
        // Must be read before the move below, which may leave hook empty.
        g_installed = static_cast<bool>(hook);
        stored = std::move(hook);
    });
}

void CVANStepHook::reached(const char* step)
{
    if (!g_installed.load(std::memory_order_acquire))
        return;
    // The copy is called after get() has returned, so the hook may itself call set().
    Hook hook = storedHook().get();
    if (hook)
        hook(step);
}
