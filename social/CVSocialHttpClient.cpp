#include "social/CVSocialHttpClient.h"

#include "platform/foundation/MainThread.h"
#include "social/CVSProtocol.h"

std::shared_ptr<CVSocialHttpClient> CVSocialHttpClient::sharedClient()
{
    ns::requireMainThread();
    static std::shared_ptr<CVSocialHttpClient> client;
    // A new base URL setting takes effect with the next request; operations
    // already queued finish on the client that queued them.
    const std::string base = CVSProtocol::shareInstance().baseURL();
    if (!client || !client->baseURL() || client->baseURL()->absoluteString() != base)
        client = CVSocialQLHTTPClient::clientWithBaseURL<CVSocialHttpClient>(net::URL::fromString(base));
    return client;
}
