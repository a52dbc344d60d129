#pragma once
// What a URLConnection tells its delegate, on the thread of the run loop the
// connection is scheduled in. Every method is optional.

#include "platform/foundation/Error.h"
#include "platform/net/AuthenticationChallenge.h"
#include "platform/net/CachedURLResponse.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLRequest.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace net {

class URLConnection;

class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;

    // A redirect reply arrived: the request to send next (the proposed one by
    // default), or nullopt to refuse it, which delivers the redirect reply
    // itself as the response.
    virtual std::optional<URLRequest> willSendRequest(URLConnection&, URLRequest request, const HTTPURLResponse& redirectResponse)
    {
        return request;
    }
    // The server's chain is up for judgement (https only), or a 401 reply
    // asks for Basic credentials; see AuthenticationChallenge for the
    // answers.
    virtual void willSendRequestForAuthenticationChallenge(URLConnection&, AuthenticationChallenge& challenge)
    {
        challenge.performDefaultHandling();
    }
    // A redirect must send the body of `request` again, but its body
    // stream has been read: a fresh stream, or nullptr to stop at the
    // redirect (its reply is then the response).
    virtual std::shared_ptr<InputStream> needNewBodyStream(URLConnection&, const URLRequest& request) { return nullptr; }
    virtual void didSendBodyData(URLConnection&, long long bytesWritten, long long totalBytesWritten,
                                 long long totalBytesExpectedToWrite) {}
    virtual void didReceiveResponse(URLConnection&, const HTTPURLResponse&) {}
    // Returns how many bytes were taken. Taking fewer pauses the transfer
    // (the server is not read meanwhile) until URLConnection::resumeReceiving();
    // then the bytes not taken come again.
    virtual std::size_t didReceiveData(URLConnection&, std::span<const std::uint8_t> data) { return data.size(); }
    // The reply may go into the response cache (URLCache): what to keep,
    // the proposed reply by default, or nullopt to keep nothing. Asked once
    // the whole body has come, just before didFinishLoading.
    virtual std::optional<CachedURLResponse> willCacheResponse(URLConnection&, const CachedURLResponse& proposed)
    {
        return proposed;
    }
    virtual void didFinishLoading(URLConnection&) {}
    virtual void didFailWithError(URLConnection&, const ns::Error&) {}
    // Names the rule by which this delegate judges server certificates:
    // https connections whose delegates give the same name may share a
    // connection to a server, judged once when it was opened. nullopt (the
    // default) gives every connection its own judgement on a connection of
    // its own.
    virtual std::optional<std::string> serverTrustPolicyName(URLConnection&) { return std::nullopt; }
};

}  // namespace net
