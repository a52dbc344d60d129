/*
 * Keeps one list of flash items that is fed from two sides and drawn by a table. History replies
 * are parsed in historyReply and added at the bottom, while live items arrive as notifications in
 * handleEvent and go on top. Both paths go through insertItem, which refuses ids already listed,
 * then capList and a reload. m_newsArray and m_newsIds describe the same items and have to change
 * together. The table shows one row more than there are items, and tapping that row asks for the
 * next older page.
 */
#include "quotes/M1005MainView.h"

#include "AFLib/AFNetManager.h"
#include "AFLib/AFUtils.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "quotes/M1005Cell.h"
#include "quotes/M1005Udp.h"
#include "shell/AlertSound.h"
#include "shell/AppAdvert.h"
#include "shell/AppCorvane.h"
#include "shell/AppViewController.h"
#include "shell/SharedActions.h"
#include "ui/PullToRefreshView.h"

#include <algorithm>

namespace {

std::string newsId(const ns::Value& item) { return ns::stringForKey(item, "newsid"); }

}  // namespace

M1005MainView::M1005MainView()
    : ui::ViewController(kLayoutName)
{
    bindOutlet("newsTableview", m_newsTableview);
    bindOutlet("songBut", m_songBut);
    bindOutlet("advertBut", m_advertBut);
    bindAction("backClick:", [this] { backClick(); });
    bindAction("songButClick:", [this] { songButClick(); });
    bindAction("advertButAction:", [this] { advertButAction(); });
}

M1005MainView::~M1005MainView() { ns::NotificationCenter::defaultCenter().removeObserver(this); }

std::shared_ptr<M1005MainView> M1005MainView::self()
{
    // shared_from_this needs an owning shared_ptr, so this cannot be called from the constructor;
    // the table and feed wiring therefore waits for viewDidLoad and viewWillAppear.
    return std::static_pointer_cast<M1005MainView>(shared_from_this());
}

void M1005MainView::viewDidLoad()
{
    ns::requireMainThread();
    ui::ViewController::viewDidLoad();
    initBut();
    if (m_newsTableview) {
        m_newsTableview->setDataSource(self());
        m_newsTableview->setDelegate(self());
        m_newsTableview->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
        // A pull also works while the rows do not fill the list.
        m_newsTableview->setAlwaysBounceVertical(true);
        // The screen owns the table and the pull handler hangs on the table, so a strong pointer
        // here could keep the screen alive through its own view.
        std::weak_ptr<M1005MainView> weak = self();
        ui::PullToRefreshView::addPullToRefreshWithActionHandler(*m_newsTableview, [weak] {
            if (auto screen = weak.lock())
                screen->newsDataLoadWithRefresh();
        });
    }
    newsDataLoadWithRefresh();
}

void M1005MainView::viewWillAppear(bool animated)
{
    ns::requireMainThread();
    ui::ViewController::viewWillAppear(animated);
    AppCorvane::beginLogPageView(kPageName);
    // Leaving for another page does not end the feed, so the screen can appear again while still
    // active. The flag keeps such a return from adding a second observer, which would handle each
    // item twice.
    if (!m_isActive) {
        m_isActive = true;
        ns::NotificationCenter::defaultCenter().addObserver<M1005MainView>(self(), M1005Udp::kNotification, nullptr,
            [](M1005MainView& screen, const ns::Notification& n) { screen.handleEvent(n); });
        M1005Udp::udpManager()->udpStart(this);
    }
    appAdvertCheck();
    tableReloadData();
}

void M1005MainView::viewWillDisappear(bool animated)
{
    ns::requireMainThread();
    ui::ViewController::viewWillDisappear(animated);
    AppCorvane::endLogPageView(kPageName);
}

void M1005MainView::backClick()
{
    ns::requireMainThread();
    // Undoes what the first viewWillAppear did, with the same user pointer that udpStart was
    // given. Clearing the flag lets a later appearance join the feed again.
    m_isActive = false;
    ns::NotificationCenter::defaultCenter().removeObserver(this);
    M1005Udp::udpManager()->udpEnd(this);
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

// ---- Sound and advert

void M1005MainView::songButClick()
{
    ns::requireMainThread();
    auto& defaults = ns::UserDefaults::standard();
    // Any value other than "1", a missing one included, counts as off here, so the first tap
    // stores "1". initBut then reads the setting back to choose the image.
    bool on = defaults.stringForKey("Flage") == "1";
    defaults.setObject(on ? "0" : "1", "Flage");
    initBut();
}

void M1005MainView::initBut()
{
    ns::requireMainThread();
    if (m_songBut)
        m_songBut->setImage(ui::Image::named(
            ns::UserDefaults::standard().stringForKey("Flage") == "1" ? "song.png" : "close_song.png"));
}

void M1005MainView::appAdvertCheck()
{
    ns::requireMainThread();
    // The returned advert is kept because advertButAction passes it on when the button is tapped.
    m_advertDict = AppAdvert::manager()->advertCheckWithKey(kAdvertKey, m_advertBut.get());
}

void M1005MainView::advertButAction()
{
    ns::requireMainThread();
    AppViewController::showAdvert(m_advertDict);
}

// ---- History

long long M1005MainView::serverNow()
{
    auto& defaults = ns::UserDefaults::standard();
    long long now = AFUtils::localUnixTime();
    long long server = ns::longLongValue(defaults.objectForKey("QV_SERVER_UNIXTIME"));
    // Adds the local time passed since the stored pair was taken to the server's time. With local
    // 1000 stored beside server 1300, a local clock of 1060 gives 1060 - 1000 + 1300 = 1360. A
    // server value of 0 leaves the local time as it is.
    if (server != 0)
        now = now - ns::longLongValue(defaults.objectForKey("QV_LOCAL_UNIXTIME")) + server;
    return now;
}

// "http://<host>/index.php?page=qvnews&time=<now>&last_id=<id>&key=<key>":
// the key is the md5 of the URL before "&key", the ten-minute stamp of now
// in the device's zone (day, hour, tens of the minute, then "0") and the
// signing salt.
std::string M1005MainView::historyUrl(const std::string& lastId, long long now)
{
    const auto& settings = ns::Configuration::shared();
    std::string url = "http://" + settings.string("liveFlash.webHost")
        + "/index.php?page=qvnews&time=" + ns::format("%lld", now) + "&last_id=" + AFUtils::percentEncode(lastId);
    // On the 7th at 14:38 the format gives "071438"; its first five characters plus "0" make
    // "071430", which stays the same until 14:40. The URL must be complete by now, since the key
    // covers every parameter before it.
    std::string stamp = ns::DateFormatter::format(ns::Date(static_cast<double>(now)), "ddHHmm").substr(0, 5) + "0";
    return url + "&key=" + AFUtils::signature({ url, stamp, settings.string("liveFlash.signingKey") });
}

void M1005MainView::newsDataLoadWithRefresh() { httpRequest("0"); }

void M1005MainView::newsDataLoadWithRefreshEnd()
{
    ns::requireMainThread();
    if (!m_newsTableview)
        return;
    if (auto strip = ui::PullToRefreshView::pullToRefreshView(*m_newsTableview))
        strip->stopAnimating();
}

void M1005MainView::httpRequest(const std::string& lastId)
{
    ns::requireMainThread();
    std::weak_ptr<M1005MainView> weak = self();
    // lastId travels with the request, so the reply knows whether it replaces the list or extends
    // it, even if another request has started since. The weak pointer lets the screen go away
    // while the request is running.
    AFNetManager::httpRequestAsync(historyUrl(lastId, serverNow()),
        [weak, lastId](std::optional<std::string> body, std::optional<ns::Error> error) {
            if (auto screen = weak.lock())
                screen->historyReply(lastId, body, error);
        });
}

void M1005MainView::historyReply(
    const std::string& lastId, const std::optional<std::string>& body, const std::optional<ns::Error>& error)
{
    // Comes before the checks so that the pull animation also stops after an error or an unusable
    // reply.
    newsDataLoadWithRefreshEnd();
    if (error) {
        ns::logf(" error= %@", error->localizedDescription());
        return;
    }
    if (!body || body->empty())
        return;
    std::optional<ns::Value> reply = ns::JsonSerialization::JSONObjectWithData(*body);
    if (!reply || !reply->is_array())
        return;
    // The list is cleared only once a valid array is in hand, so a failed refresh keeps the old
    // rows. The ids must go too, or insertItem would refuse the reloaded items.
    // m_selectedItemArray stays, which keeps opened titles grey.
    if (lastId == "0") {
        m_newsArray.clear();
        m_newsIds.clear();
    }
    // Items are appended in the order of the reply, so newest first holds only if the page is
    // sorted that way. isShownByLevel is used instead of filterDateWithDict because the latter
    // would overwrite the stored NEWS_ID.
    for (const ns::Value& item : *reply)
        if (item.is_object() && M1005Udp::isShownByLevel(item))
            insertItem(item, false);
    capList();
    ns::logf(" newsArrayCount = %i", static_cast<int>(m_newsArray.size()));
    tableReloadData();
}

// ---- Live items

void M1005MainView::handleEvent(const ns::Notification& notification)
{
    ns::requireMainThread();
    // A repeated item ends here, before the sound and the redraw. The level filter has already run
    // in M1005Udp before the post.
    if (!notification.userInfo.is_object() || !insertItem(notification.userInfo, true))
        return;
    AlertSound::play();
    capList();
    tableReloadData();
}

bool M1005MainView::insertItem(const ns::Value& item, bool atTop)
{
    std::string id = newsId(item);
    // The set's insert reports false in second when the id is already there. Items with an empty
    // id skip the test and are always added.
    if (!id.empty() && !m_newsIds.insert(id).second)
        return false;
    m_newsArray.insert(atTop ? m_newsArray.begin() : m_newsArray.end(), item);
    return true;
}

void M1005MainView::capList()
{
    while (m_newsArray.size() > kMaxItems) {
        // The id has to be read before pop_back destroys the item. Once erased, it may enter the
        // list again with a later page. With 490 items and 30 older ones added, the last 20 are
        // dropped.
        m_newsIds.erase(newsId(m_newsArray.back()));
        m_newsArray.pop_back();
    }
}

void M1005MainView::tableReloadData()
{
    if (m_newsTableview)
        m_newsTableview->reloadData();
}

// ---- Table

int M1005MainView::numberOfRows(ui::TableView&, int) { return static_cast<int>(m_newsArray.size()) + 1; }

std::optional<double> M1005MainView::heightForRow(ui::TableView&, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    // The extra row exists even when the list is empty; a height of 0 hides it then. With three
    // items, rows 0 to 2 are items and row 3 gets kMoreRowHeight.
    if (m_newsArray.empty())
        return 0.0;
    if (std::size_t(indexPath.row) >= m_newsArray.size())
        return kMoreRowHeight;
    m_cellHeight = M1005Cell::cellHeight(m_newsArray[std::size_t(indexPath.row)]);
    return m_cellHeight;
}

std::shared_ptr<ui::TableViewCell> M1005MainView::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    if (std::size_t(indexPath.row) >= m_newsArray.size()) {
        auto cell = table.dequeueReusableCell(kMoreIdentifier);
        if (!cell) {
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, kMoreIdentifier);
            cell->setBackgroundColor(ui::Color::clear());
            cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
            cell->textLabel()->setTextColor(ui::Color::black());
            cell->textLabel()->setFont(ui::Font::systemFont(15));
        }
        cell->textLabel()->setText(kMoreText);
        return cell;
    }
    // The cast gives null both when no cell is waiting for reuse and when the cell is of another
    // class; either way a new one is loaded. If the layout fails as well, the table still gets a
    // blank cell.
    auto cell = std::dynamic_pointer_cast<M1005Cell>(table.dequeueReusableCell(M1005Cell::kReuseIdentifier));
    if (!cell)
        cell = M1005Cell::loadFromLayout();
    if (!cell)
        return std::make_shared<ui::TableViewCell>();
    const ns::Value& item = m_newsArray[std::size_t(indexPath.row)];
    cell->setItem(item);
    // Must follow setItem, which sets the title's look afresh for the reused cell and would undo
    // the grey.
    if (std::find(m_selectedItemArray.begin(), m_selectedItemArray.end(), newsId(item)) != m_selectedItemArray.end())
        cell->readed();
    return cell;
}

void M1005MainView::didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    table.deselectRow(indexPath, false);
    if (std::size_t(indexPath.row) >= m_newsArray.size()) {
        // The bottom item's id tells the server where the next page starts. An empty list has no
        // such id, so nothing is requested.
        if (!m_newsArray.empty())
            httpRequest(newsId(m_newsArray.back()));
        return;
    }
    const ns::Value& item = m_newsArray[std::size_t(indexPath.row)];
    std::string id = newsId(item);
    // Data releases have no article to open, and neither has an item whose id is not exactly 18
    // UTF-16 units long.
    if (ns::stringForKey(item, "newstype") == M1005Cell::kTypeDataRelease || ns::utf16Length(id) != kArticleIdLength)
        return;
    if (auto actions = SharedActions::manager())
        actions->kuaiXunHandle({ { "NewsID", id }, { "NewsTitle", ns::stringForKey(item, "newstitle") },
            { "NewsTime", ns::stringForKey(item, "publishtime") }, { "FirstColImage", "" } });
    // Works on the copied id, because item refers into m_newsArray and would dangle if the list
    // changed during the call above. Each id is stored once, and the reload lets cellForRow grey
    // the title.
    if (std::find(m_selectedItemArray.begin(), m_selectedItemArray.end(), id) == m_selectedItemArray.end())
        m_selectedItemArray.push_back(id);
    table.reloadData();
}
