/*
 * Keeps images in memory in least-recently-used order, bounded by their pixel bytes. A list holds
 * the entries with the latest use in front, and an index maps URL text to list positions; both
 * change together with the running total under one mutex. A lookup moves its entry to the front,
 * while storing an image or setting the limit evicts from the back until the total fits. A memory
 * warning empties the cache.
 */
#include "AFLib/libs/http/views/QLImageCache.h"

#include "platform/graphics/Image.h"
#include "platform/uikit/Application.h"

namespace {

// Bytes of pixels, every frame counted.
std::size_t costOf(const ui::Image& image)
{
    const cg::Image* bitmap = image.cgImage();
    if (!bitmap)
        return 1;
    // Four bytes a pixel: 100 x 50 gives 20000, and with three such frames the image costs 80000,
    // since the frames are added to the base bitmap.
    auto bytes = [](const cg::Image& i) { return static_cast<std::size_t>(i.pixelWidth()) * i.pixelHeight() * 4; };
    std::size_t cost = bytes(*bitmap);
    for (const cg::Image& frame : bitmap->frames())
        cost += bytes(frame);
    return std::max<std::size_t>(cost, 1);
}

// Only the URL makes the key, so requests that differ in headers or method share an entry.
std::optional<std::string> keyOf(const net::URLRequest& request)
{
    if (!request.url())
        return std::nullopt;
    return request.url()->absoluteString();
}

}  // namespace

QLImageCache::QLImageCache(std::size_t totalCostLimit)
    : m_totalCostLimit(totalCostLimit)
{
    m_memoryWarning = ns::NotificationCenter::defaultCenter().addObserver(ui::Application::kDidReceiveMemoryWarningNotification,
                                                                          nullptr, [this](const ns::Notification&) {
                                                                              removeAllObjects();
                                                                          });
}

QLImageCache::~QLImageCache()
{
    // The observer block captures `this` and must not outlive the cache.
    ns::NotificationCenter::defaultCenter().removeObserver(m_memoryWarning);
}

std::optional<ui::Image> QLImageCache::cachedImageForRequest(const net::URLRequest& request)
{
    // These policies skip the lookup only; cacheImageForRequest still stores the result, which
    // refreshes the entry.
    switch (request.cachePolicy()) {
    case net::URLRequest::ReloadIgnoringLocalCacheData:
    case net::URLRequest::ReloadIgnoringLocalAndRemoteCacheData:
        return std::nullopt;
    default:
        break;
    }
    auto key = keyOf(request);
    std::lock_guard lock(m_mutex);
    auto it = key ? m_index.find(*key) : m_index.end();
    if (it == m_index.end())
        return std::nullopt;
    // Splicing relinks the node without moving it, so the iterators in the index stay valid.
    m_entries.splice(m_entries.begin(), m_entries, it->second);
    return it->second->image;
}

void QLImageCache::cacheImageForRequest(const ui::Image& image, const net::URLRequest& request)
{
    auto key = keyOf(request);
    if (!key || image.isNull())
        return;
    std::size_t cost = costOf(image);
    std::lock_guard lock(m_mutex);
    // The old entry goes before the size check, so a replacement too big to store still removes
    // the outdated image.
    if (auto it = m_index.find(*key); it != m_index.end()) {
        m_totalCost -= it->second->cost;
        m_entries.erase(it->second);
        m_index.erase(it);
    }
    // Once stored, such an image would push out the other entries and then itself.
    if (cost > m_totalCostLimit)
        return;
    m_entries.push_front(Entry { *key, image, cost });
    m_index[*key] = m_entries.begin();
    m_totalCost += cost;
    evictLocked();
}

void QLImageCache::removeAllObjects()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_index.clear();
    m_totalCost = 0;
}

std::size_t QLImageCache::totalCost() const
{
    std::lock_guard lock(m_mutex);
    return m_totalCost;
}

std::size_t QLImageCache::totalCostLimit() const
{
    std::lock_guard lock(m_mutex);
    return m_totalCostLimit;
}

void QLImageCache::setTotalCostLimit(std::size_t bytes)
{
    std::lock_guard lock(m_mutex);
    m_totalCostLimit = bytes;
    evictLocked();
}

// The caller holds m_mutex. With a limit of 100 and costs 50, 40 and 30 from the front, dropping
// the last brings 120 down to 90 and the loop ends.
void QLImageCache::evictLocked()
{
    while (m_totalCost > m_totalCostLimit && !m_entries.empty()) {
        m_totalCost -= m_entries.back().cost;
        m_index.erase(m_entries.back().key);
        m_entries.pop_back();
    }
}
