#pragma once
// The user-defaults store: a dictionary of property-list values kept in
// memory and in Library/Preferences/<bundle identifier>.plist (a binary
// property list).
//
// Changes are written behind: a background thread writes them about a second
// after the first change not yet written, synchronize() writes at once, and the store writes
// what is left when it is destroyed (the standard store at process exit).
// Every write replaces the file atomically, so a crash leaves the old or the
// new file, never a broken one. synchronize() also reads what another
// process wrote, keeping this store's unsynchronized changes on top; an
// advisory lock on <file>.lock keeps two processes' synchronize() apart.
//
// A file that cannot be read as a dictionary is moved aside to
// <file>.corrupt, or <file>.corrupt.2 and up when an earlier damaged copy
// is kept there (Files::moveAside), and logged; the store then starts
// empty. One that is not a plain file (a FIFO) is not read, and is replaced
// at the next write. Registered
// defaults answer for absent keys and are never written. Thread-safe.

#include "platform/foundation/Value.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

namespace ns {

class UserDefaults {
public:
    // Created on first use over the application home's preferences file.
    static UserDefaults& standard();
    // Tests: writes and drops the standard store; the next standard() reads
    // the file again.
    static void resetStandard();

    explicit UserDefaults(std::filesystem::path file);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Null when absent (and no default is registered).
    Value objectForKey(std::string_view key) const;
    // A string, or a number's text; nullopt for anything else.
    std::optional<std::string> stringForKey(std::string_view key) const;
    // Numbers convert, a string gives its leading number, anything else 0.
    long long integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    // Numbers, and strings such as "YES", "true" or "1".
    bool boolForKey(std::string_view key) const;
    // Null unless the value is a dictionary (an array).
    Value dictionaryForKey(std::string_view key) const;
    Value arrayForKey(std::string_view key) const;
    std::optional<Data> dataForKey(std::string_view key) const;

    // A null value removes the key. A value holding a null inside cannot be
    // stored: it is refused (false, logged) and the old value stays.
    bool setObject(const Value& value, std::string_view key);
    void setInteger(long long value, std::string_view key) { setObject(value, key); }
    void setDouble(double value, std::string_view key) { setObject(value, key); }
    void setBool(bool value, std::string_view key) { setObject(value, key); }
    void removeObjectForKey(std::string_view key);

    // Adds to the registered defaults (a dictionary), key by key.
    void registerDefaults(const Value& defaults);
    // Everything stored, over the registered defaults.
    Value dictionaryRepresentation() const;

    // Merges what another process wrote, writes pending changes; false when
    // the file could not be written (the changes stay pending).
    bool synchronize();

    const std::filesystem::path& file() const { return m_file; }

private:
    struct Stamp {
        unsigned long long inode { 0 }, size { 0 };
        long long modified { 0 };
        bool operator==(const Stamp&) const = default;
    };

    static Stamp stampOf(const std::filesystem::path& file);
    const Value* lookup(std::string_view key) const;  // under m_mutex
    std::optional<Value> load(Stamp& stamp);          // nullopt: moved aside
    void writeBehind();

    const std::filesystem::path m_file;
    mutable std::mutex m_mutex;  // the values; never held during file work
    Value m_values = Value::object();
    Value m_registered = Value::object();
    std::set<std::string, std::less<>> m_changed;  // keys set or removed since the last write
    std::mutex m_fileMutex;  // one file operation at a time
    Stamp m_stamp;           // the file as last read or written
    bool m_writeFailed { false };
    std::condition_variable m_wake;
    bool m_stopping { false };
    std::thread m_writer;
};

}  // namespace ns
