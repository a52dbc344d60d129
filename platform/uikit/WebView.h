#pragma once
// A web view stand-in: it keeps what it was asked to load (a URL, an HTML
// string or data) and tells its delegate about the load as the platform
// does (should start, then did start and did finish or did fail on later
// turns of the main run loop). It renders no page: it shows the address.
//
// Fetching a URL goes through one injectable fetcher that the URL-loading
// layer installs; without one, a URL loads as an empty page.

#include "platform/uikit/View.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ns {
class Error;
}

namespace ui {

class WebView;

enum class WebViewNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool shouldStartLoad(WebView&, const std::string& url, WebViewNavigationType) { return true; }
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void didFailLoad(WebView&, const ns::Error&) {}
};

class WebView : public View {
public:
    // The page's body, or none and the error. Called on the main thread.
    using FetchCompletion = std::function<void(std::optional<std::string> body, const ns::Error& error)>;
    using Fetcher = std::function<void(const std::string& url, FetchCompletion completion)>;
    static void setFetcher(Fetcher fetcher);

    explicit WebView(Rect frame = {});
    ~WebView() override;

    std::shared_ptr<WebViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { m_delegate = std::move(delegate); }

    void loadRequest(const std::string& url);
    void loadHTMLString(std::string html, std::string baseURL = {});
    void loadData(std::vector<std::uint8_t> data, std::string mimeType, std::string textEncodingName,
        std::string baseURL = {});
    void reload();
    void stopLoading();

    // The URL asked for (or the base URL of a string or data).
    const std::string& url() const { return m_url; }
    // The HTML given, or the body the fetcher brought.
    const std::string& content() const { return m_content; }
    const std::string& mimeType() const { return m_mimeType; }
    bool isLoading() const { return m_loading; }
    bool scalesPageToFit() const { return m_scalesPageToFit; }
    void setScalesPageToFit(bool scales) { m_scalesPageToFit = scales; }

    void drawRect(cg::Context& context, const Rect& rect) override;

private:
    // fetch: the URL goes to the fetcher; otherwise the content is there.
    void start(std::string url, WebViewNavigationType type, bool fetch, std::string content, std::string mimeType);
    void finish(std::uint64_t generation, std::optional<std::string> body, const ns::Error* error);

    std::weak_ptr<WebViewDelegate> m_delegate;
    std::string m_url;
    std::string m_content;
    std::string m_mimeType;
    bool m_fetched { false };
    bool m_loading { false };
    bool m_scalesPageToFit { false };
    std::uint64_t m_generation { 0 };
};

}  // namespace ui
