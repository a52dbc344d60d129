/*
 * Keeps archived objects in the disk cache and small strings in a property list in the documents
 * directory. Cache calls go straight to one CVCache under the key the caller gives, which
 * getKeyNameFromClassName can build. Document values are read from the file at each call, with no
 * copy in memory; a write reads the whole dictionary, changes one entry and writes everything
 * back.
 */
#include "social/CVSCacheManager.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PropertyList.h"
#include "social/CVCache.h"
#include "social/CVSDataManagerSet.h"

namespace {

constexpr double kEntryLifeInDays = 7;

std::filesystem::path documentPath(const char* name) { return ns::AppHome::documentsDirectory() / name; }

// The dictionary of a property-list file; empty when missing or unreadable.
ns::Value readDictionary(const std::filesystem::path& path)
{
    std::optional<std::string> bytes = ns::Files::read(path);
    if (!bytes)
        return ns::Value::object();
    std::optional<ns::Value> value = ns::PropertyList::propertyListWithData(*bytes);
    return value && value->is_object() ? *value : ns::Value::object();
}

bool writeDictionary(const ns::Value& dictionary, const std::filesystem::path& path)
{
    std::optional<std::string> bytes =
        ns::PropertyList::dataWithPropertyList(dictionary, ns::PropertyList::Format::XML);
    return bytes && ns::Files::writeAtomically(path, *bytes);
}

}  // namespace

CVSCacheManager& CVSCacheManager::shareInstance()
{
    ns::requireMainThread();
    static CVSCacheManager manager;
    return manager;
}

CVSCacheManager::CVSCacheManager()
    : m_cache(CVCache::currentCache())
{
    // This multiplies the cache's own default, so it must run once per cache: with a default of
    // one day, a second run would give 49 days instead of 7.
    m_cache->setDefaultTimeoutInterval(m_cache->defaultTimeoutInterval() * kEntryLifeInDays);
}

std::string CVSCacheManager::getKeyNameFromClassName(std::string_view className)
{
    // Bars are kept per record, so the key needs the current hash: "abc" gives "CVSBarEntity-abc".
    // The form must match the key CVSDataManager builds from its identifier, or the two would use
    // different entries.
    if (className == "CVSBarEntity")
        return std::string(className) + "-" + CVSDataManagerSet::shareInstance().currentDataHash().value_or("(null)");
    return std::string(className);
}

std::optional<ns::Data> CVSCacheManager::cacheData(std::string_view key) const { return m_cache->dataForKey(key); }

void CVSCacheManager::setCacheData(ns::Data archive, std::string_view key)
{
    m_cache->setData(std::move(archive), key);
}

bool CVSCacheManager::hasCacheForKey(std::string_view key) const { return m_cache->hasCacheForKey(key); }

std::optional<std::string> CVSCacheManager::getValueFromDocument(std::string_view key) const
{
    ns::Value dictionary = readDictionary(documentPath(kDocumentFileName));
    const ns::Value* value = ns::find(dictionary, key);
    // A stored value of another type is reported as missing.
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

void CVSCacheManager::setValueInDocument(std::string_view value, std::string_view key)
{
    const std::filesystem::path path = documentPath(kDocumentFileName);
    ns::Value dictionary = readDictionary(path);
    const std::filesystem::path older = documentPath(kOlderDocumentFileName);
    std::error_code missing;
    // The error code keeps exists() from throwing; on an error the older file counts as absent.
    const bool migrating = std::filesystem::exists(older, missing);
    if (migrating) {
        // Taken over once: what was written here since wins over the older file.
        ns::Value merged = readDictionary(older);
        for (const auto& [name, stored] : dictionary.items())
            merged[name] = stored;
        dictionary = std::move(merged);
    }
    dictionary[std::string(key)] = std::string(value);
    if (!writeDictionary(dictionary, path)) {
        ns::logf("CVSocial: could not write %@", path.string());
        return;
    }
    // Removed only after the merged dictionary is written, so a failed write leaves the older
    // values for the next attempt.
    if (migrating)
        std::filesystem::remove(older, missing);
}
