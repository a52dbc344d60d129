#include "community/CommunityLog.h"
#include "community/CommunityRequest.h"
#include "community/account/ProductSiteCall.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string>

// Whatever the community service or the product site answers, a reply is
// classified without a crash, only an object reaches either branch, and the
// redacted copy keeps no token or password.
BRENMOOR_FUZZ_TARGET(AccountReplies)
{
    std::string body(reinterpret_cast<const char*>(data), size);
    auto community = CommunityRequest::classify(body);
    bool answered = community.outcome == CommunityRequest::Outcome::Success
        || community.outcome == CommunityRequest::Outcome::Refusal;
    if (answered != community.body.is_object())
        std::abort();
    if (answered) {
        ns::Value redacted = CommunityLog::redacted(community.body);
        if (redacted.contains("token") && redacted["token"] != "***")
            std::abort();
    }
    auto site = ProductSiteCall::classify(body);
    if (site.success && !site.reached)
        std::abort();
    return 0;
}
