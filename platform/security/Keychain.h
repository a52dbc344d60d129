#pragma once
// The user's secrets (passwords, tokens), kept apart from the user defaults
// so that they never sit in a settings file or a log. One secret per service
// and account.
//
// This stand-in keeps them in a plain JSON file readable only by the user:
// <home>/Library/Keychains/secrets.json, mode 0600, in a folder of the
// user's own (ns::AppHome::ensurePrivateFolder; nothing is read from or
// written to any other), replaced atomically on every change. The file is not encrypted: there is no key on
// this machine that could protect it better than its permissions do.
// Calls from several threads are serialised; the file is read afresh on every
// call, so a second store handle (or process) sees changes at once.

#include "platform/foundation/Error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sec {

class Keychain {
public:
    // The store of the application home.
    Keychain();
    explicit Keychain(std::filesystem::path file);

    // nullopt when no secret is stored (or the file cannot be read).
    std::optional<std::string> secret(std::string_view service, std::string_view account) const;
    // The accounts that hold a secret of the service, in name order.
    std::vector<std::string> accounts(std::string_view service) const;
    // False, with the error, when a text is not UTF-8 or the file cannot be
    // read or written; the old contents stay then.
    bool setSecret(std::string_view secret, std::string_view service, std::string_view account,
                   ns::ErrorOut error = nullptr);
    // True when nothing is stored afterwards (also when nothing was).
    bool removeSecret(std::string_view service, std::string_view account, ns::ErrorOut error = nullptr);

    const std::filesystem::path& file() const { return m_file; }

private:
    bool update(std::string_view service, std::string_view account, const std::optional<std::string_view>& secret,
                ns::ErrorOut error);

    std::filesystem::path m_file;
};

}  // namespace sec
