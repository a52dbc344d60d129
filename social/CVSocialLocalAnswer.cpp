/*
 * Builds a failure response locally and delivers it by a main loop post, so a completion never
 * runs inside the caller's own call.
 */
#include "social/CVSocialLocalAnswer.h"

#include "platform/foundation/RunLoop.h"

#include <utility>

CVSocialResponseEntity CVSocialLocalAnswer::notSent(std::string message, int responseType)
{
    CVSocialResponseEntity response;
    response.responseCode = CVSocialResponseEntity::kNetworkFailure;
    response.responseType = responseType;
    response.message = std::move(message);
    return response;
}

void CVSocialLocalAnswer::later(CVSocialCompletion completion, CVSocialResponseEntity response)
{
    if (!completion)
        return;
    // Both are moved into the posted closure, which outlives this call.
    ns::RunLoop::main().post(
        [completion = std::move(completion), response = std::move(response)] { completion(response); });
}
