#pragma once
// The sharing client's disk cache: data files under string keys, each with an
// expiry date, in Library/Caches/<process>/CVCache. The index
// "CVCache.plist" beside the files maps every key to its expiry date.
//
// A file is named by the SHA-256 of its key in hexadecimal, never by the key
// itself: keys come from outside (image URLs, ids from the server), and a key
// holding "/" or "../" must neither fail to store nor reach outside the
// folder. The index cannot be overwritten through the cache; the key
// "CVCache.plist" is refused.
//
// Files are written and deleted in order on the cache's own queue; a read
// first waits for the writes queued before it. The index is saved on the
// main run loop 0.3 s after the last change of a burst (at once after a
// removal). Expired entries count as absent; their files go at the next
// start.

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ns {
class Timer;
}

class CVCache : public std::enable_shared_from_this<CVCache> {
public:
    static constexpr const char* kIndexFileName = "CVCache.plist";
    static constexpr double kIndexSaveDelay = 0.3;

    // The shared cache, with entries living a day unless told otherwise.
    static std::shared_ptr<CVCache> currentCache();
    // Library/Caches/<process name>/CVCache
    static std::filesystem::path defaultDirectory();

    // A cache over `directory` (made when missing), reading its index.
    static std::shared_ptr<CVCache> cacheInDirectory(
        std::filesystem::path directory, double defaultTimeoutInterval = 86400);
    ~CVCache();

    const std::filesystem::path& directory() const { return m_directory; }
    double defaultTimeoutInterval() const { return m_defaultTimeoutInterval; }
    void setDefaultTimeoutInterval(double seconds) { m_defaultTimeoutInterval = seconds; }

    // A live entry: an expiry later than now, and its file.
    bool hasCacheForKey(std::string_view key) const;
    std::optional<ns::Data> dataForKey(std::string_view key) const;
    void setData(ns::Data data, std::string_view key);
    void setData(ns::Data data, std::string_view key, double timeoutInterval);

    // Reads the key's file without looking at the expiry.
    std::optional<cg::Image> imageForKey(std::string_view key) const;
    // Stored as PNG.
    void setImage(const cg::Image& image, std::string_view key);
    void setImage(const cg::Image& image, std::string_view key, double timeoutInterval);

    // Stored as a binary property list.
    std::optional<ns::Value> plistForKey(std::string_view key) const;
    void setPlist(const ns::Value& plist, std::string_view key);
    void setPlist(const ns::Value& plist, std::string_view key, double timeoutInterval);

    // Copies the file at once on the calling thread.
    void copyFilePath(const std::filesystem::path& path, std::string_view key);
    void copyFilePath(const std::filesystem::path& path, std::string_view key, double timeoutInterval);

    void removeCacheForKey(std::string_view key);
    void clearCache();

    // Where a key's data lies.
    std::filesystem::path pathForKey(std::string_view key) const;

private:
    CVCache(std::filesystem::path directory, double defaultTimeoutInterval);
    void load();
    // Waits for the file operations queued so far.
    void waitForDiskOperations() const;
    void setExpiry(std::string_view key, double timeoutInterval);
    // On the main loop, `delay` seconds after the last call.
    void scheduleIndexSave(double delay);
    void saveIndex();

    const std::filesystem::path m_directory;
    const gcd::QueuePtr m_diskQueue;
    mutable std::recursive_mutex m_lock;
    // key -> expiry, seconds since 1970
    std::map<std::string, double, std::less<>> m_cacheDictionary;
    std::atomic<double> m_defaultTimeoutInterval;
    // Main thread only.
    std::shared_ptr<ns::Timer> m_saveTimer;
};
