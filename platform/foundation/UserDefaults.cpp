/*
 * Serves reads from memory and merges changes into a property-list file. Setters update m_values,
 * record the key in m_changed and wake the writer thread, which waits and then calls
 * synchronize(). That takes m_fileMutex, the lock file and then m_mutex, in this order, and holds
 * m_mutex only for the in-memory merge and for recording the outcome, so readers do not wait for
 * the disk.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <sys/stat.h>

namespace ns {

namespace fs = std::filesystem;

namespace {

// A burst of changes settles into one write.
constexpr auto kWriteDelay = std::chrono::seconds(1);

std::mutex g_standardMutex;
std::unique_ptr<UserDefaults> g_standard;

// Property lists have no null.
bool storable(const Value& value)
{
    if (value.is_null() || value.is_discarded())
        return false;
    // Iterating an object yields its values, so {"a": [1, null]} is refused at the second level.
    if (value.is_structured()) {
        for (const auto& item : value) {
            if (!storable(item))
                return false;
        }
    }
    return true;
}

}  // namespace

UserDefaults& UserDefaults::standard()
{
    std::lock_guard lock(g_standardMutex);
    if (!g_standard)
        g_standard = std::make_unique<UserDefaults>(AppHome::preferencesDirectory() / (Bundle::main().bundleIdentifier() + ".plist"));
    return *g_standard;
}

void UserDefaults::resetStandard()
{
    // Declared outside the locked block: the destructor joins the writer and writes the file,
    // which should not happen under g_standardMutex.
    std::unique_ptr<UserDefaults> old;
    {
        std::lock_guard lock(g_standardMutex);
        old = std::move(g_standard);
    }
}

UserDefaults::UserDefaults(fs::path file)
    : m_file(std::move(file))
{
    if (auto values = load(m_stamp))
        m_values = std::move(*values);
    // Started only after the values and the stamp are loaded, since the thread uses both; until
    // then no lock is needed.
    m_writer = std::thread([this] { writeBehind(); });
}

UserDefaults::~UserDefaults()
{
    {
        // Set under the mutex so that the writer cannot miss the wake-up between testing the flag
        // and going to sleep.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_writer.join();
    // The writer exits without writing, so the changes still pending are written here, once it can
    // no longer run.
    synchronize();
}

// Stored values hide registered ones. The pointer leads into the containers, so it may be used
// only while m_mutex is held; objectForKey() copies the value before unlocking.
const Value* UserDefaults::lookup(std::string_view key) const
{
    if (auto it = m_values.find(key); it != m_values.end())
        return &*it;
    if (auto it = m_registered.find(key); it != m_registered.end())
        return &*it;
    return nullptr;
}

Value UserDefaults::objectForKey(std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    const Value* value = lookup(key);
    return value ? *value : Value();
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const
{
    Value value = objectForKey(key);
    // A boolean gives "1" or "0", as description() writes it.
    if (value.is_string() || value.is_number() || value.is_boolean())
        return description(value);
    return std::nullopt;
}

long long UserDefaults::integerForKey(std::string_view key) const { return integerValue(objectForKey(key)); }
double UserDefaults::doubleForKey(std::string_view key) const { return doubleValue(objectForKey(key)); }
bool UserDefaults::boolForKey(std::string_view key) const { return boolValue(objectForKey(key)); }

Value UserDefaults::dictionaryForKey(std::string_view key) const
{
    Value value = objectForKey(key);
    return value.is_object() ? value : Value();
}

Value UserDefaults::arrayForKey(std::string_view key) const
{
    Value value = objectForKey(key);
    return value.is_array() ? value : Value();
}

std::optional<Data> UserDefaults::dataForKey(std::string_view key) const
{
    Value value = objectForKey(key);
    if (!value.is_binary())
        return std::nullopt;
    return dataOf(value);
}

bool UserDefaults::setObject(const Value& value, std::string_view key)
{
    if (value.is_null()) {
        removeObjectForKey(key);
        return true;
    }
    if (!storable(value)) {
        log("UserDefaults: refusing to store a value holding null under \"" + std::string(key) + "\"");
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_values[std::string(key)] = value;
        m_changed.emplace(key);
    }
    m_wake.notify_all();
    return true;
}

void UserDefaults::removeObjectForKey(std::string_view key)
{
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_values.find(key); it != m_values.end())
            m_values.erase(it);
        // Recorded even when the key is absent here: another process may have stored it, and
        // synchronize() must then erase it from what it reads.
        m_changed.emplace(key);
    }
    m_wake.notify_all();
}

void UserDefaults::registerDefaults(const Value& defaults)
{
    if (!defaults.is_object())
        return;
    std::lock_guard lock(m_mutex);
    // Merges the top level only: {"a": 1, "b": 2} updated with {"b": 3} gives {"a": 1, "b": 3},
    // while a nested dictionary is replaced whole.
    m_registered.update(defaults);
}

Value UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(m_mutex);
    Value all = m_registered;
    all.update(m_values);
    return all;
}

// Identifies a file's state by inode, size and modification time in nanoseconds (5 s and 7 ns give
// 5000000007). A missing file gives the all-zero stamp.
UserDefaults::Stamp UserDefaults::stampOf(const fs::path& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return {};
    return { st.st_ino, static_cast<unsigned long long>(st.st_size), st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec };
}

std::optional<Value> UserDefaults::load(Stamp& stamp)
{
    // Taken before reading: if the file changes in between, the older stamp differs at the next
    // synchronize() and the file is read again.
    stamp = stampOf(m_file);
    Error error;
    auto bytes = Files::read(m_file, &error);
    if (!bytes) {
        // A missing file is an empty store, not a failure, so the caller gets a dictionary it can
        // merge into.
        if (error.code() == ENOENT)
            return Value::object();
        log("UserDefaults: cannot read " + m_file.string() + ": " + error.localizedDescription());
        return std::nullopt;
    }
    auto values = PropertyList::propertyListWithData(*bytes, nullptr, &error);
    if (values && values->is_object())
        return values;
    const std::string why = values ? "not a dictionary" : error.localizedFailureReason();
    Error moveError;
    if (std::optional<fs::path> aside = Files::moveAside(m_file, &moveError))
        log("UserDefaults: " + m_file.string() + " is unreadable (" + why + "); moved aside to " + aside->string());
    else
        log("UserDefaults: " + m_file.string() + " is unreadable (" + why
            + ") and cannot be moved aside: " + moveError.localizedDescription());
    // Equals the stamp of a missing file, which is what the path holds after a successful move.
    stamp = {};
    return std::nullopt;
}

bool UserDefaults::synchronize()
{
    std::lock_guard fileLock(m_fileMutex);
    // Another process's read-merge-write must not run between our check and
    // our rename, or one of the two loses its changes.
    FileLock processLock(fs::path(m_file).concat(".lock"));
    bool changedOnDisk = stampOf(m_file) != m_stamp;
    std::optional<Value> disk = changedOnDisk ? load(m_stamp) : std::nullopt;
    // An unreadable file is replaced by everything this store holds.
    bool writeAll = changedOnDisk && !disk;
    Value snapshot;
    std::set<std::string, std::less<>> written;
    {
        std::lock_guard lock(m_mutex);
        // Only keys in m_changed override the disk. With {"a": 1, "b": 2, "c": 3} on disk, "a" set
        // to 5 here and "b" removed, the result is {"a": 5, "c": 3}. Memory takes over the result
        // even when nothing needs writing.
        if (disk) {
            for (const auto& key : m_changed) {
                if (auto it = m_values.find(key); it != m_values.end())
                    (*disk)[key] = *it;
                else
                    disk->erase(key);
            }
            m_values = std::move(*disk);
        }
        if (m_changed.empty() && !writeAll)
            return true;
        // Empties m_changed, so keys changed during the write below collect for the next one.
        written.swap(m_changed);
        snapshot = m_values;
    }
    Error error;
    auto bytes = PropertyList::dataWithPropertyList(snapshot, PropertyList::Format::Binary, &error);
    bool ok = bytes && Files::writeAtomically(m_file, *bytes, &error);
    // Records our own write, so the next call does not take it for another process's; the lock
    // file is still held here.
    if (ok)
        m_stamp = stampOf(m_file);
    std::lock_guard lock(m_mutex);
    if (!ok) {
        // Puts the keys back beside those changed meanwhile, so the next attempt covers both. Only
        // the first failure in a row is logged.
        m_changed.insert(written.begin(), written.end());
        if (!m_writeFailed)
            log("UserDefaults: cannot write " + m_file.string() + ": " + error.localizedDescription());
    }
    m_writeFailed = !ok;
    return ok;
}

void UserDefaults::writeBehind()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || !m_changed.empty(); });
        // Setters also notify, but this predicate tests only m_stopping, so later changes neither
        // shorten nor extend the delay.
        m_wake.wait_for(lock, kWriteDelay, [&] { return m_stopping; });
        if (m_stopping)
            return;
        // synchronize() locks m_mutex itself, so holding it here would deadlock. After a failed
        // write m_changed is not empty, and the loop tries again after the delay.
        lock.unlock();
        synchronize();
        lock.lock();
    }
}

}  // namespace ns
