#pragma once
// Remote images for image views: the image at a URL is loaded on a shared
// queue, kept in a memory cache, and set into the view unless a newer load
// has taken the view's place in the meantime.

#include "AFLib/libs/http/QLHTTPRequestOperation.h"
#include "AFLib/libs/http/views/QLImageCache.h"
#include "AFLib/libs/http/QLOperationQueue.h"
#include "platform/uikit/ImageView.h"

#include <functional>
#include <memory>
#include <optional>

class ImageViewQuillane {
public:
    // A cache hit gives no request and no response.
    using Success = std::function<void(const std::optional<net::URLRequest>& request,
                                       const std::optional<net::HTTPURLResponse>& response, const ui::Image& image)>;
    using Failure = std::function<void(const net::URLRequest& request, const std::optional<net::HTTPURLResponse>& response,
                                       const ns::Error& error)>;

    // Asks for "image/*"; a null placeholder leaves the view as it is until
    // the image comes.
    static void setImageWithURL(const std::shared_ptr<ui::ImageView>& imageView, const net::URL& url,
                                const ui::Image& placeholderImage = {});
    // With a success block the caller sets the image itself. Blocks run on
    // the main queue, only for the view's current request.
    static void setImageWithURLRequest(const std::shared_ptr<ui::ImageView>& imageView, net::URLRequest request,
                                       const ui::Image& placeholderImage, Success success, Failure failure);
    static void cancelImageRequestOperation(const ui::ImageView& imageView);
    static std::shared_ptr<QLHTTPRequestOperation> imageRequestOperation(const ui::ImageView& imageView);

    // The cache set here, else the default one.
    static std::shared_ptr<QLImageCache> sharedImageCache();
    static void setSharedImageCache(std::shared_ptr<QLImageCache> cache);
    // The view's own serializer, else the shared image serializer.
    static std::shared_ptr<QLHTTPResponseSerializer> imageResponseSerializer(const ui::ImageView& imageView);
    static void setImageResponseSerializer(const std::shared_ptr<ui::ImageView>& imageView,
                                           std::shared_ptr<QLHTTPResponseSerializer> serializer);
    static QLOperationQueue& imageRequestOperationQueue();
};
