/*
 * Runs a view's begin and end callbacks from an operation's start and finish notifications, after
 * first applying the operation's present state.
 */
#include "AFLib/libs/http/views/QLOperationStateBinding.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/NotificationCenter.h"

void QLOperationStateBinding::bind(const std::shared_ptr<ui::View>& view, const std::shared_ptr<QLURLConnectionOperation>& operation,
                                   std::function<void()> begin, std::function<void()> end)
{
    auto& center = ns::NotificationCenter::defaultCenter();
    // Removed before the early return, so that binding to none or to a finished operation still
    // drops the earlier binding.
    center.removeObserver(view.get(), QLURLConnectionOperation::kDidStartNotification);
    center.removeObserver(view.get(), QLURLConnectionOperation::kDidFinishNotification);
    if (!operation || operation->isFinished())
        return;
    // This first call runs on the calling thread, so bind belongs on the main queue.
    if (operation->isExecuting())
        begin();
    else
        end();
    center.addObserver(view, QLURLConnectionOperation::kDidStartNotification, operation.get(),
                       [begin](ui::View&, const ns::Notification&) { gcd::Queue::main()->async(begin); });
    center.addObserver(view, QLURLConnectionOperation::kDidFinishNotification, operation.get(),
                       [end](ui::View&, const ns::Notification&) { gcd::Queue::main()->async(end); });
}
