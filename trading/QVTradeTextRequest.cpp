/*
 * Runs one GET and brings both outcomes to a single completion: success passes the body text,
 * failure an empty Reply.
 */
#include "trading/QVTradeTextRequest.h"

#include "AFLib/libs/http/QLHTTPRequestOperation.h"
#include "community/CommunityLog.h"
#include "platform/foundation/Log.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"

std::shared_ptr<QLHTTPRequestOperation> QVTradeTextRequest::get(const std::string& url, Completion completion)
{
    ns::logf(" trade request %@", CommunityLog::redactedUrl(url));
    auto operation = QLHTTPRequestOperation::initWithRequest(net::URLRequest(net::URL::fromString(url)));
    // Both blocks are set before start(), so no outcome can arrive without a handler. They hold
    // their own copies of completion and url, which outlive this call.
    operation->setCompletionBlockWithSuccess(
        [completion](QLHTTPRequestOperation& op, const QLResponseObject&) {
            completion(Reply { true, op.responseString() });
        },
        [completion, url](QLHTTPRequestOperation&, const ns::Error& error) {
            ns::logf(" trade request %@ failed: %@", CommunityLog::redactedUrl(url), error.localizedDescription());
            completion(Reply {});
        });
    operation->start();
    return operation;
}
