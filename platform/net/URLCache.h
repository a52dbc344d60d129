#pragma once
// The process's response cache, in memory: URL loads keep the GET replies
// of status 200 that HTTP lets a private cache store, and answer later
// requests from it by their cache policy. With the protocol's policy a
// fresh entry (Cache-Control max-age, else Expires against Date) is served
// without asking the server; a stale one is asked for again, conditionally
// when it has an ETag or Last-Modified (a 304 then serves the entry).
// Requests with a body stream or a Range are neither served nor kept.
// Least recently used entries go first when the cache is full; a reply
// larger than a twentieth of the capacity is not kept. Thread-safe.

#include "platform/net/CachedURLResponse.h"
#include "platform/net/URLRequest.h"

#include <cstddef>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace net {

class URLCache {
public:
    // The platform's own size for its shared memory cache.
    static constexpr std::size_t kDefaultMemoryCapacity = 512 * 1024;

    static URLCache& sharedURLCache();

    explicit URLCache(std::size_t memoryCapacity = kDefaultMemoryCapacity)
        : m_capacity(memoryCapacity)
    {
    }

    // The entry kept for a request like this one, whatever its age.
    std::optional<CachedURLResponse> cachedResponseForRequest(const URLRequest& request) const;
    void storeCachedResponse(const CachedURLResponse& cached, const URLRequest& request);
    void removeCachedResponseForRequest(const URLRequest& request);
    void removeAllCachedResponses();
    std::size_t currentMemoryUsage() const;

    // ---- the rules, for the URL loading -------------------------------------------------
    // Whether the request may be answered from or kept in the cache at all.
    static bool isCacheableRequest(const URLRequest& request);
    // Whether HTTP lets this reply to this request be kept.
    static bool mayStore(const URLRequest& request, const HTTPURLResponse& response);
    // Whether a reply may be kept at this size.
    bool fitsEntry(std::size_t bytes) const { return bytes <= m_capacity / 20; }

    // How a load should use the entry kept for its request.
    enum class Use { Load, Serve, Revalidate, Unavailable };
    struct Lookup {
        Use use { Use::Load };
        std::optional<CachedURLResponse> entry;
    };
    Lookup lookup(const URLRequest& request) const;
    // A 304 answered a revalidation: the entry with the new reply's fields
    // merged in, kept again as received now.
    std::optional<CachedURLResponse> refresh(const URLRequest& request, const HTTPURLResponse& notModified);

private:
    struct Entry {
        CachedURLResponse cached;
        double receivedAt { 0 };
        // The request fields the reply's Vary names, as sent.
        std::vector<std::pair<std::string, std::optional<std::string>>> varying;
    };
    using Index = std::list<std::string>;

    static std::string keyFor(const URLRequest& request);
    // The entry for the request, if its Vary fields agree; m_mutex held.
    const Entry* find(const URLRequest& request) const;
    void touch(const std::string& key) const;
    // m_mutex held.
    void erase(const std::string& key);
    void trim();

    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::map<std::string, Entry> m_entries;
    mutable Index m_recency;  // most recent first
    std::size_t m_usage { 0 };
};

}  // namespace net
