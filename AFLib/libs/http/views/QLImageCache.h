#pragma once
// The image view loader's memory cache: images by the absolute text of
// their request's URL. It holds at most totalCostLimit bytes of pixels and
// lets the least recently used images go first, since this platform sends
// no memory warning in time to empty it; a memory warning that the
// application does post still empties it.

#include "platform/foundation/NotificationCenter.h"
#include "platform/net/URLRequest.h"
#include "platform/uikit/Image.h"

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

class QLImageCache {
public:
    static constexpr std::size_t kDefaultTotalCostLimit = 32 * 1024 * 1024;

    explicit QLImageCache(std::size_t totalCostLimit = kDefaultTotalCostLimit);
    ~QLImageCache();
    QLImageCache(const QLImageCache&) = delete;
    QLImageCache& operator=(const QLImageCache&) = delete;

    // Nothing for a request that must not use local data (cache policies
    // ReloadIgnoringLocalCacheData and ReloadIgnoringLocalAndRemoteCacheData).
    std::optional<ui::Image> cachedImageForRequest(const net::URLRequest& request);
    // An image larger than the whole limit is not kept.
    void cacheImageForRequest(const ui::Image& image, const net::URLRequest& request);
    void removeAllObjects();

    std::size_t totalCost() const;
    std::size_t totalCostLimit() const;
    // Evicts at once down to the new limit.
    void setTotalCostLimit(std::size_t bytes);

private:
    struct Entry {
        std::string key;
        ui::Image image;
        std::size_t cost;
    };
    void evictLocked();

    mutable std::mutex m_mutex;
    std::size_t m_totalCostLimit;
    std::size_t m_totalCost { 0 };
    std::list<Entry> m_entries;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
    ns::ObserverToken m_memoryWarning;
};
