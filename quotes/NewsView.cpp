/*
 * Shows one news article in a panel laid over the app's window. initView must come first, because
 * it creates the web view and the spinner that both loading methods use, and the panel must
 * already be held by a shared_ptr, because it hands itself out through shared_from_this. Each load
 * starts the spinner, sends a request and takes a new generation number; the reply counts only
 * while the panel exists and that number is still the latest. Closing simply takes the panel out
 * of its parent view.
 */
#include "quotes/NewsView.h"

#include "AFLib/AFNetManager.h"
#include "AFLib/AFNewsXmlParser.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/MarkupEscape.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Window.h"
#include "platform/web/WebView.h"
#include "quotes/QVNewsViewDetail.h"

namespace {

constexpr const char* kParagraphBreak = "<br><br>";
// Non-breaking spaces, because HTML collapses a run of ordinary ones into a single blank.
constexpr const char* kIndent = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";

std::shared_ptr<ui::Window> hostWindow()
{
    auto& app = ui::Application::shared();
    if (auto key = app.keyWindow())
        return key;
    // Without a key window the first one serves; with no window at all the result is null, and
    // initView then adds the panel nowhere.
    auto windows = app.windows();
    return windows.empty() ? nullptr : windows.front();
}

// Each paragraph break is followed by a blank and the indent.
std::string indentedParagraphs(std::string content)
{
    // One leading break is dropped, as the text gets its first indent below and would otherwise
    // open with an empty paragraph.
    if (ns::hasPrefix(content, kParagraphBreak))
        content.erase(0, std::string_view(kParagraphBreak).size());
    std::string out = kIndent;
    std::size_t from = 0;
    std::size_t at = 0;
    while ((at = content.find(kParagraphBreak, from)) != std::string::npos) {
        at += std::string_view(kParagraphBreak).size();
        out.append(content, from, at - from);
        out += " ";
        out += kIndent;
        from = at;
    }
    out.append(content, from);
    return out;
}

}  // namespace

NewsView::NewsView()
    : ui::KeyOverlay(ui::Rect {})
{
}

void NewsView::initView()
{
    ns::requireMainThread();
    auto window = hostWindow();
    ui::Rect bounds = window ? window->bounds() : ui::Rect {};
    // A window of 320 by 480 gives a panel of 280 by 340, with 20 points free on either side. Both
    // sizes must be set before subView, which lays out the web view and the close button from
    // them.
    m_width = bounds.width() - 40;
    m_height = bounds.height() - 140;
    // Systems before 7.0 get the panel 20 points higher.
    double top = ns::doubleValue(ui::Device::current().systemVersion()) >= 7.0 ? 70 : 50;
    setFrame({ 20, top, m_width, m_height });
    subView();
    setBackgroundColor(ui::Color::red());
    layer().cornerRadius = 6;
    setClipsToBounds(true);
    if (window)
        window->addSubview(std::static_pointer_cast<ui::View>(shared_from_this()));
}

void NewsView::subView()
{
    m_loading = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    m_loading->setCenter({ 160, 200 });
    m_newsWebView = std::make_shared<ui::WebView>(ui::Rect { 0, 0, m_width, m_height });
    auto close = std::make_shared<ui::Button>(ui::Rect { 4, m_height - 38, 34, 34 });
    close->setBackgroundImage(ui::Image::named("news_close.png"));
    // The panel owns the button and the button owns this action, so a strong pointer here would
    // keep the panel alive forever.
    std::weak_ptr<NewsView> weak = std::static_pointer_cast<NewsView>(shared_from_this());
    close->addAction(std::function<void()>([weak] {
        if (auto self = weak.lock())
            self->closeButAction();
    }),
        ui::Control::TouchUpInside);
    // Later subviews lie on top, so the close button and the spinner stay visible above the web
    // view that fills the panel.
    addSubview(m_newsWebView);
    addSubview(close);
    addSubview(m_loading);
    webViewSet();
}

void NewsView::webViewSet() { m_newsWebView->setBackgroundColor(ui::Color::fromRGB255(246, 246, 246)); }

void NewsView::startAnim() { m_loading->startAnimating(); }

void NewsView::stopAnim() { m_loading->stopAnimating(); }

void NewsView::closeButAction() { removeFromSuperview(); }

bool NewsView::cancelByKey()
{
    closeButAction();
    return true;
}

void NewsView::newsContentWithId(const std::string& newsId)
{
    ns::requireMainThread();
    startAnim();
    std::string url = QVNewsViewDetail::detailUrl(kColumn, newsId);
    // If a second article is asked for while the first loads, the first reply carries 1 but finds
    // 2 here. It is dropped without stopping the spinner, which now belongs to the second load.
    std::uint64_t generation = ++m_loadGeneration;
    std::weak_ptr<NewsView> weak = std::static_pointer_cast<NewsView>(shared_from_this());
    // The reply's body is not used: success only lets the web view load the same address itself.
    // After an error the spinner stops and the web view keeps what it had.
    AFNetManager::httpRequestAsync(url, [weak, url, generation](std::optional<std::string>, std::optional<ns::Error> error) {
        auto self = weak.lock();
        if (!self || generation != self->m_loadGeneration)
            return;
        self->stopAnim();
        if (!error)
            self->m_newsWebView->loadRequest(url);
    });
}

void NewsView::newsContentWithId2(const std::string& newsId)
{
    ns::requireMainThread();
    startAnim();
    std::uint64_t generation = ++m_loadGeneration;
    std::weak_ptr<NewsView> weak = std::static_pointer_cast<NewsView>(shared_from_this());
    AFNetManager::httpRequestAsync(QVNewsViewDetail::detailUrl(kColumn, newsId),
        [weak, generation](std::optional<std::string> body, std::optional<ns::Error> error) {
            auto self = weak.lock();
            if (!self || generation != self->m_loadGeneration)
                return;
            self->stopAnim();
            // An error, a missing body or unreadable XML leaves the web view as it was, with the
            // spinner already stopped.
            if (error || !body)
                return;
            if (auto page = pageFromArticleXml(*body))
                self->m_newsWebView->loadHTMLString(*page);
        });
}

std::optional<std::string> NewsView::pageFromArticleXml(std::string_view xml)
{
    auto article = AFNewsXmlParser::newsContentXmlParser(xml);
    if (!article)
        return std::nullopt;
    std::string siteName = ns::Configuration::shared().string("news.siteName");
    return "<html><head><meta charset=\"utf-8\"></head><body style=\"background-color:rgb(246,246,246)\">"
           "<div style=\"height:16px\"></div>"
           "<div style=\"text-align:center;font-weight:bold;font-size:18px\">"
        + ns::markupEscape(ns::stringForKey(*article, "NewsTitle"))
        + "</div><div style=\"height:10px\"></div><div style=\"text-align:center\"><span style=\"color:#FF6600\">"
        + siteName + "</span> " + ns::markupEscape(ns::stringForKey(*article, "NewsTime"))
        + "</div><div style=\"height:10px\"></div>" + indentedParagraphs(ns::stringForKey(*article, "NewsContent"))
        + "</body></html>";
}
