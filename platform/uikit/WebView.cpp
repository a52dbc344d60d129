/*
 * Loads a page from a URL or from content handed in, tells the delegate how it went, and draws
 * HTML as a plain column of text blocks and image boxes. Every load goes through start(), which
 * asks the delegate, resets the page and raises m_generation; the rest happens on later turns of
 * the main run loop and ends in finish(). Those later steps carry their load's generation and are
 * dropped when it is no longer the current one. The text blocks are worked out from the page when
 * first needed and must be reset whenever the page is replaced.
 */
#include "platform/uikit/WebView.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/net/URLConnection.h"

#include <utility>

namespace ui {

namespace {

// One page load over the network, on the main run loop. It keeps itself
// alive until the load ends or is cancelled.
class NetworkFetch final : public net::URLConnectionDelegate {
public:
    static WebView::CancelFetch start(const std::string& url, WebView::FetchCompletion completion)
    {
        auto fetch = std::make_shared<NetworkFetch>();
        fetch->m_completion = std::move(completion);
        // A cycle that end() or the function returned below breaks; until then the fetch stays
        // alive with no other owner.
        fetch->m_self = fetch;
        // An unparsable URL or a scheme other than http(s) fails through the
        // delegate like any other load.
        fetch->m_connection = net::URLConnection::create(net::URLRequest(net::URL::fromString(url)), fetch);
        fetch->m_connection->scheduleInRunLoop(ns::RunLoop::main());
        fetch->m_connection->start();
        // Holds the fetch weakly, so keeping this function does not prolong a load, and calling it
        // after the fetch is freed does nothing. The local pointer keeps the fetch alive past the
        // reset of m_self.
        return [weak = std::weak_ptr<NetworkFetch>(fetch)] {
            if (auto fetch = weak.lock()) {
                fetch->m_connection->cancel();
                fetch->m_self.reset();
            }
        };
    }

    void didReceiveResponse(net::URLConnection&, const net::HTTPURLResponse& response) override
    {
        // Starts the page over with empty content, so bytes gathered before another response are
        // dropped. A response that names no encoding leaves it empty.
        m_page = { {}, response.MIMEType(), response.textEncodingName().value_or("") };
    }
    std::size_t didReceiveData(net::URLConnection&, std::span<const std::uint8_t> data) override
    {
        m_page.content.append(data.begin(), data.end());
        return data.size();
    }
    void didFinishLoading(net::URLConnection&) override { end(std::move(m_page), ns::Error()); }
    // What had arrived before the failure is not passed on.
    void didFailWithError(net::URLConnection&, const ns::Error& error) override { end(std::nullopt, error); }

private:
    void end(std::optional<WebView::Page> page, const ns::Error& error)
    {
        // Moved to a local, so the fetch lives until the completion has returned and is then let
        // go, instead of being freed in the middle of the call.
        auto keep = std::move(m_self);
        m_completion(std::move(page), error);
    }

    std::shared_ptr<NetworkFetch> m_self;
    std::shared_ptr<net::URLConnection> m_connection;
    WebView::FetchCompletion m_completion;
    WebView::Page m_page;
};

WebView::Fetcher& fetcher()
{
    static WebView::Fetcher installed = NetworkFetch::start;
    return installed;
}

}  // namespace

void WebView::setFetcher(Fetcher f)
{
    // An empty function puts the network fetch back, so the installed fetcher can always be
    // called. It is read when a load's turn comes, so a change also reaches loads asked for but
    // not yet begun.
    fetcher() = f ? std::move(f) : Fetcher(NetworkFetch::start);
}

WebView::WebView(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::white());
}

WebView::~WebView()
{
    // A network fetch keeps itself alive, so without this it would go on loading for a view that
    // is gone.
    cancelFetch();
}

void WebView::loadRequest(const std::string& url)
{
    start(url, WebViewNavigationType::Other, std::nullopt);
}

void WebView::loadHTMLString(std::string html, std::string baseURL)
{
    // The address is never left empty, since reload() and drawRect() take an empty one to mean
    // that nothing was loaded.
    start(baseURL.empty() ? "about:blank" : std::move(baseURL), WebViewNavigationType::Other,
        Page { std::move(html), "text/html", {} });
}

void WebView::loadData(std::vector<std::uint8_t> data, std::string mimeType, std::string textEncodingName,
    std::string baseURL)
{
    start(baseURL.empty() ? "about:blank" : std::move(baseURL), WebViewNavigationType::Other,
        Page { std::string(data.begin(), data.end()), std::move(mimeType), std::move(textEncodingName) });
}

// A fetched page is fetched again, while content that was handed in is copied and loaded as it
// stands. Before the first load this does nothing.
void WebView::reload()
{
    if (!m_url.empty())
        start(m_url, WebViewNavigationType::Reload, m_fetched ? std::nullopt : std::optional<Page>(m_page));
}

void WebView::stopLoading()
{
    cancelFetch();
    // Turns already posted and completions still to come carry the old number and are ignored. The
    // delegate hears nothing of the stop, and the address and page stay as they are.
    ++m_generation;
    m_loading = false;
}

// Begins a load; without a page, the URL is to be fetched. The delegate is asked before anything
// changes, so a refusal leaves the current page, and a load under way, untouched.
void WebView::start(std::string url, WebViewNavigationType type, std::optional<Page> page)
{
    if (auto d = delegate(); d && !d->shouldStartLoad(*this, url, type))
        return;
    cancelFetch();
    // If one load gets 1 and the next gets 2 before the first one's turn comes, that turn compares
    // 1 with 2 and returns.
    std::uint64_t generation = ++m_generation;
    m_url = std::move(url);
    m_fetched = !page;
    m_page = page ? std::move(*page) : Page();
    m_blocks.reset();
    m_loading = true;
    setNeedsDisplay();
    // The view must be owned by a shared_ptr: otherwise this pointer is empty and the load never
    // gets past its first turn.
    std::weak_ptr<Responder> weak = weak_from_this();
    ns::RunLoop::main().post([weak, generation] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->m_generation != generation)
            return;
        if (auto d = self->delegate())
            d->webViewDidStartLoad(*self);
        if (!self->m_fetched) {
            // Nothing to fetch: the page is what we have.
            ns::RunLoop::main().post([weak, generation] {
                if (auto self = std::static_pointer_cast<WebView>(weak.lock()))
                    self->finish(generation, std::nullopt, nullptr);
            });
            return;
        }
        CancelFetch cancel = fetcher()(self->m_url, [weak, generation](std::optional<Page> page, const ns::Error& error) {
            // The missing page decides that a load failed, whatever the error holds. The pointer
            // refers to the caller's error and is used only during this call.
            const ns::Error* failure = page ? nullptr : &error;
            if (auto self = std::static_pointer_cast<WebView>(weak.lock()))
                self->finish(generation, std::move(page), failure);
        });
        // A fetcher may complete before it returns.
        if (self->m_loading && self->m_generation == generation)
            self->m_cancelFetch = std::move(cancel);
    });
}

void WebView::cancelFetch()
{
    // Emptied before the call, so that a cancel leading back here finds nothing to cancel twice.
    if (auto cancel = std::exchange(m_cancelFetch, nullptr))
        cancel();
}

// Takes one outcome for each load: the first clears m_loading, and a second with the same
// generation is ignored. The state is settled before the delegate is called, so a load started
// from its callback is not overwritten here.
void WebView::finish(std::uint64_t generation, std::optional<Page> page, const ns::Error* error)
{
    if (generation != m_generation || !m_loading)
        return;
    m_loading = false;
    // Dropped without being called, since the load has already ended.
    m_cancelFetch = nullptr;
    // Without a page the one set by start() stays: the content handed in, or an empty page after a
    // failed fetch.
    if (page) {
        m_page = std::move(*page);
        m_blocks.reset();
    }
    setNeedsDisplay();
    auto d = delegate();
    if (error) {
        if (d)
            d->didFailLoad(*this, *error);
    } else if (d) {
        d->webViewDidFinishLoad(*this);
    }
}

const std::vector<HTMLText::Block>& WebView::textBlocks() const
{
    // The test is on the prefix, so a type such as "text/html; charset=utf-8" counts as HTML.
    // Other types give an empty list, which is kept as well.
    if (!m_blocks)
        m_blocks = ns::hasPrefix(m_page.mimeType, "text/html") ? HTMLText::blocks(m_page.content)
                                                               : std::vector<HTMLText::Block>();
    return *m_blocks;
}

void WebView::drawPage(cg::Context& context) const
{
    constexpr double kMargin = 12;
    constexpr double kGap = 10;
    constexpr double kImageHeight = 90;
    Rect b = bounds();
    // A view 320 wide leaves 296 for text; one 24 wide or narrower leaves nothing, and the loop
    // below stops at once.
    double width = b.width() - 2 * kMargin;
    double y = kMargin;
    for (const auto& block : textBlocks()) {
        // Blocks starting below the bottom edge are not drawn: there is no scrolling here.
        if (y > b.height() || width <= 0)
            break;
        Rect room { kMargin, y, width, b.height() - y };
        Rect used;
        switch (block.kind) {
        case HTMLText::Kind::Title:
            context.setFillColor(Color::fromRGB(0x222222));
            used = context.drawText(block.text, room, cg::Font::boldSystemFont(18), cg::LineBreakMode::WordWrap,
                cg::TextAlignment::Center);
            break;
        case HTMLText::Kind::Heading:
            context.setFillColor(Color::fromRGB(0x222222));
            used = context.drawText(block.text, room, cg::Font::boldSystemFont(17));
            break;
        case HTMLText::Kind::Paragraph:
            context.setFillColor(Color::fromRGB(0x333333));
            used = context.drawText(block.text, room, cg::Font::systemFont(16));
            break;
        case HTMLText::Kind::Image: {
            // The picture itself is not drawn, only a box of fixed height with its text. From y =
            // 12 the box ends at 102, and the next block starts at 112.
            Rect box { kMargin, y, width, kImageHeight };
            context.setFillColor(Color::fromRGB(0xE4E4E4));
            context.fillRect(box);
            context.setFillColor(Color::fromRGB(0x888888));
            std::string caption = block.text.empty() ? "[图片]" : "[图片] " + block.text;
            context.drawText(caption, box.insetBy(8, 34), cg::Font::systemFont(13), cg::LineBreakMode::TruncateTail,
                cg::TextAlignment::Center);
            used = box;
            break;
        }
        }
        // Follows the height the text really took, so a paragraph that wraps to more lines pushes
        // the rest down.
        y = used.maxY() + kGap;
    }
}

// Draws the whole view whatever part was asked for. Nothing is drawn before the first load, and a
// page of another type than HTML shows its address in a grey box, or its size when the address is
// about:blank.
void WebView::drawRect(cg::Context& context, const Rect&)
{
    if (m_url.empty())
        return;
    if (ns::hasPrefix(m_page.mimeType, "text/html")) {
        drawPage(context);
        return;
    }
    Rect box = bounds().insetBy(8, 8);
    context.setFillColor(Color::fromRGB(0xF0F0F0));
    context.fillRect(box);
    context.setFillColor(Color::fromRGB(0x808080));
    std::string shown = m_url == "about:blank" ? "(HTML, " + std::to_string(m_page.content.size()) + " bytes)" : m_url;
    context.drawText(shown, box.insetBy(8, 8), cg::Font::systemFont(12), cg::LineBreakMode::CharWrap);
}

}  // namespace ui
