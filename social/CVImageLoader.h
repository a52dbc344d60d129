#pragma once
// The sharing client's image loader: one download per URL at a time (a
// second request for a URL joins the running one), the bytes stored in the
// shared CVCache under "VEKImageLoader-<URL>" for cache_seconds (7 days),
// and the outcome announced on the main thread by notifications named after
// that key, sent by the loader:
//   "kVEKImageLoaderNotificationLoadedPercent-" + key  ("percent", "imageURL")
//   "kVEKImageLoaderNotificationLoaded-" + key         (image or GIF data)
//   "kVEKImageLoaderNotificationLoadFailed-" + key     (error)
// Downloads run on the run loop of the thread that asks (the main one).

#include "platform/foundation/Error.h"
#include "platform/graphics/Image.h"
#include "platform/net/URL.h"
#include "social/CVImageLoadConnection.h"
#include "social/CVImageLoaderObserver.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ns {
class Timer;
}

class CVImageLoader final : public CVImageLoadConnectionDelegate {
public:
    static constexpr const char* kLoadedPercentNotificationPrefix = "kVEKImageLoaderNotificationLoadedPercent-";
    static constexpr const char* kLoadedNotificationPrefix = "kVEKImageLoaderNotificationLoaded-";
    static constexpr const char* kLoadFailedNotificationPrefix = "kVEKImageLoaderNotificationLoadFailed-";
    static constexpr long kNoImageErrorCode = 406;

    // The payload of the loaded and failed notifications.
    struct Outcome {
        std::optional<cg::Image> image;
        std::optional<ns::Data> gifData;
        std::optional<ns::Error> error;
    };

    static CVImageLoader& sharedImageLoader();

    // "VEKImageLoader-<URL>", or with a style's hash "VEKImageLoader-<URL>-<hash>".
    static std::string cacheKeyForURL(const net::URL& url);
    static std::string cacheKeyForURL(const net::URL& url, unsigned long styleHash);

    std::shared_ptr<CVImageLoadConnection> loadImageForURL(const net::URL& url);
    void loadImageForURL(const std::optional<net::URL>& url, const std::shared_ptr<CVImageLoaderObserver>& observer);
    // The cached image, else (with autoLoad) a download for the observer.
    std::optional<cg::Image> imageForURL(
        const std::optional<net::URL>& url, const std::shared_ptr<CVImageLoaderObserver>& observer, bool autoLoad);
    // Sets isGif; the cached bytes, else a download for the observer.
    std::optional<ns::Data> dataForURL(
        const std::optional<net::URL>& url, const std::shared_ptr<CVImageLoaderObserver>& observer, bool isGif);

    void addObserver(const std::shared_ptr<CVImageLoaderObserver>& observer, const net::URL& url);
    void removeObserver(const CVImageLoaderObserver* observer, const net::URL& url);
    void removeObserver(const CVImageLoaderObserver* observer);

    bool hasLoadedImageURL(const net::URL& url) const;
    bool isLoadingImageURL(const net::URL& url) const;
    void cancelLoadForURL(const net::URL& url);
    void clearCacheForURL(const net::URL& url);
    void clearCacheForURL(const net::URL& url, std::optional<unsigned long> styleHash);

    double cache_seconds() const { return m_cacheSeconds; }
    // Only values greater than 0 count.
    void setCache_seconds(double seconds);
    bool isGif() const { return m_isGif; }
    void setIsGif(bool isGif) { m_isGif = isGif; }

private:
    using Table = std::map<std::string, std::shared_ptr<CVImageLoadConnection>>;

    CVImageLoader() = default;

    void imageLoadConnectionDidReceivePercent(float percent, CVImageLoadConnection& connection) override;
    void imageLoadConnectionDidFinishLoading(CVImageLoadConnection& connection) override;
    void imageLoadConnectionDidFailWithError(CVImageLoadConnection& connection, const ns::Error& error) override;

    // Drops the connection's URL from the working table and publishes a copy.
    void forget(const CVImageLoadConnection& connection);
    void cleanUp(CVImageLoadConnection& connection);
    std::shared_ptr<const Table> published() const;
    // Posts on the main thread and waits until it is delivered.
    void post(std::string name, ns::Value userInfo, Outcome outcome = {});

    mutable std::mutex m_connectionsLock;
    Table m_connections;
    std::shared_ptr<const Table> m_published { std::make_shared<Table>() };
    // Starts still to come, by URL (main thread).
    std::map<std::string, std::shared_ptr<ns::Timer>> m_pendingStarts;
    std::atomic<bool> m_isGif { false };
    std::atomic<double> m_cacheSeconds { 604800 };
};
