/*
 * Logs each sound id and appends it to a process-wide list, with one mutex guarding every read and
 * write of that list.
 */
#include "platform/services/SystemSound.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Records.h"

#include <mutex>
#include <string>

namespace svc {

namespace {

std::mutex g_mutex;
std::vector<unsigned> g_played;

}  // namespace

void SystemSound::play(unsigned soundId)
{
    ns::log("system sound " + std::to_string(soundId));
    std::lock_guard lock(g_mutex);
    ns::appendRecord(g_played, soundId);
}

std::vector<unsigned> SystemSound::played()
{
    std::lock_guard lock(g_mutex);
    // Returns a copy made under the lock, so the caller can read it while other threads play
    // sounds.
    return g_played;
}

void SystemSound::clearPlayed()
{
    std::lock_guard lock(g_mutex);
    g_played.clear();
}

}  // namespace svc
