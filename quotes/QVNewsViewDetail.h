#pragma once
// One news article, presented: the article's page from the signed detail
// request, with the platform's end-of-article notice removed and its
// brand-and-domain text replaced by the partner brand, in a web view; a
// bottom bar with the favourite star (table NewsCollecting), the share
// button (share panel, then the sharing service with a signed share link)
// and back. The news list reuses one screen for every article; the shared
// article actions make one per article. Once dismissed, the screen lets its
// article go (its page, the page's making and a request still on its way):
// a page of 1 MB holds over a hundred megabytes. Main thread only.

#include "platform/foundation/Value.h"
#include "shell/AppViewController.h"
#include "shell/NewsArticlePage.h"
#include "shell/QVShareView.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class Button;
class View;
class WebView;
}

class QVNewsViewDetail : public AppViewController, public NewsArticlePage, public QVShareViewDelegate {
public:
    static constexpr const char* kLayoutName = "QVNewsViewDetail_iPhone";
    static constexpr const char* kFavouritesColumn = "NEWS_SHOU_CANG";

    QVNewsViewDetail();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // NewsArticlePage
    void isRemoteNotification() override { m_is4APNS = true; }
    void initDataWithNewsColumn(const std::string& column, const ns::Value& record) override;
    // A favourite: its saved column for the request and the share link.
    void initDataFromShouCangWithNewsColumn(const std::string& column, const ns::Value& record);
    // A home top-news record {"id", "title", "pub_date", "img"}.
    void initDataFromMainViewWithColumn(const std::string& column, const ns::Value& record);

    void newsContentWithColumn(const std::string& column, const std::string& newsId);
    void collectionAction();
    void shareAction();
    void advertCheck();
    void backAction();

    // QVShareViewDelegate
    void qvShareViewSelectedSnsType(const std::string& snsType) override;

    // The notice removed, then the brand-and-domain text replaced, each at
    // every occurrence (the settings "news.articleEndNotice",
    // "news.brandDomainText", "news.partnerBrand").
    static std::string treatedArticle(std::string_view html);
    // The signed detail request of an article (every value percent-encoded).
    static std::string detailUrl(const std::string& column, const std::string& newsId);
    // The signed share-page link of an article.
    static std::string shareUrl(const std::string& column, const std::string& newsId);

    // ---- State, for tests
    const std::string& newsColumn() const { return m_newsColumn; }
    const std::string& advertColumn() const { return m_advertColumn; }
    const std::string& newsId() const { return m_newsId; }
    bool is4APNS() const { return m_is4APNS; }
    bool isFavourite() const;
    const std::shared_ptr<ui::WebView>& detailWebView() const { return m_detailWebView; }
    const std::shared_ptr<ui::Button>& collectionBut() const { return m_collectionBut; }
    const std::shared_ptr<QVShareView>& shareView() const { return m_shareView; }

private:
    void initView();
    void take(const std::string& column, const std::string& advertColumn, const ns::Value& record, const char* idKey,
        const char* titleKey, const char* timeKey, const char* imageKey);
    void updateCollectionButton();

    std::string m_newsColumn;
    std::string m_advertColumn;
    std::string m_newsId;
    std::string m_newsTitle;
    std::string m_newsTime;
    std::string m_newsImage;
    bool m_is4APNS { false };
    std::uint64_t m_loadGeneration { 0 };
    ns::Value m_advertDict;
    std::shared_ptr<QVShareView> m_shareView;

    std::shared_ptr<ui::WebView> m_detailWebView;
    std::shared_ptr<ui::View> m_bottomView;
    std::shared_ptr<ui::Button> m_collectionBut;
    std::shared_ptr<ui::Button> m_shareBut;
    std::shared_ptr<ui::WebView> m_advertWebView;
    std::shared_ptr<ui::Button> m_advertWebViewBut;
};
