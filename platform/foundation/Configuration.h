#pragma once
// The application's configuration: server hosts and ports, tokens, keys and
// version texts. Defaults come from resources/config/settings.json; the JSON
// file named by BRENMOOR_CONFIG overrides them key by key (objects merge).
// Keys are paths with dots: "market.host".
//
// Secrets live here as settings so that no key is written in code; nothing
// in this class logs a value.

#include "platform/foundation/Value.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

class Configuration {
public:
    static Configuration& shared();

    // The value at a dotted path, or nullopt when absent.
    std::optional<Value> value(std::string_view path) const;
    std::string string(std::string_view path, std::string_view fallback = {}) const;
    long long integer(std::string_view path, long long fallback = 0) const;
    double real(std::string_view path, double fallback = 0) const;
    bool boolean(std::string_view path, bool fallback = false) const;

    // Overrides one value in memory (tests, the simulator pointing the client
    // at its ports). Creates intermediate objects as needed.
    void set(std::string_view path, Value value);
    // Reloads defaults and the override file, dropping in-memory changes.
    void reload();

    // Problems met while loading (unreadable or malformed files), for the log
    // and for tests; loading never fails as a whole.
    std::string loadProblems() const;

private:
    Configuration();
    void loadLocked();

    mutable std::mutex m_mutex;
    Value m_root = Value::object();
    std::string m_problems;
};

}  // namespace ns
