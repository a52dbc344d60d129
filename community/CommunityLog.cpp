/*
 * Masks secrets in JSON values, field lists and URLs before they are written to the log. The three
 * redacting functions build new results and leave their input unchanged, and they share one test
 * of secret names. URLs get a second test for names whose values carry encoded credentials. log
 * sends its value through redacted before dumping it.
 */
#include "community/CommunityLog.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"

#include <array>
#include <string_view>

namespace {

// Case is ignored, and a secret word must be the whole name or follow an underscore: "PWD" and
// "user_token" match, "monkey" does not.
bool isSecretName(std::string_view name)
{
    static constexpr std::array<std::string_view, 5> kSecrets { "token", "password", "key", "pwd", "repassword" };
    std::string lower = ns::lowercase(name);
    for (std::string_view secret : kSecrets)
        if (lower == secret || lower.ends_with("_" + std::string(secret)))
            return true;
    return false;
}

// Query fields whose values the trading server decodes into the user's
// password or token.
bool isEncodedSecretName(std::string_view name)
{
    static constexpr std::array<std::string_view, 4> kEncoded { "login", "active", "logout", "placeorder" };
    for (std::string_view encoded : kEncoded)
        if (name == encoded)
            return true;
    return false;
}

}  // namespace

// Only secret values change; order, separators and fragment stay. "/t?login=abc&id=7#x" becomes
// "/t?login=***&id=7#x".
std::string CommunityLog::redactedUrl(std::string_view url)
{
    std::size_t query = url.find('?');
    if (query == std::string_view::npos)
        return std::string(url);
    std::size_t fragment = url.find('#', query);
    std::string_view tail = fragment == std::string_view::npos ? std::string_view() : url.substr(fragment);
    std::string_view fields =
        url.substr(query + 1, fragment == std::string_view::npos ? std::string_view::npos : fragment - query - 1);
    std::string out(url.substr(0, query + 1));
    std::size_t start = 0;
    // The test is <= so that an empty last field is still visited: for "a=1&" start reaches 4, the
    // length, and the closing '&' is written back.
    while (start <= fields.size()) {
        std::size_t end = fields.find('&', start);
        std::string_view field =
            fields.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::size_t equals = field.find('=');
        // Without '=' the name is the whole field, which is then copied as it stands because it
        // has no value to hide.
        std::string_view name = field.substr(0, equals);
        if (start > 0)
            out += '&';
        if (equals != std::string_view::npos && (isSecretName(name) || isEncodedSecretName(name)))
            out += std::string(name) + "=***";
        else
            out += field;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return out + std::string(tail);
}

// Walks arrays and objects recursively and returns other values unchanged. Array items have no
// name, so only the keys of objects inside them can trigger masking.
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
    // A secret key hides its whole value, even an object or array, without descending into it.
    for (auto it = value.begin(); it != value.end(); ++it)
        out[it.key()] = isSecretName(it.key()) ? ns::Value("***") : redacted(it.value());
    return out;
}

// Gives an array of pairs, such as [["id","7"],["token","***"]], because an object would lose the
// field order and merge repeated names.
ns::Value CommunityLog::redacted(const AFUtils::QueryFields& fields)
{
    ns::Value out = ns::Value::array();
    for (const auto& [name, value] : fields)
        out.push_back(ns::Value::array({ name, isSecretName(name) ? std::string("***") : value }));
    return out;
}

void CommunityLog::log(const std::string& what, const ns::Value& value)
{
    // Only `value` is masked; `what` is logged as given, so callers must keep secrets out of it.
    ns::logf("%@: %@", what, redacted(value).dump());
}
