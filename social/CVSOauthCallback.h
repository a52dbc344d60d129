#pragma once
// The end of a web login: the sharing service sends the login page to the
// platform's callback path with the new account in the query, plain or
// enciphered after "ud_get=". Only the sharing service may end a login, so
// a callback counts only on the scheme, host and port of its base URL; a
// page elsewhere that navigates to the same path plants nothing.

#include "platform/net/URL.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

class CVSOauthCallback {
public:
    using Pairs = std::map<std::string, std::string>;

    static constexpr const char* kCipherMarker = "ud_get=";

    // The URL's path is the callback path and it is on the service's origin.
    static bool isCallback(
        std::string_view url, const std::optional<net::URL>& serviceURL, std::string_view callbackPath);
    // The pairs of a callback's query, deciphered first when it carries
    // "ud_get="; none when that does not decipher.
    static std::optional<Pairs> readQuery(std::string_view query);
    // Split at "&", then at the first "=", then percent-decoded; a piece
    // without "=" or with a broken escape is left out, a name given twice
    // keeps its first value.
    static Pairs parseUrl(std::string_view query);
};
