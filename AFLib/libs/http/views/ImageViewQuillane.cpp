/*
 * Gives an image view the picture for a request: an earlier load is cancelled and the cache is
 * asked, and only on a miss does a placeholder go up and a load start, whose image is then shown
 * and cached. The operation and an optional serializer are kept per view in static tables keyed by
 * the view, while the cache and the queue are shared between views. A mutex guards the pointer to
 * the configured cache, which may be replaced at run time.
 */
#include "AFLib/libs/http/views/ImageViewQuillane.h"

#include "AFLib/libs/http/views/QLImageResponseSerializer.h"
#include "AFLib/libs/http/views/QLRemoteImageLoader.h"

#include <mutex>

namespace {

QLRemoteImageLoader::Slot& imageOperations()
{
    static QLRemoteImageLoader::Slot slot;
    return slot;
}

QLAssociatedObject<std::shared_ptr<QLHTTPResponseSerializer>>& responseSerializers()
{
    static QLAssociatedObject<std::shared_ptr<QLHTTPResponseSerializer>> serializers;
    return serializers;
}

std::mutex& cacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<QLImageCache>& configuredCache()
{
    static std::shared_ptr<QLImageCache> cache;
    return cache;
}

}  // namespace

void ImageViewQuillane::setImageWithURL(const std::shared_ptr<ui::ImageView>& imageView, const net::URL& url,
                                        const ui::Image& placeholderImage)
{
    setImageWithURLRequest(imageView, QLRemoteImageLoader::imageRequestWithURL(url), placeholderImage, nullptr, nullptr);
}

void ImageViewQuillane::setImageWithURLRequest(const std::shared_ptr<ui::ImageView>& imageView, net::URLRequest request,
                                               const ui::Image& placeholderImage, Success success, Failure failure)
{
    // Must precede the cache lookup: on a hit no new load starts, and an earlier one left running
    // could later put its older image over the cached one.
    cancelImageRequestOperation(*imageView);
    // The completion keeps this same pointer, so the image lands in the cache that was asked even
    // if setSharedImageCache installs another one meanwhile.
    std::shared_ptr<QLImageCache> cache = sharedImageCache();
    if (auto cached = cache->cachedImageForRequest(request)) {
        // A hit is answered inside this call, so the success block may run before the caller's
        // next statement.
        if (success)
            success(std::nullopt, std::nullopt, *cached);
        else
            imageView->setImage(*cached);
        return;
    }
    if (!placeholderImage.isNull())
        imageView->setImage(placeholderImage);

    std::weak_ptr<ui::ImageView> weakView = imageView;
    QLRemoteImageLoader::load(
        imageOperations(), imageView, request, imageResponseSerializer(*imageView), imageRequestOperationQueue(),
        [weakView, cache, success](QLHTTPRequestOperation& operation, const cg::Image* image, bool current) {
            std::optional<ui::Image> loaded;
            if (image)
                loaded = ui::Image(*image);
            if (current) {
                if (success)
                    success(operation.request(), operation.response(), loaded.value_or(ui::Image()));
                else if (auto view = weakView.lock(); view && loaded)
                    view->setImage(*loaded);
            }
            // A superseded image is still good for the cache.
            if (loaded)
                cache->cacheImageForRequest(*loaded, operation.request());
        },
        [failure](QLHTTPRequestOperation& operation, const ns::Error& error, bool current) {
            if (current && failure)
                failure(operation.request(), operation.response(), error);
        });
}

void ImageViewQuillane::cancelImageRequestOperation(const ui::ImageView& imageView)
{
    QLRemoteImageLoader::cancel(imageOperations(), &imageView);
}

std::shared_ptr<QLHTTPRequestOperation> ImageViewQuillane::imageRequestOperation(const ui::ImageView& imageView)
{
    // nullptr when the slot has no operation for this view.
    return imageOperations().get(&imageView).value_or(nullptr);
}

std::shared_ptr<QLImageCache> ImageViewQuillane::sharedImageCache()
{
    // Built once, on the first call, even if a configured cache is in use. Setting nullptr later
    // brings back this same object with whatever it still holds.
    static const auto defaultCache = std::make_shared<QLImageCache>();
    std::lock_guard lock(cacheMutex());
    // The returned copy is made under the lock and shares ownership, so the caller's cache stays
    // valid when another thread replaces the configured one.
    return configuredCache() ? configuredCache() : defaultCache;
}

void ImageViewQuillane::setSharedImageCache(std::shared_ptr<QLImageCache> cache)
{
    std::lock_guard lock(cacheMutex());
    configuredCache() = std::move(cache);
}

std::shared_ptr<QLHTTPResponseSerializer> ImageViewQuillane::imageResponseSerializer(const ui::ImageView& imageView)
{
    static const std::shared_ptr<QLHTTPResponseSerializer> defaultSerializer = QLImageResponseSerializer::serializer();
    // No entry and a stored nullptr end up the same, so setting nullptr returns the view to the
    // default serializer.
    auto own = responseSerializers().get(&imageView).value_or(nullptr);
    return own ? own : defaultSerializer;
}

void ImageViewQuillane::setImageResponseSerializer(const std::shared_ptr<ui::ImageView>& imageView,
                                                   std::shared_ptr<QLHTTPResponseSerializer> serializer)
{
    responseSerializers().set(imageView, std::move(serializer));
}

QLOperationQueue& ImageViewQuillane::imageRequestOperationQueue()
{
    static QLOperationQueue queue;
    return queue;
}
