#pragma once
// What the Mingle open platform answers when a login code is exchanged for a
// token: {"access_token", "openid", "refresh_token", "expires_in", ...}, or
// an error reply {"errcode", "errmsg"}, which is no account.

#include <optional>
#include <string>
#include <string_view>

struct MingleTokenReply {
    std::string accessToken;
    std::string openId;
    std::optional<std::string> refreshToken;
    // Seconds the token lives, whole seconds; 0 when the reply gives none.
    long long expiresIn { 0 };

    // Nothing for an error reply, text that is no JSON object, a token or
    // open id that is missing or empty, or an `expires_in` that is no
    // lifetime (negative, past the range of seconds, not a number). The
    // lifetime is a number or its decimal text; a fraction is cut off.
    static std::optional<MingleTokenReply> read(std::string_view body);
};
