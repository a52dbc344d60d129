#include "community/CommunityLog.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"

#include <array>
#include <string_view>

namespace {

bool isSecretName(std::string_view name)
{
    static constexpr std::array<std::string_view, 5> kSecrets { "token", "password", "key", "pwd", "repassword" };
    std::string lower = ns::lowercase(name);
    for (std::string_view secret : kSecrets)
        if (lower == secret || lower.ends_with("_" + std::string(secret)))
            return true;
    return false;
}

}  // namespace

ns::Value CommunityLog::redacted(const ns::Value& value)
{
    if (value.is_array()) {
        ns::Value out = ns::Value::array();
        for (const auto& item : value)
            out.push_back(redacted(item));
        return out;
    }
    if (!value.is_object())
        return value;
    ns::Value out = ns::Value::object();
    for (auto it = value.begin(); it != value.end(); ++it)
        out[it.key()] = isSecretName(it.key()) ? ns::Value("***") : redacted(it.value());
    return out;
}

ns::Value CommunityLog::redacted(const AFUtils::QueryFields& fields)
{
    ns::Value out = ns::Value::array();
    for (const auto& [name, value] : fields)
        out.push_back(ns::Value::array({ name, isSecretName(name) ? std::string("***") : value }));
    return out;
}

void CommunityLog::log(const std::string& what, const ns::Value& value)
{
    ns::logf("%@: %@", what, redacted(value).dump());
}
