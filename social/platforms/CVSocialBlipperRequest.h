#pragma once
// One call of the Blipper open API (CVSocialBlipper): the parameters
// serialised, the call run on a URL connection on the main run loop, the
// JSON reply parsed and reported to the delegate. Its class functions build
// the single-sign-on URLs and read the parameters of the URL with which the
// Blipper app returns.
//
// Every call carries its parameters in the query, as the open API takes
// them; a POST also in a multipart body, which has the multipart/form-data
// header only when an image or data parameter goes along. The URL holds the
// access token: it is never logged, and no reply is kept in the response
// cache.

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLConnectionDelegate.h"
#include "platform/uikit/Image.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace net {
class URLConnection;
}

class CVSocialBlipper;
class CVSocialBlipperRequest;

// Every operation is optional.
class CVSocialBlipperRequestDelegate {
public:
    virtual ~CVSocialBlipperRequestDelegate() = default;
    virtual void requestDidReceiveResponse(CVSocialBlipperRequest&, const net::HTTPURLResponse&) { }
    virtual void requestDidReceiveRawData(CVSocialBlipperRequest&, const ns::Data&) { }
    // `request` is null when no call was made (no valid token).
    virtual void requestDidFailWithError(CVSocialBlipperRequest* request, const ns::Error&) { }
    // The parsed reply; a reply holding "error_code" arrives here too.
    virtual void requestDidFinishLoadingWithResult(CVSocialBlipperRequest&, const ns::Value& result) { }
};

class CVSocialBlipperRequest : public net::URLConnectionDelegate,
                               public std::enable_shared_from_this<CVSocialBlipperRequest> {
public:
    // A text, an image (sent as PNG) or raw bytes.
    using ParamValue = std::variant<std::string, ui::Image, ns::Data>;
    // In the order they are sent; a key stands once (setParam replaces).
    using Params = std::vector<std::pair<std::string, ParamValue>>;
    static void setParam(Params& params, std::string key, ParamValue value);

    static std::shared_ptr<CVSocialBlipperRequest> requestWithURL(
        std::string url, std::string httpMethod, Params params, std::weak_ptr<CVSocialBlipperRequestDelegate> delegate);
    static std::shared_ptr<CVSocialBlipperRequest> requestWithAccessToken(const std::string& accessToken,
        std::string url, std::string httpMethod, Params params, std::weak_ptr<CVSocialBlipperRequestDelegate> delegate);

    // `base`, "?" (or "&" when it has a query already) and the text
    // parameters as "key=value" joined by "&", each value escaped with
    // "!*'();:@&=+$,/?%#[]" too; keys go as they are.
    static std::string serializeURL(std::string_view base, const Params& params, std::string_view httpMethod);
    // The value of `name` in the URL text, unescaped; nullopt when the first
    // "name=" does not start the text or follow "#", "&" or "?".
    static std::optional<std::string> getParamValueFromUrl(std::string_view url, std::string_view name);

    ~CVSocialBlipperRequest() override;

    // Starts the call on the calling thread's run loop.
    void connect();
    // Drops the bytes received and cancels the call.
    void disconnect();

    // The multipart body: text parts, then image and data parts; `hasRawData`
    // tells whether any of the latter went in.
    ns::Data postBodyHasRawData(bool& hasRawData) const;

    const std::string& url() const { return m_url; }
    const std::string& httpMethod() const { return m_httpMethod; }
    const Params& params() const { return m_params; }
    void setBlipper(CVSocialBlipper* blipper) { m_blipper = blipper; }
    CVSocialBlipper* blipper() const { return m_blipper; }
    std::weak_ptr<CVSocialBlipperRequestDelegate> delegate() const { return m_delegate; }

    static constexpr const char* kErrorDomain = "BlipperSDKErrorDomain";
    static constexpr long kParseErrorCode = 200;
    static constexpr const char* kBoundary = "026uxfewbkxmzbtlupsr67zpxgto791e76hpcreijxwf8yy";
    static constexpr double kTimeoutSeconds = 180;

    // URL connection callbacks.
    void didReceiveResponse(net::URLConnection&, const net::HTTPURLResponse& response) override;
    std::size_t didReceiveData(net::URLConnection&, std::span<const std::uint8_t> data) override;
    std::optional<net::CachedURLResponse> willCacheResponse(
        net::URLConnection&, const net::CachedURLResponse& proposed) override;
    void didFinishLoading(net::URLConnection&) override;
    void didFailWithError(net::URLConnection&, const ns::Error& error) override;

private:
    CVSocialBlipperRequest() = default;
    void handleResponseData(const ns::Data& data);
    void failedWithError(const ns::Error& error);
    void finish();

    CVSocialBlipper* m_blipper { nullptr };  // not owned: clears itself when it goes
    std::string m_url;
    std::string m_httpMethod;
    Params m_params;
    std::shared_ptr<net::URLConnection> m_connection;
    ns::Data m_responseData;
    std::weak_ptr<CVSocialBlipperRequestDelegate> m_delegate;
};
