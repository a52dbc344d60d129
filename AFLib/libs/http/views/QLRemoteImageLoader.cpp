/*
 * Starts image requests and tells each finished one whether its slot still holds it. A load
 * cancels and removes the slot's earlier operation, stores the new one and only then queues it;
 * the completion blocks compare the slot's content with themselves before they report.
 */
#include "AFLib/libs/http/views/QLRemoteImageLoader.h"

namespace {

// Whether the operation is still the owner's current one; if so, the slot
// lets go of it.
bool takeIfCurrent(QLRemoteImageLoader::Slot& slot, const std::weak_ptr<void>& owner, const void* key,
                   const QLHTTPRequestOperation& operation)
{
    // The owner is tested first because the key is a bare address, which a new object may reuse
    // once the owner is gone.
    if (owner.expired() || slot.get(key).value_or(nullptr).get() != &operation)
        return false;
    slot.take(key);
    return true;
}

}  // namespace

net::URLRequest QLRemoteImageLoader::imageRequestWithURL(const net::URL& url)
{
    net::URLRequest request(url);
    request.addValue("image/*", "Accept");
    return request;
}

std::shared_ptr<QLHTTPRequestOperation> QLRemoteImageLoader::load(Slot& slot, const std::shared_ptr<void>& owner,
                                                                  net::URLRequest request,
                                                                  std::shared_ptr<QLHTTPResponseSerializer> serializer,
                                                                  QLOperationQueue& queue, Success success, Failure failure)
{
    cancel(slot, owner.get());
    auto operation = QLHTTPRequestOperation::initWithRequest(std::move(request));
    operation->setResponseSerializer(std::move(serializer));
    std::weak_ptr<void> weakOwner = owner;
    const void* key = owner.get();
    // The blocks keep a reference to the slot, so the slot must outlive the operation. The owner
    // is held weakly, so a running load does not keep it alive.
    operation->setCompletionBlockWithSuccess(
        [&slot, weakOwner, key, success = std::move(success)](QLHTTPRequestOperation& finished, const QLResponseObject& object) {
            bool current = takeIfCurrent(slot, weakOwner, key, finished);
            if (success)
                success(finished, std::get_if<cg::Image>(&object), current);
        },
        [&slot, weakOwner, key, failure = std::move(failure)](QLHTTPRequestOperation& finished, const ns::Error& error) {
            bool current = takeIfCurrent(slot, weakOwner, key, finished);
            if (failure)
                failure(finished, error, current);
        });
    // Stored before queueing; otherwise a quick completion could miss itself in the slot and
    // report current as false.
    slot.set(owner, operation);
    queue.addOperation(operation);
    return operation;
}

void QLRemoteImageLoader::cancel(Slot& slot, const void* owner)
{
    // Taken out before the cancel, so that a block the operation still runs finds itself no longer
    // current.
    if (auto operation = slot.take(owner); operation && *operation)
        (*operation)->cancel();
}
