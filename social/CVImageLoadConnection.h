#pragma once
// One download of one image URL, on the run loop of the thread that starts
// it (gzip asked for, a cached response taken when the URL system has one,
// a 30 s time-out). Reports the fraction received, the finish and a failure
// to its delegate; the delegate is not owned.

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLConnectionDelegate.h"

#include <memory>
#include <optional>

class CVImageLoadConnection;

class CVImageLoadConnectionDelegate {
public:
    virtual ~CVImageLoadConnectionDelegate() = default;
    // Bytes so far / the expected length: negative when the length is not
    // known.
    virtual void imageLoadConnectionDidReceivePercent(float percent, CVImageLoadConnection& connection) { }
    virtual void imageLoadConnectionDidFinishLoading(CVImageLoadConnection& connection) { }
    virtual void imageLoadConnectionDidFailWithError(CVImageLoadConnection& connection, const ns::Error& error) { }
};

class CVImageLoadConnection final : public net::URLConnectionDelegate,
                                    public std::enable_shared_from_this<CVImageLoadConnection> {
public:
    static std::shared_ptr<CVImageLoadConnection> initWithImageURL(
        net::URL imageURL, CVImageLoadConnectionDelegate* delegate);

    void start();
    void cancel();

    const net::URL& imageURL() const { return m_imageURL; }
    const std::optional<net::HTTPURLResponse>& response() const { return m_response; }
    const ns::Data& responseData() const { return m_responseData; }
    double timeoutInterval() const { return m_timeoutInterval; }
    void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }
    CVImageLoadConnectionDelegate* delegate() const { return m_delegate; }
    void setDelegate(CVImageLoadConnectionDelegate* delegate) { m_delegate = delegate; }

private:
    CVImageLoadConnection(net::URL imageURL, CVImageLoadConnectionDelegate* delegate);

    void didReceiveResponse(net::URLConnection&, const net::HTTPURLResponse& response) override;
    std::size_t didReceiveData(net::URLConnection&, std::span<const std::uint8_t> data) override;
    void didFinishLoading(net::URLConnection&) override;
    void didFailWithError(net::URLConnection&, const ns::Error& error) override;

    net::URL m_imageURL;
    std::optional<net::HTTPURLResponse> m_response;
    ns::Data m_responseData;
    std::shared_ptr<net::URLConnection> m_connection;
    double m_timeoutInterval { 30 };
    CVImageLoadConnectionDelegate* m_delegate;
    // Held while loading, as a connection does not keep its delegate.
    std::shared_ptr<CVImageLoadConnection> m_running;
};
