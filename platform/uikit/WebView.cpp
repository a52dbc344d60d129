#include "platform/uikit/WebView.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"

namespace ui {

namespace {

WebView::Fetcher& fetcher()
{
    static WebView::Fetcher installed;
    return installed;
}

}  // namespace

void WebView::setFetcher(Fetcher f)
{
    fetcher() = std::move(f);
}

WebView::WebView(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::white());
}

WebView::~WebView() = default;

void WebView::loadRequest(const std::string& url)
{
    start(url, WebViewNavigationType::Other, true, {}, {});
}

void WebView::loadHTMLString(std::string html, std::string baseURL)
{
    start(baseURL.empty() ? "about:blank" : std::move(baseURL), WebViewNavigationType::Other, false, std::move(html),
        "text/html");
}

void WebView::loadData(std::vector<std::uint8_t> data, std::string mimeType, std::string, std::string baseURL)
{
    start(baseURL.empty() ? "about:blank" : std::move(baseURL), WebViewNavigationType::Other, false,
        std::string(data.begin(), data.end()), std::move(mimeType));
}

void WebView::reload()
{
    if (!m_url.empty())
        start(m_url, WebViewNavigationType::Reload, m_fetched, m_fetched ? std::string() : m_content, m_mimeType);
}

void WebView::stopLoading()
{
    ++m_generation;
    m_loading = false;
}

void WebView::start(std::string url, WebViewNavigationType type, bool fetch, std::string content, std::string mimeType)
{
    if (auto d = delegate(); d && !d->shouldStartLoad(*this, url, type))
        return;
    std::uint64_t generation = ++m_generation;
    m_url = std::move(url);
    m_content = std::move(content);
    m_mimeType = std::move(mimeType);
    m_fetched = fetch;
    m_loading = true;
    setNeedsDisplay();
    std::weak_ptr<Responder> weak = weak_from_this();
    ns::RunLoop::main().post([weak, generation, fetch] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->m_generation != generation)
            return;
        if (auto d = self->delegate())
            d->webViewDidStartLoad(*self);
        if (!fetch || !fetcher()) {
            // Nothing to fetch (or no way to): the page is what we have.
            ns::RunLoop::main().post([weak, generation] {
                if (auto self = std::static_pointer_cast<WebView>(weak.lock()))
                    self->finish(generation, std::nullopt, nullptr);
            });
            return;
        }
        fetcher()(self->m_url, [weak, generation](std::optional<std::string> body, const ns::Error& error) {
            const ns::Error* failure = body ? nullptr : &error;
            if (auto self = std::static_pointer_cast<WebView>(weak.lock()))
                self->finish(generation, std::move(body), failure);
        });
    });
}

void WebView::finish(std::uint64_t generation, std::optional<std::string> body, const ns::Error* error)
{
    if (generation != m_generation || !m_loading)
        return;
    m_loading = false;
    if (body)
        m_content = std::move(*body);
    setNeedsDisplay();
    auto d = delegate();
    if (error) {
        if (d)
            d->didFailLoad(*this, *error);
    } else if (d) {
        d->webViewDidFinishLoad(*this);
    }
}

void WebView::drawRect(cg::Context& context, const Rect&)
{
    if (m_url.empty())
        return;
    Rect box = bounds().insetBy(8, 8);
    context.setFillColor(Color::fromRGB(0xF0F0F0));
    context.fillRect(box);
    context.setFillColor(Color::fromRGB(0x808080));
    std::string shown = m_url == "about:blank" ? "(HTML, " + std::to_string(m_content.size()) + " bytes)" : m_url;
    context.drawText(shown, box.insetBy(8, 8), cg::Font::systemFont(12), cg::LineBreakMode::CharWrap);
}

}  // namespace ui
