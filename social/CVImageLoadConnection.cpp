/*
 * Runs a single image download. start() opens a URL connection with this object as its delegate,
 * the callbacks gather the response and the bytes, and progress and the end are passed on to the
 * image delegate. m_connection marks the transfer in progress: each callback ignores a connection
 * other than that one, so events that arrive after cancel() have no effect.
 */
#include "social/CVImageLoadConnection.h"

#include "platform/foundation/RunLoop.h"

std::shared_ptr<CVImageLoadConnection> CVImageLoadConnection::initWithImageURL(
    net::URL imageURL, CVImageLoadConnectionDelegate* delegate)
{
    // The constructor is private, which make_shared cannot reach, hence the plain new.
    return std::shared_ptr<CVImageLoadConnection>(new CVImageLoadConnection(std::move(imageURL), delegate));
}

CVImageLoadConnection::CVImageLoadConnection(net::URL imageURL, CVImageLoadConnectionDelegate* delegate)
    : m_imageURL(std::move(imageURL))
    , m_delegate(delegate)
{
}

void CVImageLoadConnection::start()
{
    net::URLRequest request(m_imageURL, net::URLRequest::ReturnCacheDataElseLoad, m_timeoutInterval);
    request.setValue("gzip", "Accept-Encoding");
    m_running = shared_from_this();
    m_connection = net::URLConnection::create(std::move(request), weak_from_this());
    m_connection->scheduleInRunLoop(ns::RunLoop::current());
    m_connection->start();
}

void CVImageLoadConnection::cancel()
{
    if (m_connection)
        m_connection->cancel();
    m_connection.reset();
    // Comes last because it may drop the final reference to this object; no member may be touched
    // after it.
    m_running.reset();
}

void CVImageLoadConnection::didReceiveResponse(net::URLConnection& connection, const net::HTTPURLResponse& response)
{
    if (&connection != m_connection.get())
        return;
    m_response = response;
}

std::size_t CVImageLoadConnection::didReceiveData(net::URLConnection& connection, std::span<const std::uint8_t> data)
{
    if (&connection != m_connection.get())
        return data.size();
    m_responseData.insert(m_responseData.end(), data.begin(), data.end());
    // With no response yet the length is -1. 500 bytes of an expected 2000 give 0.25; with -1 they
    // give -500.
    long long expected = m_response ? m_response->expectedContentLength() : -1;
    if (m_delegate)
        m_delegate->imageLoadConnectionDidReceivePercent(
            static_cast<float>(m_responseData.size()) / static_cast<float>(expected), *this);
    return data.size();
}

void CVImageLoadConnection::didFinishLoading(net::URLConnection& connection)
{
    if (&connection != m_connection.get())
        return;
    // The local reference keeps this object alive until the delegate returns, even if the delegate
    // drops its own. Both members are empty by then, so a cancel() from the delegate finds nothing
    // to stop.
    auto self = std::move(m_running);
    m_connection.reset();
    if (m_delegate)
        m_delegate->imageLoadConnectionDidFinishLoading(*this);
}

void CVImageLoadConnection::didFailWithError(net::URLConnection& connection, const ns::Error& error)
{
    if (&connection != m_connection.get())
        return;
    auto self = std::move(m_running);
    m_connection.reset();
    if (m_delegate)
        m_delegate->imageLoadConnectionDidFailWithError(*this, error);
}
