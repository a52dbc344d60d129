/*
 * Turns a reply body into a token record or into nothing. The body is parsed once, the two
 * required strings are checked, and then the optional fields are filled in. A lifetime that is
 * present but unreadable rejects the whole reply, while an absent or null one leaves the default
 * of 0.
 */
#include "social/platforms/handlers/MingleTokenReply.h"

#include "platform/foundation/Text.h"
#include "social/CVUtils.h"

#include <charconv>
#include <cmath>

namespace {

// A lifetime in whole seconds, or nothing when the value is none.
std::optional<long long> tokenLifetimeOf(const CVJsonValue& value)
{
    double seconds = 0;
    if (value.is_number_unsigned()) {
        seconds = static_cast<double>(value.get<std::uint64_t>());
    } else if (value.is_number()) {
        seconds = value.get<double>();
    } else if (value.is_string()) {
        const std::string text = ns::trimWhitespace(value.get_ref<const std::string&>());
        // Blank text counts as a lifetime of 0, not as a failure, so the reply is still accepted.
        if (text.empty())
            return 0;
        const char* end = text.data() + text.size();
        auto [stop, error] = std::from_chars(text.data(), end, seconds);
        // The number must use up the whole text: "7200.9" passes, while "7200s" stops at the s and
        // is refused.
        if (error != std::errc() || stop != end)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // 2^63 is the first double past the range of long long.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 9223372036854775808.0)
        return std::nullopt;
    // The range check above keeps this cast defined; 7200.9 becomes 7200.
    return static_cast<long long>(seconds);
}

}  // namespace

std::optional<MingleTokenReply> MingleTokenReply::read(std::string_view body)
{
    std::optional<CVJsonValue> reply = CVUtils::JSONValue(body);
    if (!reply || !reply->is_object())
        return std::nullopt;
    // A value of another type reads like a missing key, so a numeric refresh_token is dropped
    // without failing the reply.
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto found = reply->find(key);
        if (found == reply->end() || !found->is_string())
            return std::nullopt;
        return found->get<std::string>();
    };
    MingleTokenReply out;
    std::optional<std::string> token = text("access_token");
    std::optional<std::string> openId = text("openid");
    if (!token || token->empty() || !openId || openId->empty())
        return std::nullopt;
    out.accessToken = std::move(*token);
    out.openId = std::move(*openId);
    out.refreshToken = text("refresh_token");
    if (auto expires = reply->find("expires_in"); expires != reply->end() && !expires->is_null()) {
        std::optional<long long> seconds = tokenLifetimeOf(*expires);
        if (!seconds)
            return std::nullopt;
        out.expiresIn = *seconds;
    }
    return out;
}
