/*
 * Builds connection operations on one fixed profile, whose thread name also picks the run loop
 * handed to callers. The factory returns shared pointers, which the background-task call relies on
 * to take a weak reference to the operation.
 */
#include "social/platforms/CVSocialQLURLConnectionOperation.h"

#include "platform/net/NetworkThread.h"

// Linux shows thread names of up to 15 characters: "CVSocialQuillan".
const net::URLConnectionOperation::Profile CVSocialQLURLConnectionOperation::kProfile = {
    .networkThreadName = "CVSocialQuillane",
    .cancelledStartExecutes = true,
};

std::shared_ptr<CVSocialQLURLConnectionOperation> CVSocialQLURLConnectionOperation::initWithRequest(
    net::URLRequest request)
{
    // The constructor is protected, so std::make_shared could not reach it.
    return std::shared_ptr<CVSocialQLURLConnectionOperation>(new CVSocialQLURLConnectionOperation(std::move(request)));
}

CVSocialQLURLConnectionOperation::CVSocialQLURLConnectionOperation(net::URLRequest request)
    : net::URLConnectionOperation(std::move(request), kProfile)
{
}

ns::RunLoop& CVSocialQLURLConnectionOperation::networkRequestThread()
{
    return net::NetworkThread::named(kProfile.networkThreadName);
}

CVSocialQLURLConnectionOperation::~CVSocialQLURLConnectionOperation() { m_backgroundTask.end(); }

void CVSocialQLURLConnectionOperation::setShouldExecuteAsBackgroundTaskWithExpirationHandler(
    std::function<void()> handler)
{
    std::lock_guard lock(m_lock);
    // Passed weakly, so that the task held by the operation does not own it in turn.
    m_backgroundTask.beginCancelling(weak_from_this(), std::move(handler));
}
