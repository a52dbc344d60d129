#pragma once
// The pop-up of a pushed news article: a red-edged panel over the window
// (20 points in from the sides, 70 from the top, 140 shorter than the
// window) with the article in a web view, a spinner while it loads, and a
// close button. newsContentWithId shows the server's page as it is;
// newsContentWithId2 builds the page from the article's XML form. While it
// shows it takes the window's keys (a KeyOverlay): Escape closes it as its
// close button does. Main thread only.

#include "platform/uikit/KeyOverlay.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {
class ActivityIndicatorView;
class WebView;
}

class NewsView : public ui::KeyOverlay {
public:
    static constexpr const char* kColumn = "NEWS_REMOTE_PUSH";

    NewsView();

    // Lays the panel out over the key window (else the first) and adds it.
    void initView();
    void newsContentWithId(const std::string& newsId);
    void newsContentWithId2(const std::string& newsId);
    void closeButAction();
    bool cancelByKey() override;
    void startAnim();
    void stopAnim();

    // The page built from an article's XML form, or none when the XML
    // cannot be read. The XML's texts go in as written (references stay
    // escaped); the content is HTML.
    static std::optional<std::string> pageFromArticleXml(std::string_view xml);

    const std::shared_ptr<ui::WebView>& newsWebView() const { return m_newsWebView; }
    const std::shared_ptr<ui::ActivityIndicatorView>& loading() const { return m_loading; }

private:
    void subView();
    void webViewSet();

    std::shared_ptr<ui::ActivityIndicatorView> m_loading;
    std::shared_ptr<ui::WebView> m_newsWebView;
    double m_width { 0 };
    double m_height { 0 };
    std::uint64_t m_loadGeneration { 0 };
};
