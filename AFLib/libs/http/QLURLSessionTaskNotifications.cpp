/*
 * Answers an observer's question about the request from the wrapped task.
 */
#include "AFLib/libs/http/QLURLSessionTaskNotifications.h"

#include "platform/net/URLSessionTask.h"

net::URLRequest QLURLSessionTaskNotifications::SessionTask::originalRequest() const
{
    return m_task->originalRequest();
}
