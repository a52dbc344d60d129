/*
 * Measures one span at a time: the start time is set only while a session runs.
 */
#include "push/CVPSession.h"

#include "platform/foundation/Clock.h"
#include "push/CVPushUtils.h"

bool CVPSession::startSession()
{
    if (m_startTime)
        CVPushUtils::outLog("startSession:warning:startTime is not nil!You must stop first!recreated!");
    m_startTime = ns::Clock::current().now();
    return true;
}

bool CVPSession::stopSession()
{
    if (!m_startTime) {
        CVPushUtils::outLog("stopSession:error,startTime is nil!You must start first!return!");
        return false;
    }
    // Clearing the start time makes a second stop fail, while the measured duration stays
    // readable.
    m_duration = ns::Clock::current().now() - *m_startTime;
    m_startTime.reset();
    return true;
}
