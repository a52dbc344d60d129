/*
 * Turns a list of parameters into one HTTP call and the JSON reply into delegate calls. A class
 * function fills the request; connect() writes the parameters into the URL, and for a POST into
 * the body too, and starts the connection. The connection's callbacks gather the bytes in
 * m_responseData. The end of loading parses them, and both that and a failure pass through
 * finish(), which lets go of the connection and tells the client. The delegate is held weakly, so
 * once it is gone the call still ends in order but reports to nobody.
 */
#include "social/platforms/CVSocialBlipperRequest.h"

#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/Image.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"
#include "social/platforms/CVSocialBlipper.h"

#include <algorithm>

namespace {

// These have a meaning of their own in a URL. Escaped, the value "a&b=c" goes out as "a%26b%3Dc"
// and stays one value instead of starting a second pair.
constexpr std::string_view kEscapedToo = "!*'();:@&=+$,/?%#[]";

bool isRaw(const CVSocialBlipperRequest::ParamValue& value) { return !std::holds_alternative<std::string>(value); }

void append(ns::Data& body, std::string_view text) { body.insert(body.end(), text.begin(), text.end()); }

}  // namespace

// A replaced key keeps its place: setting "a" to 3 in a=1, b=2 gives a=3, b=2, while a new key
// goes to the end.
void CVSocialBlipperRequest::setParam(Params& params, std::string key, ParamValue value)
{
    auto existing = std::find_if(params.begin(), params.end(), [&](const auto& pair) { return pair.first == key; });
    if (existing != params.end())
        existing->second = std::move(value);
    else
        params.emplace_back(std::move(key), std::move(value));
}

std::shared_ptr<CVSocialBlipperRequest> CVSocialBlipperRequest::requestWithURL(
    std::string url, std::string httpMethod, Params params, std::weak_ptr<CVSocialBlipperRequestDelegate> delegate)
{
    // Uses new and not make_shared because the constructor is private. Nothing is sent until
    // connect(), and m_blipper stays null until setBlipper().
    std::shared_ptr<CVSocialBlipperRequest> request(new CVSocialBlipperRequest);
    request->m_url = std::move(url);
    request->m_httpMethod = std::move(httpMethod);
    request->m_params = std::move(params);
    request->m_delegate = std::move(delegate);
    return request;
}

std::shared_ptr<CVSocialBlipperRequest> CVSocialBlipperRequest::requestWithAccessToken(const std::string& accessToken,
    std::string url, std::string httpMethod, Params params, std::weak_ptr<CVSocialBlipperRequestDelegate> delegate)
{
    // Works on this function's own copy of the list. A token the caller put in is replaced, not
    // sent beside this one.
    setParam(params, "access_token", accessToken);
    return requestWithURL(std::move(url), std::move(httpMethod), std::move(params), std::move(delegate));
}

std::string CVSocialBlipperRequest::serializeURL(
    std::string_view base, const Params& params, std::string_view httpMethod)
{
    std::vector<std::string> pairs;
    for (const auto& [key, value] : params) {
        if (isRaw(value)) {
            if (httpMethod == "GET")
                ns::log("can not use GET to upload a file");
            continue;
        }
        pairs.push_back(key + "=" + ns::percentEscape(std::get<std::string>(value), {}, kEscapedToo));
    }
    // A base that already has a query is continued: "list?page=2" with count=5 gives
    // "list?page=2&count=5".
    std::string_view separator = base.find('?') != std::string_view::npos ? "&" : "?";
    return std::string(base) + std::string(separator) + ns::join(pairs, "&");
}

std::optional<std::string> CVSocialBlipperRequest::getParamValueFromUrl(std::string_view url, std::string_view name)
{
    std::string key(name);
    if (!ns::hasSuffix(key, "="))
        key += "=";
    std::size_t at = url.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    // Without this check "code" would be read out of "xcode=1".
    if (at > 0 && url[at - 1] != '#' && url[at - 1] != '&' && url[at - 1] != '?')
        return std::nullopt;
    // In "r?uid=7&code=ab" the name "code" matches at 8, so the value starts at 8 + 5 = 13 and,
    // with no further "&", runs to the end: "ab".
    std::size_t start = at + key.size();
    std::size_t end = url.find('&', start);
    return ns::percentUnescape(url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

CVSocialBlipperRequest::~CVSocialBlipperRequest()
{
    if (m_connection)
        m_connection->cancel();
}

ns::Data CVSocialBlipperRequest::postBodyHasRawData(bool& hasRawData) const
{
    const std::string opening = ns::format("--%@\r\n", kBoundary);
    const std::string closing = ns::format("\r\n--%@--\r\n", kBoundary);
    ns::Data body;
    append(body, opening);
    for (const auto& [key, value] : m_params) {
        if (isRaw(value))
            continue;
        append(body,
            ns::format("Content-Disposition: form-data; name=\"%@\"\r\n\r\n%@\r\n", key, std::get<std::string>(value)));
        // Opens the next part in advance, so the first raw part below needs no boundary of its
        // own.
        append(body, opening);
    }
    hasRawData = false;
    for (const auto& [key, value] : m_params) {
        if (!isRaw(value))
            continue;
        // At this point the flag still tells whether an earlier raw part was written. One text and
        // two images give: boundary, text, boundary, image, boundary, image, closing boundary.
        if (hasRawData)
            append(body, ns::format("\r\n--%@\r\n", kBoundary));
        hasRawData = true;
        append(body, ns::format("Content-Disposition: form-data; name=\"%@\"; filename=\"file\"\r\n", key));
        if (const auto* image = std::get_if<ui::Image>(&value)) {
            append(body, "Content-Type: image/png\r\nContent-Transfer-Encoding: binary\r\n\r\n");
            if (const cg::Image* picture = image->cgImage())
                if (auto png = picture->pngData())
                    body.insert(body.end(), png->begin(), png->end());
        } else {
            append(body, "Content-Type: content/unknown\r\nContent-Transfer-Encoding: binary\r\n\r\n");
            const auto& data = std::get<ns::Data>(value);
            body.insert(body.end(), data.begin(), data.end());
        }
    }
    if (hasRawData)
        append(body, closing);
    return body;
}

void CVSocialBlipperRequest::connect()
{
    // The open API takes every call in this form, a POST's parameters in its
    // URL and in its body alike; nothing here logs the URL, which carries the
    // access token.
    net::URLRequest request(net::URL::fromString(serializeURL(m_url, m_params, m_httpMethod)),
        net::URLRequest::ReloadIgnoringLocalCacheData, kTimeoutSeconds);
    request.setHTTPMethod(m_httpMethod);
    if (m_httpMethod == "POST") {
        bool hasRawData = false;
        ns::Data body = postBodyHasRawData(hasRawData);
        if (hasRawData)
            request.setValue(ns::format("multipart/form-data; boundary=%@", kBoundary), "Content-Type");
        request.setHTTPBody(std::move(body));
    }
    // The connection gets only a weak reference to its delegate, so someone else must own this
    // request until the call ends; the destructor cancels the connection.
    m_connection = net::URLConnection::create(std::move(request), weak_from_this());
    m_connection->scheduleInRunLoop(ns::RunLoop::current());
    m_connection->start();
}

void CVSocialBlipperRequest::disconnect()
{
    m_responseData.clear();
    // Moving the pointer out leaves m_connection empty before cancel() runs. Neither the delegate
    // nor the client hears of a call ended this way, as finish() is not involved.
    if (auto connection = std::move(m_connection))
        connection->cancel();
}

void CVSocialBlipperRequest::didReceiveResponse(net::URLConnection&, const net::HTTPURLResponse& response)
{
    // A further response to the same call starts the body afresh, so bytes of two responses never
    // mix.
    m_responseData.clear();
    if (auto delegate = m_delegate.lock())
        delegate->requestDidReceiveResponse(*this, response);
}

std::size_t CVSocialBlipperRequest::didReceiveData(net::URLConnection&, std::span<const std::uint8_t> data)
{
    m_responseData.insert(m_responseData.end(), data.begin(), data.end());
    return data.size();
}

std::optional<net::CachedURLResponse> CVSocialBlipperRequest::willCacheResponse(
    net::URLConnection&, const net::CachedURLResponse&)
{
    return std::nullopt;
}

void CVSocialBlipperRequest::didFinishLoading(net::URLConnection&)
{
    // The delegate or the client may drop the last reference to this request during the calls
    // below; this one keeps it alive until the method returns.
    auto self = shared_from_this();
    handleResponseData(m_responseData);
    finish();
}

void CVSocialBlipperRequest::didFailWithError(net::URLConnection&, const ns::Error& error)
{
    auto self = shared_from_this();
    failedWithError(error);
    finish();
}

void CVSocialBlipperRequest::finish()
{
    if (auto connection = std::move(m_connection))
        connection->cancel();
    if (m_blipper)
        m_blipper->requestDidFinish(*this);
}

void CVSocialBlipperRequest::handleResponseData(const ns::Data& data)
{
    // Locked once for both reports, so a delegate that gets the raw bytes also stays alive through
    // the parsing.
    auto delegate = m_delegate.lock();
    if (delegate)
        delegate->requestDidReceiveRawData(*this, data);
    ns::Error parseError;
    std::optional<ns::Value> result =
        ns::JsonSerialization::JSONObjectWithData(data, ns::JsonSerialization::MutableContainers, &parseError);
    if (!result) {
        ns::Value userInfo = { { "error", parseError.localizedDescription() },
            { "NSLocalizedDescription", "Data parse error" } };
        failedWithError(ns::Error(kErrorDomain, kParseErrorCode, std::move(userInfo)));
        return;
    }
    if (delegate)
        delegate->requestDidFinishLoadingWithResult(*this, *result);
}

void CVSocialBlipperRequest::failedWithError(const ns::Error& error)
{
    if (auto delegate = m_delegate.lock())
        delegate->requestDidFailWithError(this, error);
}
