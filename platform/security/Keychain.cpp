#include "platform/security/Keychain.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

namespace sec {

namespace fs = std::filesystem;

namespace {

// One lock for every handle: two handles over one file must not interleave
// their read-modify-write.
std::mutex& storeMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The stored dictionary; empty when the file is missing, nullopt when it is
// there but cannot be read (an update must not replace secrets it never
// saw). A file that is not a dictionary is moved aside (never overwritten in
// place), so a damaged store can still be looked at.
std::optional<ns::Value> load(const fs::path& file, ns::ErrorOut error = nullptr)
{
    // Only a file that is not there is an empty store. One that cannot be
    // looked at (no permission, a link through something not a folder) is
    // an error: taken as empty, the next update would write over the
    // secrets it holds.
    struct stat status { };
    if (::stat(file.c_str(), &status) != 0) {
        const int reason = errno;
        if (reason == ENOENT)
            return ns::Value::object();
        ns::Error e = ns::Error::make(
            ns::Error::kPOSIXDomain, reason, "Keychain: " + std::string(std::strerror(reason)) + ": " + file.string());
        e.userInfo()[ns::Error::kFilePathKey] = file.string();
        ns::setError(error, std::move(e));
        return std::nullopt;
    }
    auto bytes = ns::Files::read(file, error);
    if (!bytes)
        return std::nullopt;
    ns::Value stored = ns::Value::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    if (stored.is_object())
        return stored;
    if (ns::Files::moveAside(file))
        ns::log("Keychain: unreadable secrets file moved aside");
    else
        ns::log("Keychain: unreadable secrets file cannot be moved aside");
    return ns::Value::object();
}

// As load(), from a folder of the user's own only: secrets found anywhere
// else are not the user's.
std::optional<ns::Value> loadOwn(const fs::path& file)
{
    if (!ns::AppHome::ensurePrivateFolder(file.parent_path()))
        return std::nullopt;
    return load(file);
}

}  // namespace

Keychain::Keychain()
    : Keychain(ns::AppHome::home() / "Library" / "Keychains" / "secrets.json")
{
}

Keychain::Keychain(fs::path file)
    : m_file(std::move(file))
{
}

std::optional<std::string> Keychain::secret(std::string_view service, std::string_view account) const
{
    std::lock_guard lock(storeMutex());
    std::optional<ns::Value> stored = loadOwn(m_file);
    if (!stored)
        return std::nullopt;
    const ns::Value* accounts = ns::find(*stored, service);
    const ns::Value* value = accounts ? ns::find(*accounts, account) : nullptr;
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::vector<std::string> Keychain::accounts(std::string_view service) const
{
    std::lock_guard lock(storeMutex());
    std::optional<ns::Value> stored = loadOwn(m_file);
    const ns::Value* accounts = stored ? ns::find(*stored, service) : nullptr;
    std::vector<std::string> names;
    if (accounts && accounts->is_object())
        for (const auto& [name, secret] : accounts->items())
            names.push_back(name);
    return names;
}

bool Keychain::setSecret(std::string_view secret, std::string_view service, std::string_view account,
                         ns::ErrorOut error)
{
    return update(service, account, secret, error);
}

bool Keychain::removeSecret(std::string_view service, std::string_view account, ns::ErrorOut error)
{
    return update(service, account, std::nullopt, error);
}

bool Keychain::update(std::string_view service, std::string_view account,
                      const std::optional<std::string_view>& secret, ns::ErrorOut error)
{
    // The file is JSON, which holds only UTF-8 text.
    if (!ns::isValidUtf8(service) || !ns::isValidUtf8(account) || (secret && !ns::isValidUtf8(*secret))) {
        ns::setError(error, ns::Error::make(ns::Error::kCocoaDomain, 2048, "Keychain: text is not UTF-8"));
        return false;
    }
    std::lock_guard lock(storeMutex());
    if (!ns::AppHome::ensurePrivateFolder(m_file.parent_path())) {
        ns::setError(error, ns::Error::make(ns::Error::kPOSIXDomain, EACCES, "Keychain: the folder is not the user's own"));
        return false;
    }

    std::optional<ns::Value> loaded = load(m_file, error);
    if (!loaded)
        return false;
    ns::Value& stored = *loaded;
    std::string serviceKey(service), accountKey(account);
    try {
        // A service entry that is not a dictionary is damage, like an
        // unreadable file: the file as it was is kept aside and the entry
        // starts anew.
        if (const ns::Value* accounts = ns::find(stored, service); accounts && !accounts->is_object()) {
            if (auto bytes = ns::Files::read(m_file))
                ns::Files::writeAtomically(fs::path(m_file).concat(".corrupt"), *bytes);
            ns::log("Keychain: ill-formed entry in the secrets file started anew; the file was kept aside");
            stored[serviceKey] = ns::Value::object();
        }
        if (secret) {
            // The secret it already holds leaves the file as it is.
            const ns::Value* accounts = ns::find(stored, service);
            const ns::Value* held = accounts ? ns::find(*accounts, account) : nullptr;
            if (held && held->is_string() && held->get_ref<const std::string&>() == *secret)
                return true;
            stored[serviceKey][accountKey] = std::string(*secret);
        } else {
            const ns::Value* accounts = ns::find(stored, service);
            if (!accounts || !ns::find(*accounts, account))
                return true;
            stored[serviceKey].erase(accountKey);
            if (stored[serviceKey].empty())
                stored.erase(serviceKey);
        }
        // The temporary file behind an atomic write is created with mode 0600.
        return ns::Files::writeAtomically(m_file, stored.dump(), error);
    } catch (const std::exception& e) {
        ns::setError(error, ns::Error::make(ns::Error::kCocoaDomain, 2048, std::string("Keychain: ") + e.what()));
        return false;
    }
}

}  // namespace sec
