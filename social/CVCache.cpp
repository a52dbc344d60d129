/*
 * Keeps timed entries on disk: a map of key to expiry decides what is live, and files named by the
 * hashed key hold the bytes. A store queues its file write on a serial queue and records the
 * expiry at once; reads drain that queue before they touch a file. m_lock guards the map, while
 * the save timer belongs to the main thread. An instance has to be owned by a shared_ptr, since
 * index saves reach it through weak_from_this.
 */
#include "social/CVCache.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/security/Digest.h"

#include <system_error>

extern char* program_invocation_short_name;  // glibc

namespace {

double now() { return ns::Clock::current().now(); }

std::string processName()
{
    // glibc sets this to the last path component of argv[0]; the bundle's executable name stands
    // in when it is empty.
    std::string name = program_invocation_short_name ? program_invocation_short_name : "";
    return name.empty() ? ns::Bundle::main().executableName() : name;
}

}  // namespace

// ---- creation --------------------------------------------------------------------------

std::shared_ptr<CVCache> CVCache::currentCache()
{
    static const std::shared_ptr<CVCache> shared = cacheInDirectory(defaultDirectory());
    return shared;
}

std::filesystem::path CVCache::defaultDirectory()
{
    static const std::filesystem::path directory = ns::AppHome::cachesDirectory() / processName() / "CVCache";
    return directory;
}

std::shared_ptr<CVCache> CVCache::cacheInDirectory(std::filesystem::path directory, double defaultTimeoutInterval)
{
    // The constructor is private, so make_shared cannot be used. load() runs before anyone else
    // holds the cache, which is why it uses the map without the lock.
    std::shared_ptr<CVCache> cache(new CVCache(std::move(directory), defaultTimeoutInterval));
    cache->load();
    return cache;
}

CVCache::CVCache(std::filesystem::path directory, double defaultTimeoutInterval)
    : m_directory(std::move(directory))
    , m_diskQueue(gcd::Queue::serial("CVCache.disk"))
    , m_defaultTimeoutInterval(defaultTimeoutInterval)
{
}

// The disk jobs hold no reference to the cache, so the destructor waits for them itself.
CVCache::~CVCache() { waitForDiskOperations(); }

void CVCache::load()
{
    std::error_code ignored;
    std::filesystem::create_directories(m_directory, ignored);
    // A missing or damaged index is an empty cache; files it no longer
    // names stay unreferenced.
    if (auto bytes = ns::Files::read(m_directory / kIndexFileName)) {
        if (auto index = ns::PropertyList::propertyListWithData(*bytes); index && index->is_object()) {
            for (const auto& [key, expiry] : index->items()) {
                if (expiry.is_number())
                    m_cacheDictionary[key] = expiry.get<double>();
            }
        }
    }
    // Expired files go now; their keys stay (absent) until stored or removed.
    double time = now();
    for (const auto& [key, expiry] : m_cacheDictionary) {
        // An expiry equal to the current time already counts as expired, as in hasCacheForKey.
        if (expiry <= time)
            std::filesystem::remove(pathForKey(key), ignored);
    }
}

std::filesystem::path CVCache::pathForKey(std::string_view key) const
{
    // Any key gives 64 hex digits, so no data file can take the index's name and long URLs still
    // fit.
    return m_directory / sec::Digest::hexDigest(sec::DigestAlgorithm::SHA256, key);
}

void CVCache::waitForDiskOperations() const
{
    // The queue is serial, so an empty synchronous job returns only once the earlier ones are
    // done. A job on this queue must not call this, as it would wait for itself.
    m_diskQueue->sync([] {});
}

// ---- reading ---------------------------------------------------------------------------

bool CVCache::hasCacheForKey(std::string_view key) const
{
    {
        // The lock is released before the wait below, so a slow write does not hold up other users
        // of the map.
        std::lock_guard lock(m_lock);
        auto found = m_cacheDictionary.find(key);
        if (found == m_cacheDictionary.end() || found->second <= now())
            return false;
    }
    waitForDiskOperations();
    std::error_code ignored;
    // The map alone is not enough: the file may be missing although the key is still live.
    return std::filesystem::exists(pathForKey(key), ignored);
}

std::optional<ns::Data> CVCache::dataForKey(std::string_view key) const
{
    if (!hasCacheForKey(key))
        return std::nullopt;
    // The file can still vanish between the check and this read, which then counts as absent.
    auto bytes = ns::Files::read(pathForKey(key));
    if (!bytes)
        return std::nullopt;
    return ns::Data(bytes->begin(), bytes->end());
}

std::optional<cg::Image> CVCache::imageForKey(std::string_view key) const
{
    // An expired entry still yields its image as long as its file exists.
    waitForDiskOperations();
    auto bytes = ns::Files::read(pathForKey(key));
    if (!bytes)
        return std::nullopt;
    return cg::Image::decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
}

std::optional<ns::Value> CVCache::plistForKey(std::string_view key) const
{
    auto data = dataForKey(key);
    if (!data)
        return std::nullopt;
    return ns::PropertyList::propertyListWithData(*data);
}

// ---- writing ---------------------------------------------------------------------------

void CVCache::setData(ns::Data data, std::string_view key) { setData(std::move(data), key, defaultTimeoutInterval()); }

void CVCache::setData(ns::Data data, std::string_view key, double timeoutInterval)
{
    if (key == kIndexFileName)
        return;
    // The path is computed now and the data moved into the job, because the key is only a view and
    // may be gone when the job runs. Queueing comes before setExpiry, so a reader that finds the
    // new expiry also waits for this write.
    m_diskQueue->async([path = pathForKey(key), data = std::move(data)] {
        ns::Files::writeAtomically(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    });
    setExpiry(key, timeoutInterval);
}

void CVCache::setImage(const cg::Image& image, std::string_view key) { setImage(image, key, defaultTimeoutInterval()); }

void CVCache::setImage(const cg::Image& image, std::string_view key, double timeoutInterval)
{
    // An image that cannot be encoded stores nothing and leaves an earlier entry of the key as it
    // was.
    if (auto png = image.pngData())
        setData(std::move(*png), key, timeoutInterval);
}

void CVCache::setPlist(const ns::Value& plist, std::string_view key) { setPlist(plist, key, defaultTimeoutInterval()); }

void CVCache::setPlist(const ns::Value& plist, std::string_view key, double timeoutInterval)
{
    if (auto bytes = ns::PropertyList::dataWithPropertyList(plist, ns::PropertyList::Format::Binary))
        setData(ns::Data(bytes->begin(), bytes->end()), key, timeoutInterval);
}

void CVCache::copyFilePath(const std::filesystem::path& path, std::string_view key)
{
    copyFilePath(path, key, defaultTimeoutInterval());
}

void CVCache::copyFilePath(const std::filesystem::path& path, std::string_view key, double timeoutInterval)
{
    if (key == kIndexFileName)
        return;
    // Without this wait an earlier queued write for the same key could land after the copy and
    // replace it.
    waitForDiskOperations();
    std::error_code ignored;
    std::filesystem::copy_file(path, pathForKey(key), std::filesystem::copy_options::overwrite_existing, ignored);
    setExpiry(key, timeoutInterval);
}

void CVCache::setExpiry(std::string_view key, double timeoutInterval)
{
    {
        std::lock_guard lock(m_lock);
        // A store at time 1000 with the default 86400 seconds expires at 87400; storing again
        // restarts the interval.
        m_cacheDictionary[std::string(key)] = now() + timeoutInterval;
    }
    scheduleIndexSave(kIndexSaveDelay);
}

void CVCache::removeCacheForKey(std::string_view key)
{
    if (key == kIndexFileName)
        return;
    // Queued behind earlier writes, so a store followed by a removal ends with no file.
    m_diskQueue->async([path = pathForKey(key)] {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    });
    {
        std::lock_guard lock(m_lock);
        // Looked up first because std::map::erase takes a key of another type, such as a
        // string_view, only from C++23 on.
        if (auto found = m_cacheDictionary.find(key); found != m_cacheDictionary.end())
            m_cacheDictionary.erase(found);
    }
    scheduleIndexSave(0);
}

void CVCache::clearCache()
{
    std::map<std::string, double, std::less<>> entries;
    {
        std::lock_guard lock(m_lock);
        // The swap empties the map in one step, so hashing and queueing below run without the
        // lock. Only files the map named are deleted.
        entries.swap(m_cacheDictionary);
    }
    for (const auto& entry : entries) {
        m_diskQueue->async([path = pathForKey(entry.first)] {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        });
    }
    scheduleIndexSave(0);
}

// ---- the index -------------------------------------------------------------------------

// A burst of stores gives one write: each store moves the save 0.3 s on. A
// removal saves at once (no delay).
void CVCache::scheduleIndexSave(double delay)
{
    std::weak_ptr<CVCache> weak = weak_from_this();
    // m_saveTimer is touched only in blocks on the main queue, so it needs no lock. The weak
    // pointer keeps a waiting save from prolonging the cache's life.
    gcd::Queue::main()->async([weak, delay] {
        auto cache = weak.lock();
        if (!cache)
            return;
        // Stores at 0.0 s and 0.2 s lead to one save at 0.5 s. A removal at 0.3 s cancels that
        // timer and saves at once, which covers the stores too, as the whole map is written.
        if (cache->m_saveTimer)
            cache->m_saveTimer->invalidate();
        cache->m_saveTimer.reset();
        if (delay <= 0) {
            cache->saveIndex();
            return;
        }
        cache->m_saveTimer = ns::Timer::scheduled(delay, false, [weak](ns::Timer&) {
            if (auto owner = weak.lock())
                owner->saveIndex();
        });
    });
}

void CVCache::saveIndex()
{
    // Held through the file write as well, so stores and lookups on other threads wait until the
    // index is written.
    std::lock_guard lock(m_lock);
    ns::Value index = ns::Value::object();
    for (const auto& [key, expiry] : m_cacheDictionary)
        index[key] = ns::PropertyList::date(expiry);
    if (auto bytes = ns::PropertyList::dataWithPropertyList(index, ns::PropertyList::Format::Binary))
        ns::Files::writeAtomically(m_directory / kIndexFileName, *bytes);
}
