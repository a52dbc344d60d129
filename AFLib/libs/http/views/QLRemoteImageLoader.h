#pragma once
// The image-loading core that the image view and button categories share.
// Each view has slots (an image view one, a button one for its image and
// one for its background image), and each slot holds the operation that is
// loading its image: a new load cancels the slot's previous one, and a load
// that finishes learns whether it is still the slot's current one, so that
// a superseded request never overwrites a newer image.

#include "AFLib/libs/http/QLAssociatedObject.h"
#include "AFLib/libs/http/QLHTTPRequestOperation.h"
#include "AFLib/libs/http/QLOperationQueue.h"

#include <functional>
#include <memory>

class QLRemoteImageLoader {
public:
    using Slot = QLAssociatedObject<std::shared_ptr<QLHTTPRequestOperation>>;
    // `image` is null when the body made no image; `current` is false for a
    // load that another one has replaced (or whose view has gone).
    using Success = std::function<void(QLHTTPRequestOperation& operation, const cg::Image* image, bool current)>;
    using Failure = std::function<void(QLHTTPRequestOperation& operation, const ns::Error& error, bool current)>;

    // A request for the URL that asks for "image/*".
    static net::URLRequest imageRequestWithURL(const net::URL& url);
    // Starts loading the request into the owner's slot on the queue. The
    // blocks run on the main queue, after the slot has let go of a current
    // operation.
    static std::shared_ptr<QLHTTPRequestOperation> load(Slot& slot, const std::shared_ptr<void>& owner, net::URLRequest request,
                                                        std::shared_ptr<QLHTTPResponseSerializer> serializer,
                                                        QLOperationQueue& queue, Success success, Failure failure);
    // Cancels the slot's operation, if any, and empties the slot.
    static void cancel(Slot& slot, const void* owner);
};
