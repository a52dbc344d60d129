#pragma once
// The application bundle: its resources folder, its information dictionary
// and its string tables.
//
// The main bundle's resources are the folder named by BRENMOOR_RESOURCES,
// else the build's resources folder. The information dictionary is
// <resources>/Info.plist over built-in defaults. String tables are
// <resources>/strings/<table>.strings in the platform's strings format
// ("key" = "value"; with comments and escapes, UTF-8 or UTF-16 with a byte
// order mark) or as a property list; each is read once and kept.

#include "platform/foundation/Value.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

class Bundle {
public:
    static Bundle& main();

    explicit Bundle(std::filesystem::path resources);

    const std::filesystem::path& resourcePath() const { return m_resources; }

    // <resources>/<subdirectory>/<name>.<extension>, or <name> as it is when
    // the extension is empty; nullopt when there is no such file.
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view extension,
                                                         std::string_view subdirectory = {}) const;
    // The same as a "file://" URL.
    std::optional<std::string> URLForResource(std::string_view name, std::string_view extension,
                                              std::string_view subdirectory = {}) const;
    std::optional<Data> contentsOfResource(std::string_view name, std::string_view extension,
                                           std::string_view subdirectory = {}) const;

    const Value& infoDictionary() const { return m_info; }
    // Null when absent.
    Value objectForInfoDictionaryKey(std::string_view key) const;
    std::string executableName() const;
    std::string bundleIdentifier() const;
    std::string shortVersionString() const;
    std::string version() const;

    // The text for `key` in the table ("Localizable" when empty). A missing
    // key gives `value` when it is not empty, else the key itself.
    std::string localizedString(std::string_view key, std::string_view value = {}, std::string_view table = {}) const;

    static constexpr const char* kExecutableKey = "CFBundleExecutable";
    static constexpr const char* kIdentifierKey = "CFBundleIdentifier";
    static constexpr const char* kShortVersionKey = "CFBundleShortVersionString";
    static constexpr const char* kVersionKey = "CFBundleVersion";

private:
    using Table = std::map<std::string, std::string, std::less<>>;
    std::shared_ptr<const Table> table(const std::string& name) const;

    std::filesystem::path m_resources;
    Value m_info = Value::object();
    mutable std::mutex m_mutex;
    mutable std::map<std::string, std::shared_ptr<const Table>> m_tables;
};

}  // namespace ns
