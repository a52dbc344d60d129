#pragma once
// The one way the account screens and the trading client log a reply, a
// field list or a URL: values under the names "token", "password", "key"
// (and the trading "pwd" forms), at any depth, are written as "***", and so
// are the trading server's encoded query values (login, active, logout,
// placeorder), which carry the password or the token: no secret reaches the
// log.

#include "AFLib/AFUtils.h"
#include "platform/foundation/ValueFwd.h"

#include <string>
#include <string_view>

class CommunityLog {
public:
    static ns::Value redacted(const ns::Value& value);
    static ns::Value redacted(const AFUtils::QueryFields& fields);
    // The URL with the values of secret query fields replaced by "***".
    static std::string redactedUrl(std::string_view url);
    // Logs "<what>: <redacted value>".
    static void log(const std::string& what, const ns::Value& value);
};
