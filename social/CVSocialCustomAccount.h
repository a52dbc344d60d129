#pragma once
// An account of the caller's own user system, registered with the sharing
// service as it is.

#include "social/platforms/CVJsonBase.h"

#include <optional>
#include <string>

struct CVSocialCustomAccount {
    explicit CVSocialCustomAccount(std::string userName = {})
        : userName(std::move(userName))
    {
    }

    std::string userName;
    std::optional<std::string> usid;
    // "male" or "female"; other values are not sent.
    std::optional<std::string> gender;
    std::optional<std::string> profileUrl;
    std::optional<std::string> iconUrl;
    // Seconds since 1970.
    std::optional<double> birthday;
    std::optional<CVJsonValue> customData;
};
