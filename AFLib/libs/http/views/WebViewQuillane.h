#pragma once
// Web view content loaded through an HTTP request operation, with progress
// and a chance to rewrite the body before the view shows it.

#include "AFLib/libs/http/QLHTTPRequestOperation.h"
#include "AFLib/libs/http/QLHTTPRequestSerializer.h"
#include "platform/web/WebView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class WebViewQuillane {
public:
    // The page as text (nullopt when the body is not text in the reply's
    // charset) -> the text to show.
    using HTMLSuccess = std::function<std::string(const net::HTTPURLResponse& response, const std::optional<std::string>& html)>;
    // The body -> the bytes to show.
    using DataSuccess = std::function<ns::Data(const net::HTTPURLResponse& response, const ns::Data& data)>;
    using Failure = std::function<void(const ns::Error& error)>;

    // An HTML page: the body is decoded in the reply's charset (UTF-8 when it
    // names none the platform knows), passed through the success block and
    // encoded again in that charset. Without a block the body shows as it
    // came.
    static void loadRequest(const std::shared_ptr<ui::WebView>& webView, const net::URLRequest& request,
                            QLURLConnectionOperation::ProgressBlock progress, HTMLSuccess success, Failure failure);
    // Any content, shown with the given type and charset (the reply's when
    // empty). Cancels the view's earlier load; the operation starts at once.
    static void loadRequest(const std::shared_ptr<ui::WebView>& webView, const net::URLRequest& request, std::string MIMEType,
                            std::string textEncodingName, QLURLConnectionOperation::ProgressBlock progress,
                            DataSuccess success, Failure failure);

    // The view's own serializers, else shared plain ones.
    static std::shared_ptr<QLHTTPRequestSerializer> requestSerializer(const ui::WebView& webView);
    static void setRequestSerializer(const std::shared_ptr<ui::WebView>& webView, std::shared_ptr<QLHTTPRequestSerializer> serializer);
    static std::shared_ptr<QLHTTPResponseSerializer> responseSerializer(const ui::WebView& webView);
    static void setResponseSerializer(const std::shared_ptr<ui::WebView>& webView,
                                      std::shared_ptr<QLHTTPResponseSerializer> serializer);
};
