#include "social/platforms/handlers/MingleTokenReply.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>

// Any answer of the open platform to a code exchange: an account read from it
// has a token and an open id, and a lifetime that is no negative time.
BRENMOOR_FUZZ_TARGET(MingleTokenReply)
{
    std::optional<MingleTokenReply> reply =
        MingleTokenReply::read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (reply && (reply->accessToken.empty() || reply->openId.empty() || reply->expiresIn < 0))
        std::abort();
    return 0;
}
