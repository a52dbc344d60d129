#pragma once
// The one way the account screens log a reply or a field list: values under
// the names "token", "password", "key" (and the trading "pwd" forms), at any
// depth, are written as "***", so no secret reaches the log.

#include "AFLib/AFUtils.h"
#include "platform/foundation/ValueFwd.h"

#include <string>

class CommunityLog {
public:
    static ns::Value redacted(const ns::Value& value);
    static ns::Value redacted(const AFUtils::QueryFields& fields);
    // Logs "<what>: <redacted value>".
    static void log(const std::string& what, const ns::Value& value);
};
