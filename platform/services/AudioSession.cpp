/*
 * Hands out one process-wide audio session, created on first use.
 */
#include "platform/services/AudioSession.h"

namespace svc {

AudioSession& AudioSession::shared()
{
    static AudioSession session;
    return session;
}

}  // namespace svc
