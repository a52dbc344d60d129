/*
 * Shows one news article in a web view and lets the reader keep it as a favourite or share it. The
 * three init methods differ in their record keys and advert column and all go through take(),
 * which stores the article's fields and starts the request in newsContentWithColumn(). The
 * favourite and share actions later work from those stored fields, so an article must be opened
 * before they are used. m_loadGeneration ties each answer to its request, so the same screen
 * object can be opened again and again.
 */
#include "quotes/QVNewsViewDetail.h"

#include "AFLib/AFDbManager.h"
#include "AFLib/AFNetManager.h"
#include "AFLib/AFUtils.h"
#include "AFLib/AppSetting.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/web/WebView.h"
#include "shell/AppAdvert.h"
#include "shell/AppServices.h"
#include "shell/SharingService.h"

namespace {

// Every occurrence, left to right; the search goes on after each
// replacement, so it always ends and never reads past the text.
std::string replacedAll(std::string text, std::string_view from, std::string_view to)
{
    // An empty pattern matches at every position, so without this return the loop would not end;
    // an empty setting thus leaves the article unchanged.
    if (from.empty())
        return text;
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Replacing a by aa in aba gives aaba, goes on at 2, and ends with aabaa; the inserted
        // text is not searched.
        at += to.size();
    }
    return text;
}

// The request sends the whole time while its signature covers only last6, so both must come from
// one reading.
struct TimePair {
    std::string time;
    std::string last6;
};

TimePair timePair()
{
    std::string time = ns::stringForKey(AppSetting::manager()->httpUnixTime(), "time");
    // 1700000123 gives 000123; a text of six characters or fewer is used whole.
    return { time, time.size() > 6 ? time.substr(time.size() - 6) : time };
}

}  // namespace

QVNewsViewDetail::QVNewsViewDetail()
    : AppViewController(kLayoutName)
{
    bindOutlet("detailWebView", m_detailWebView);
    bindOutlet("bottomView", m_bottomView);
    bindOutlet("collectionBut", m_collectionBut);
    bindOutlet("shareBut", m_shareBut);
    bindOutlet("advertWebView", m_advertWebView);
    bindOutlet("advertWebViewBut", m_advertWebViewBut);
    bindAction("collectionAction:", std::function<void()>([this] { collectionAction(); }));
    bindAction("shareAction:", std::function<void()>([this] { shareAction(); }));
    bindAction("backAction:", std::function<void()>([this] { backAction(); }));
    bindAction("advertButAction:", std::function<void()>([this] { showAdvert(m_advertDict); }));
}

void QVNewsViewDetail::viewDidLoad()
{
    ns::requireMainThread();
    AppViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::fromRGB255(240, 240, 240));
    if (m_detailWebView)
        initView();
}

void QVNewsViewDetail::initView()
{
    if (AFUtils::currentResolution() != 3) {
        ui::Rect web = m_detailWebView->frame();
        // The page loses 88 points of height and the bar moves up by the same 88, so the space
        // between them is unchanged.
        m_detailWebView->setFrame({ web.origin.x, web.origin.y, web.width(), web.height() - 88 });
        ui::Rect bar = m_bottomView->frame();
        m_bottomView->setFrame({ bar.origin.x, bar.origin.y - 88, bar.width(), bar.height() });
    }
    // An article whose page is not made in time says so, as the web tabs do.
    m_detailWebView->setFailureMessage(kNetworkFailure);
    m_advertWebView->setBackgroundColor(ui::Color::clear());
    m_advertWebView->setHidden(true);
    m_advertWebViewBut->setHidden(true);
}

// ---- Opening an article

void QVNewsViewDetail::take(const std::string& column, const std::string& advertColumn, const ns::Value& record,
    const char* idKey, const char* titleKey, const char* timeKey, const char* imageKey)
{
    view();  // the outlets
    // Clears the previous article, which would otherwise stay visible until the new one arrives.
    if (m_detailWebView)
        m_detailWebView->loadHTMLString("");
    m_newsColumn = column;
    m_advertColumn = advertColumn;
    m_newsId = ns::stringForKey(record, idKey);
    m_newsTitle = ns::stringForKey(record, titleKey);
    m_newsTime = ns::stringForKey(record, timeKey);
    m_newsImage = ns::stringForKey(record, imageKey);
    newsContentWithColumn(m_newsColumn, m_newsId);
}

void QVNewsViewDetail::initDataWithNewsColumn(const std::string& column, const ns::Value& record)
{
    ns::requireMainThread();
    take(column, column, record, "NewsID", "NewsTitle", "NewsTime", "FirstColImage");
}

// The article is requested under its own column, but adverts are looked up under the favourites
// key.
void QVNewsViewDetail::initDataFromShouCangWithNewsColumn(const std::string& column, const ns::Value& record)
{
    ns::requireMainThread();
    take(column, kFavouritesColumn, record, "NewsID", "NewsTitle", "NewsTime", "FirstColImage");
}

// These records name the same four fields differently; take() maps them to the same members.
void QVNewsViewDetail::initDataFromMainViewWithColumn(const std::string& column, const ns::Value& record)
{
    ns::requireMainThread();
    take(column, column, record, "id", "title", "pub_date", "img");
}

std::string QVNewsViewDetail::treatedArticle(std::string_view html)
{
    const auto& settings = ns::Configuration::shared();
    // The notice is removed first: were the domain text replaced before, a notice containing it
    // would no longer match.
    std::string page = replacedAll(std::string(html), settings.string("news.articleEndNotice"), "");
    return replacedAll(std::move(page), settings.string("news.brandDomainText"), settings.string("news.partnerBrand"));
}

// The signing key enters the signature only and is not itself part of the query, which carries the
// column, the id, the full time and the resulting key.
std::string QVNewsViewDetail::detailUrl(const std::string& column, const std::string& newsId)
{
    const auto& settings = ns::Configuration::shared();
    auto [time, last6] = timePair();
    std::string key = AFUtils::signature({ column, newsId, last6, settings.string("news.signingKey") });
    return AFUtils::urlWithQuery(settings.string("news.baseUrl"), "/news/newsDetail.aspx",
        { { "column", column }, { "news_id", newsId }, { "time", time }, { "key", key } });
}

// Each call raises m_loadGeneration and the callback keeps its own number. If article A is
// requested as 1 and B as 2, a late answer for A finds 2 and is dropped, whether it brings a page
// or an error.
void QVNewsViewDetail::newsContentWithColumn(const std::string& column, const std::string& newsId)
{
    ns::requireMainThread();
    std::string url = detailUrl(column, newsId);
    ns::log(ns::format("%@ urlStr = %@", "QVNewsViewDetail", url));
    // A reused screen shows only the article it was last opened for.
    std::uint64_t generation = ++m_loadGeneration;
    std::weak_ptr<QVNewsViewDetail> weak = std::static_pointer_cast<QVNewsViewDetail>(shared_from_this());
    AFNetManager::httpRequestAsync(url, [weak, generation](std::optional<std::string> body, std::optional<ns::Error> error) {
        auto self = weak.lock();
        if (!self || generation != self->m_loadGeneration || !self->m_detailWebView)
            return;
        // A failure raises the alert only while the screen is in a window; otherwise it passes
        // silently.
        if (error || !body) {
            // A blank page would not say why; opening the article again loads it.
            if (self->view()->window())
                AFUtils::alertMessage(kNetworkFailure);
            return;
        }
        self->m_detailWebView->loadHTMLString(treatedArticle(*body));
    });
}

// ---- Favourite

bool QVNewsViewDetail::isFavourite() const { return AFDbManager::dbManager()->newsCollectionIsExistCode(m_newsId); }

void QVNewsViewDetail::updateCollectionButton()
{
    if (m_collectionBut)
        m_collectionBut->setBackgroundImage(
            ui::Image::named(isFavourite() ? "but_collection_on.png" : "but_collection_off.png"));
}

void QVNewsViewDetail::viewWillAppear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewWillAppear(animated);
    // QVNewsView opens the record before presenting this screen, so m_newsId is already set for
    // the lookup.
    updateCollectionButton();
    advertCheck();
}

void QVNewsViewDetail::viewDidDisappear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewDidDisappear(animated);
    // Dismissed, not covered by a screen it presented: opening an article
    // loads it anew.
    if (presentingViewController())
        return;
    // Drops an answer still under way, which would otherwise refill the page cleared below.
    ++m_loadGeneration;
    if (m_detailWebView)
        m_detailWebView->loadHTMLString("");
}

// Toggles by what the database holds, not by a flag, and the button is then read from the database
// again, so it shows what was really stored.
void QVNewsViewDetail::collectionAction()
{
    ns::requireMainThread();
    auto db = AFDbManager::dbManager();
    if (db->newsCollectionIsExistCode(m_newsId))
        db->newsCollectionDeleteDataWithId(m_newsId);
    else
        db->newsCollectionInsertDataWithColumn(m_newsColumn, m_newsId, m_newsTitle, m_newsTime, m_newsImage);
    updateCollectionButton();
}

// ---- Sharing

void QVNewsViewDetail::shareAction()
{
    ns::requireMainThread();
    m_shareView = std::make_shared<QVShareView>();
    // Each tap makes a new share view, which reports the choice to qvShareViewSelectedSnsType()
    // through this delegate.
    m_shareView->setDelegate(std::static_pointer_cast<QVNewsViewDetail>(shared_from_this()));
    m_shareView->initView(1, 0);
    m_shareView->show();
    view()->addSubview(m_shareView);
    view()->bringSubviewToFront(*m_shareView);
}

// Signs the same parts as detailUrl(), but with its own settings for the key and the server.
std::string QVNewsViewDetail::shareUrl(const std::string& column, const std::string& newsId)
{
    const auto& settings = ns::Configuration::shared();
    auto [time, last6] = timePair();
    std::string key = AFUtils::signature({ column, newsId, last6, settings.string("news.homeSigningKey") });
    std::string url = AFUtils::urlWithQuery(settings.string("dataServer.baseUrl"), "/news/share/news.php",
        { { "column", column }, { "news_id", newsId }, { "time", time }, { "key", key } });
    ns::log(ns::format("shareUrl = %@", url));
    return url;
}

void QVNewsViewDetail::qvShareViewSelectedSnsType(const std::string& snsType)
{
    ns::requireMainThread();
    auto sharing = AppServices::shared().sharing();
    if (!sharing) {
        ns::log("QVNewsViewDetail: no sharing service for " + snsType);
        return;
    }
    std::string link = shareUrl(m_newsColumn, m_newsId);
    const auto& settings = ns::Configuration::shared();
    // This type gets one text with the link on its first line and the mention below; the others go
    // through a Mingle message and postSNS().
    if (snsType == "blipper") {
        sharing->setShareContent(link + "\n" + settings.string("news.shareAccountMention") + " ", nullptr);
        sharing->shareOnPlatform(snsType, *this);
        return;
    }
    sharing->setMingleMessage(SharingService::kMingleMessageWebPage, settings.string("news.mingleTitle"), link, link);
    // A type-0 URL resource is none: the link travels in the Mingle message.
    sharing->postSNS({ snsType }, m_newsTitle, nullptr, "", *this, [](int) {});
}

// ---- Advert, back

void QVNewsViewDetail::advertCheck()
{
    ns::requireMainThread();
    // Uses m_advertColumn rather than m_newsColumn, as the two differ for an article opened from
    // the favourites.
    m_advertDict = AppAdvert::manager()->advertCheckWithKey(AppAdvert::newsDetailKeyWithNewsType(m_advertColumn));
    if (!m_advertWebView)
        return;
    // The article keeps the whole screen; the strip stays hidden either way.
    m_advertWebView->setHidden(true);
    m_advertWebViewBut->setHidden(true);
}

void QVNewsViewDetail::backAction() { dismissViewController(true); }
