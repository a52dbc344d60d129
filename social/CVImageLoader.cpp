/*
 * Keeps a table of downloads by URL text, starts each from a short timer, and turns its end into a
 * notification, after a cache entry if it succeeded. The working table m_connections changes only
 * under m_connectionsLock, and each change publishes a new constant copy for readers. A request
 * passes through loadImageForURL, the timer and the connection, then returns through the delegate
 * methods, which post the outcome and clean up. Observers are registered under names built from
 * the cache key, so adding, posting and removing must build them alike.
 */
#include "social/CVImageLoader.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/net/URLCache.h"
#include "social/CVCache.h"

namespace {

constexpr double kStartDelay = 0.01;

}  // namespace

CVImageLoader& CVImageLoader::sharedImageLoader()
{
    // Created on first use and never deleted, so views destroyed late in the program's exit can
    // still unregister from it.
    static CVImageLoader* shared = new CVImageLoader();
    return *shared;
}

std::string CVImageLoader::cacheKeyForURL(const net::URL& url) { return "VEKImageLoader-" + url.absoluteString(); }

// Downloads are stored under the plain key; in this class only clearCacheForURL uses the form with
// a style's hash.
std::string CVImageLoader::cacheKeyForURL(const net::URL& url, unsigned long styleHash)
{
    return ns::format("VEKImageLoader-%@-%lu", url.absoluteString(), styleHash);
}

std::shared_ptr<const CVImageLoader::Table> CVImageLoader::published() const
{
    // The lock covers just the copy of the pointer. The table behind it is never altered, so a
    // caller can go on reading it while m_connections changes.
    std::lock_guard lock(m_connectionsLock);
    return m_published;
}

// ---- loading ----------------------------------------------------------------------------

std::shared_ptr<CVImageLoadConnection> CVImageLoader::loadImageForURL(const net::URL& url)
{
    const std::string& text = url.absoluteString();
    std::shared_ptr<CVImageLoadConnection> connection;
    {
        // The search and the insertion share one lock, so two threads asking for the same URL at
        // once cannot both create a connection.
        std::lock_guard lock(m_connectionsLock);
        if (auto running = m_connections.find(text); running != m_connections.end())
            return running->second;
        connection = CVImageLoadConnection::initWithImageURL(url, this);
        m_connections[text] = connection;
        m_published = std::make_shared<const Table>(m_connections);
    }
    // The timer must not keep a dropped connection alive: if the table and the callers have let go
    // of it, lock() gives null and nothing starts.
    std::weak_ptr<CVImageLoadConnection> weak = connection;
    // Starting from a timer lets the caller receive the connection before its callbacks begin, and
    // lets cancelLoadForURL drop it before a request is made.
    m_pendingStarts[text] = ns::Timer::scheduled(
        kStartDelay, false,
        [this, text, weak](ns::Timer&) {
            m_pendingStarts.erase(text);
            if (auto starting = weak.lock())
                starting->start();
        },
        ns::RunLoop::current());
    return connection;
}

void CVImageLoader::loadImageForURL(
    const std::optional<net::URL>& url, const std::shared_ptr<CVImageLoaderObserver>& observer)
{
    if (!url)
        return;
    // Registered before the load, and also when the URL is already downloading, so a second caller
    // hears the outcome of the download it joins.
    if (observer)
        addObserver(observer, *url);
    loadImageForURL(*url);
}

std::optional<cg::Image> CVImageLoader::imageForURL(
    const std::optional<net::URL>& url, const std::shared_ptr<CVImageLoaderObserver>& observer, bool autoLoad)
{
    if (!url)
        return std::nullopt;
    // An entry that yields no image is treated as a miss and falls through to the download. An
    // empty result therefore means "not now", whether or not a download was begun.
    if (hasLoadedImageURL(*url)) {
        if (auto image = CVCache::currentCache()->imageForKey(cacheKeyForURL(*url)))
            return image;
    }
    if (autoLoad)
        loadImageForURL(url, observer);
    return std::nullopt;
}

std::optional<ns::Data> CVImageLoader::dataForURL(
    const std::optional<net::URL>& url, const std::shared_ptr<CVImageLoaderObserver>& observer, bool isGif)
{
    if (!url)
        return std::nullopt;
    // Read when a download finishes, to choose between delivering raw bytes and a decoded image.
    m_isGif = isGif;
    if (auto data = CVCache::currentCache()->dataForKey(cacheKeyForURL(*url)))
        return data;
    loadImageForURL(url, observer);
    return std::nullopt;
}

bool CVImageLoader::hasLoadedImageURL(const net::URL& url) const
{
    return CVCache::currentCache()->hasCacheForKey(cacheKeyForURL(url));
}

// True from the request onwards, so also while the start timer is still pending, until forget()
// drops the URL.
bool CVImageLoader::isLoadingImageURL(const net::URL& url) const { return published()->contains(url.absoluteString()); }

void CVImageLoader::cancelLoadForURL(const net::URL& url)
{
    // A pending start has to be stopped first: a caller may still hold the connection, and the
    // timer would then start it after the cancel.
    if (auto pending = m_pendingStarts.find(url.absoluteString()); pending != m_pendingStarts.end()) {
        pending->second->invalidate();
        m_pendingStarts.erase(pending);
    }
    // The snapshot keeps the connection alive while cleanUp() removes it from the working table.
    // The lock is not held here, because forget() takes it and the mutex is not recursive. No
    // notification is posted for a cancelled load.
    auto table = published();
    if (auto found = table->find(url.absoluteString()); found != table->end()) {
        found->second->cancel();
        cleanUp(*found->second);
    }
}

void CVImageLoader::clearCacheForURL(const net::URL& url) { clearCacheForURL(url, std::nullopt); }

void CVImageLoader::clearCacheForURL(const net::URL& url, std::optional<unsigned long> styleHash)
{
    CVCache::currentCache()->removeCacheForKey(styleHash ? cacheKeyForURL(url, *styleHash) : cacheKeyForURL(url));
}

void CVImageLoader::setCache_seconds(double seconds)
{
    // A NaN fails this comparison too and leaves the old value. A new value applies to images
    // stored from then on.
    if (seconds > 0)
        m_cacheSeconds = seconds;
}

// ---- observers ----------------------------------------------------------------------------

void CVImageLoader::addObserver(const std::shared_ptr<CVImageLoaderObserver>& observer, const net::URL& url)
{
    // Once per URL, however often it asks.
    removeObserver(observer.get(), url);
    ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
    std::string key = cacheKeyForURL(url);
    center.addObserver<CVImageLoaderObserver>(observer, kLoadedPercentNotificationPrefix + key, this,
        [](CVImageLoaderObserver& o, const ns::Notification& n) { o.imageLoaderDidLoadPercent(n); });
    center.addObserver<CVImageLoaderObserver>(observer, kLoadedNotificationPrefix + key, this,
        [](CVImageLoaderObserver& o, const ns::Notification& n) { o.imageLoaderDidLoad(n); });
    center.addObserver<CVImageLoaderObserver>(observer, kLoadFailedNotificationPrefix + key, this,
        [](CVImageLoaderObserver& o, const ns::Notification& n) { o.imageLoaderDidFailToLoad(n); });
}

void CVImageLoader::removeObserver(const CVImageLoaderObserver* observer, const net::URL& url)
{
    ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
    std::string key = cacheKeyForURL(url);
    for (const char* prefix :
        { kLoadedPercentNotificationPrefix, kLoadedNotificationPrefix, kLoadFailedNotificationPrefix })
        center.removeObserver(observer, prefix + key, this);
}

// Takes no URL, for an observer that is going away or moving to another URL, as CVImageView does.
void CVImageLoader::removeObserver(const CVImageLoaderObserver* observer)
{
    ns::NotificationCenter::defaultCenter().removeObserver(observer);
}

// Observers have run by the time this returns, so callers can order their clean-up around it.
// Never call it with m_connectionsLock held: an observer may call back into the loader, which
// takes that lock.
void CVImageLoader::post(std::string name, ns::Value userInfo, Outcome outcome)
{
    ns::Notification notification { std::move(name), this, std::move(userInfo), std::move(outcome) };
    // Capturing by reference works because both paths finish the delivery before returning. The
    // main thread calls it directly, since a sync onto its own queue would deadlock.
    auto deliver = [&notification] { ns::NotificationCenter::defaultCenter().post(notification); };
    if (ns::RunLoop::isMainThread())
        deliver();
    else
        gcd::Queue::main()->sync(deliver);
}

// ---- downloads ----------------------------------------------------------------------------

void CVImageLoader::imageLoadConnectionDidReceivePercent(float percent, CVImageLoadConnection& connection)
{
    post(kLoadedPercentNotificationPrefix + cacheKeyForURL(connection.imageURL()),
        { { "percent", percent }, { "imageURL", connection.imageURL().absoluteString() } });
}

void CVImageLoader::imageLoadConnectionDidFinishLoading(CVImageLoadConnection& connection)
{
    // forget() drops the table's reference while the connection and its data are still needed
    // below; this one holds them until the return.
    auto keep = connection.shared_from_this();
    const net::URL url = connection.imageURL();
    const std::string key = cacheKeyForURL(url);
    const ns::Data& data = connection.responseData();
    Outcome outcome;
    // The bytes decide, not the HTTP status. A GIF download of 0 bytes, or a reply that does not
    // decode as an image, leaves both fields empty and is reported below as a failure with code
    // 406.
    if (m_isGif && !data.empty())
        outcome.gifData = data;
    else if (!m_isGif)
        outcome.image = cg::Image::decode(data);
    if (!outcome.gifData && !outcome.image) {
        outcome.error = ns::Error(url.host(), kNoImageErrorCode);
        // The next load of a URL that gave no image asks the server again
        // rather than the response cache, which keeps any reply of 200.
        net::URLCache::sharedURLCache().removeCachedResponseForRequest(net::URLRequest(url));
        post(kLoadFailedNotificationPrefix + key, { { "imageURL", url.absoluteString() } }, std::move(outcome));
        cleanUp(connection);
        return;
    }
    // Stored before the post, so an observer that asks for the image from its callback finds it in
    // the cache.
    CVCache::currentCache()->setData(data, key, m_cacheSeconds);
    // Dropped before the post, so a request for the same URL from an observer begins a new
    // download instead of joining this finished one.
    forget(connection);
    post(kLoadedNotificationPrefix + key, { { "imageURL", url.absoluteString() } }, std::move(outcome));
    cleanUp(connection);
}

void CVImageLoader::imageLoadConnectionDidFailWithError(CVImageLoadConnection& connection, const ns::Error& error)
{
    auto keep = connection.shared_from_this();
    const net::URL url = connection.imageURL();
    // The URL is free again before observers hear of the failure, so one of them can retry from
    // its callback.
    forget(connection);
    Outcome outcome;
    outcome.error = error;
    post(kLoadFailedNotificationPrefix + cacheKeyForURL(url), { { "imageURL", url.absoluteString() } },
        std::move(outcome));
    cleanUp(connection);
}

void CVImageLoader::forget(const CVImageLoadConnection& connection)
{
    std::lock_guard lock(m_connectionsLock);
    // A later download of the same URL is not this one's to drop.
    auto found = m_connections.find(connection.imageURL().absoluteString());
    // Comparing the pointer as well as the URL makes a second call harmless: after a retry the
    // entry holds another connection and stays.
    if (found == m_connections.end() || found->second.get() != &connection)
        return;
    m_connections.erase(found);
    m_published = std::make_shared<const Table>(m_connections);
}

void CVImageLoader::cleanUp(CVImageLoadConnection& connection)
{
    // Callers may still hold the connection; without a delegate it can no longer report to the
    // loader.
    connection.setDelegate(nullptr);
    forget(connection);
}
