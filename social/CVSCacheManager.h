#pragma once
// Where the sharing client keeps its records: archived objects in the disk
// cache (entries live 7 days), and a few plain values in the property list
// Documents/".CVSocialData.plist". An older Documents/"CVSocialData.plist"
// is taken over once, on the first write, and then removed.
// Main thread only.

#include "platform/foundation/Data.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CVCache;

class CVSCacheManager {
public:
    static constexpr const char* kDocumentFileName = ".CVSocialData.plist";
    static constexpr const char* kOlderDocumentFileName = "CVSocialData.plist";

    static CVSCacheManager& shareInstance();

    // "CVSBarEntity" becomes "CVSBarEntity-<current identifier>"; any other
    // name is the key itself.
    static std::string getKeyNameFromClassName(std::string_view className);

    std::optional<ns::Data> cacheData(std::string_view key) const;
    void setCacheData(ns::Data archive, std::string_view key);
    bool hasCacheForKey(std::string_view key) const;

    std::optional<std::string> getValueFromDocument(std::string_view key) const;
    void setValueInDocument(std::string_view value, std::string_view key);

private:
    CVSCacheManager();
    std::shared_ptr<CVCache> m_cache;
};
