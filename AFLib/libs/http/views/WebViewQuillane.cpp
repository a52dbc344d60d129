/*
 * Loads web view content through an HTTP operation and hands the body to the view, with a chance
 * to rewrite it on the way. The text overload wraps its block in a bytes-to-bytes filter and
 * passes it to the data overload, which does the loading. The operation and the optional
 * serializers are kept in tables looked up by the view, so that a new load can find and cancel the
 * one before it.
 */
#include "AFLib/libs/http/views/WebViewQuillane.h"

#include "AFLib/libs/http/QLAssociatedObject.h"

namespace {

// A function-local static is built on first use, so the table exists however early a view asks for
// it. The two tables below work the same way.
QLAssociatedObject<std::shared_ptr<QLHTTPRequestOperation>>& operations()
{
    static QLAssociatedObject<std::shared_ptr<QLHTTPRequestOperation>> slot;
    return slot;
}

QLAssociatedObject<std::shared_ptr<QLHTTPRequestSerializer>>& requestSerializers()
{
    static QLAssociatedObject<std::shared_ptr<QLHTTPRequestSerializer>> slot;
    return slot;
}

QLAssociatedObject<std::shared_ptr<QLHTTPResponseSerializer>>& responseSerializers()
{
    static QLAssociatedObject<std::shared_ptr<QLHTTPResponseSerializer>> slot;
    return slot;
}

net::TextEncoding::Code encodingOf(const net::HTTPURLResponse& response)
{
    const auto& name = response.textEncodingName();
    // A reply that names no charset and one whose charset is unknown both end up as UTF-8, so the
    // caller gets a usable code either way.
    return name ? net::TextEncoding::fromIANACharsetName(*name).value_or(net::TextEncoding::UTF8) : net::TextEncoding::UTF8;
}

}  // namespace

void WebViewQuillane::loadRequest(const std::shared_ptr<ui::WebView>& webView, const net::URLRequest& request,
                                  QLURLConnectionOperation::ProgressBlock progress, HTMLSuccess success, Failure failure)
{
    DataSuccess filter;
    // Without a block the filter stays empty, which tells the data overload to pass the body on
    // without decoding it.
    if (success) {
        filter = [success](const net::HTTPURLResponse& response, const ns::Data& data) {
            net::TextEncoding::Code encoding = encodingOf(response);
            auto html = net::TextEncoding::decode(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), encoding);
            std::string replaced = success(response, html);
            // Text the charset cannot hold stays UTF-8 rather than being lost.
            std::string bytes = net::TextEncoding::encode(replaced, encoding).value_or(replaced);
            return ns::Data(bytes.begin(), bytes.end());
        };
    }
    // The empty type and charset make the other overload fall back to the reply's own.
    loadRequest(webView, request, {}, {}, std::move(progress), std::move(filter), std::move(failure));
}

void WebViewQuillane::loadRequest(const std::shared_ptr<ui::WebView>& webView, const net::URLRequest& request, std::string MIMEType,
                                  std::string textEncodingName, QLURLConnectionOperation::ProgressBlock progress,
                                  DataSuccess success, Failure failure)
{
    // The slot is emptied before the new operation is built, and the earlier load is cancelled so
    // that it does not go on to replace the newer page.
    if (auto previous = operations().take(webView.get()); previous && *previous)
        (*previous)->cancel();
    auto operation = QLHTTPRequestOperation::initWithRequest(requestSerializer(*webView)->requestBySerializingRequest(request, nullptr, nullptr));
    operation->setResponseSerializer(responseSerializer(*webView));
    operation->setDownloadProgressBlock(std::move(progress));
    std::weak_ptr<ui::WebView> weak = webView;
    // The parsed object is ignored and the raw body shown, so the response serializer matters here
    // for whether this block or the failure block runs. The view is held weakly; if it has gone,
    // the reply is dropped without a call to the success block.
    operation->setCompletionBlockWithSuccess(
        [weak, MIMEType, textEncodingName, success](QLHTTPRequestOperation& finished, const QLResponseObject&) {
            auto view = weak.lock();
            auto response = finished.response();
            if (!view || !response)
                return;
            ns::Data body = finished.responseData().value_or(ns::Data());
            ns::Data data = success ? success(*response, body) : std::move(body);
            view->loadData(std::move(data), MIMEType.empty() ? response->MIMEType() : MIMEType,
                           textEncodingName.empty() ? response->textEncodingName().value_or("") : textEncodingName,
                           response->url().absoluteString());
        },
        [failure](QLHTTPRequestOperation&, const ns::Error& error) {
            if (failure)
                failure(error);
        });
    // Stored before the start, so that a following load can find it. Neither block empties the
    // slot, so a finished operation stays there until the next load takes it.
    operations().set(webView, operation);
    operation->start();
}

std::shared_ptr<QLHTTPRequestSerializer> WebViewQuillane::requestSerializer(const ui::WebView& webView)
{
    static const auto defaultSerializer = QLHTTPRequestSerializer::serializer();
    // A view set to a null serializer counts as having none and gets the shared one. That one is a
    // single object for all such views, so changing its settings changes them for each of these
    // views.
    auto own = requestSerializers().get(&webView).value_or(nullptr);
    return own ? own : defaultSerializer;
}

void WebViewQuillane::setRequestSerializer(const std::shared_ptr<ui::WebView>& webView,
                                           std::shared_ptr<QLHTTPRequestSerializer> serializer)
{
    requestSerializers().set(webView, std::move(serializer));
}

std::shared_ptr<QLHTTPResponseSerializer> WebViewQuillane::responseSerializer(const ui::WebView& webView)
{
    static const auto defaultSerializer = QLHTTPResponseSerializer::serializer();
    auto own = responseSerializers().get(&webView).value_or(nullptr);
    return own ? own : defaultSerializer;
}

void WebViewQuillane::setResponseSerializer(const std::shared_ptr<ui::WebView>& webView,
                                            std::shared_ptr<QLHTTPResponseSerializer> serializer)
{
    responseSerializers().set(webView, std::move(serializer));
}
