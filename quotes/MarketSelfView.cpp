/*
 * Shows the user's own watch list as a table of quotes whose rows live in the shared
 * AFMarketNetData manager, not in this screen. An appearance starts a load; its end redraws the
 * table and subscribes to the UDP feed, which then changes the same records in place. Tapping a
 * row opens the detail screen and sets m_isGoDetailView, so the rows and the subscription outlive
 * that disappearance. Coming back clears the flag and loads again only if codes were added;
 * leaving any other way ends both.
 */
#include "quotes/MarketSelfView.h"

#include "AFLib/AFMarketNetData.h"
#include "AFLib/AFUdpManager.h"
#include "AFLib/AFUtils.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ScrollView.h"
#include "quotes/MarketCell.h"
#include "quotes/MarketDetailView.h"
#include "quotes/MarketWatchList.h"
#include "shell/AppCorvane.h"
#include "shell/SVWaitingView.h"

namespace {

constexpr double kRowHeight = 44;
constexpr double kHeaderHeight = 44;
constexpr double kListWidth = 640;

}  // namespace

MarketSelfView::MarketSelfView()
    : AppViewController(kLayoutName)
{
    bindOutlet("codeScrollView", m_codeScrollView);
    bindOutlet("codeListTableView", m_codeListTableView);
    bindOutlet("tableHeadView1", m_tableHeadView1);
    bindOutlet("tableHeadView1_item_separator", m_tableHeadView1ItemSeparator);
    bindAction("backActio:", std::function<void()>([this] { backActio(); }));
}

void MarketSelfView::viewDidLoad()
{
    ns::requireMainThread();
    AppViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::fromRGB255(35, 35, 40));
    initView();
}

void MarketSelfView::initView()
{
    m_svWaitingView = std::make_shared<SVWaitingView>();
    m_svWaitingView->initView();
    view()->addSubview(m_svWaitingView);

    // shared_from_this needs a shared_ptr that already owns the screen, so the delegates are set
    // here and not in the constructor.
    auto self = std::static_pointer_cast<MarketSelfView>(shared_from_this());
    AFMarketNetData::manager()->setSelfDataDelegate(std::static_pointer_cast<AFMarketSelfCodeDataDelegate>(self));
    m_codeScrollView->setShowsHorizontalScrollIndicator(false);
    // The table gets the same size as the scroll content, so the outer view only has to move the
    // 640-wide columns sideways while the table scrolls its own rows.
    double height = AFUtils::currentResolution() == 3 ? m_codeScrollView->frame().height() : kShortListHeight;
    m_codeScrollView->setContentSize({ kListWidth, height });
    m_codeListTableView->setFrame({ 0, 0, kListWidth, height });
    m_codeListTableView->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    m_tableHeadView1ItemSeparator->setBackgroundColor(ui::Color::fromRGB255(46, 46, 46));
    // Taken out of the layout because viewForHeader hands it to the table as the section header;
    // the member keeps it alive in between.
    m_tableHeadView1->removeFromSuperview();
    m_codeListTableView->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    m_codeListTableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
}

// ---- Appearing and disappearing

void MarketSelfView::viewWillAppear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewWillAppear(animated);
    AppCorvane::beginLogPageView("Custom");
    m_isShowing = true;
    if (!m_isGoDetailView) {
        refreshData();
        return;
    }
    // Cleared at once, or the next real exit would be taken for a trip to the detail screen and
    // keep the feed running.
    m_isGoDetailView = false;
    ns::log(" ****** MarketSelfView viewWillAppear isGoDetailView ****** ");
    switch (MarketWatchList::changeSinceLoad()) {
    case MarketWatchList::Change::None:
        break;
    case MarketWatchList::Change::Removed:
        // Drops the rows whose code left the database; no request.
        AFMarketNetData::manager()->marketSelfCodeIsChange();
        m_codeListTableView->reloadData();
        break;
    case MarketWatchList::Change::Added:
        // An added code has no row yet, so the whole list is loaded, and the end of that load
        // subscribes with the new codes.
        refreshData();
        break;
    }
}

void MarketSelfView::viewWillDisappear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewWillDisappear(animated);
    AppCorvane::endLogPageView("Custom");
    m_isShowing = false;
    if (m_isGoDetailView) {
        ns::log(" ****** MarketSelfView viewWillDisappear isGoDetailView ****** ");
        return;
    }
    // Reached only on a real exit: the feed is ended before the rows it updates are given up.
    udpEnd();
    AFMarketNetData::manager()->customDataDestroy();
}

// ---- Loading

void MarketSelfView::refreshData()
{
    ns::requireMainThread();
    // The flag and the spinner are set before the request, so even a load that ended at once would
    // leave both in their finished state.
    m_loadDataEnd = false;
    m_svWaitingView->startAnim();
    AFMarketNetData::manager()->marketSelfCodeDataLoad();
}

// Also runs after a failed load, so the spinner stops either way. The alert needs the list itself
// on screen, but the subscription is also made while the detail screen covers it. A list that
// isn't loaded leaves the table and the feed untouched.
void MarketSelfView::marketSelfCodeDataLoadEnd()
{
    ns::requireMainThread();
    m_loadDataEnd = true;
    m_svWaitingView->stopAnim();
    // The next appearance loads again.
    if (m_isShowing && AFMarketNetData::manager()->customLoadFailed())
        AFUtils::alertMessage(kNetworkFailure);
    const AFQuoteList& rows = AFMarketNetData::manager()->customQuotes();
    ns::log(ns::format(" customCodeListArray = %@", rows.value()));
    if (!rows.isLoaded())
        return;
    m_codeListTableView->reloadData();
    // A load that ends after the screen has gone subscribes nothing.
    if (m_isShowing || m_isGoDetailView)
        udpStart();
}

const std::vector<AFQuote>& MarketSelfView::customCodeListArray() const
{
    ns::requireMainThread();
    // The typed records, which a pushed quote changes in place.
    return AFMarketNetData::manager()->customQuotes().rows();
}

// The codes are read at this moment, so call it after a load. The subscription is made under this
// screen's pointer, the same one udpEnd passes.
void MarketSelfView::udpStart()
{
    ns::requireMainThread();
    std::string code = AFMarketNetData::manager()->marketCustomCode();
    ns::log(ns::format(" udpCode = %@", code));
    AFUdpManager::udpManager()->initUdpAndStart(AFUdpManager::kModeListAndDetail, code, this);
}

void MarketSelfView::udpEnd() { AFUdpManager::udpManager()->udpEnd(this); }

void MarketSelfView::backActio()
{
    ns::requireMainThread();
    if (auto navigation = navigationController())
        navigation->popViewController(true);
}

// ---- Table

int MarketSelfView::numberOfRows(ui::TableView&, int) { return int(customCodeListArray().size()); }

std::shared_ptr<ui::TableViewCell> MarketSelfView::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    if (const AFQuote* quote = MarketCell::quoteAt(customCodeListArray(), indexPath.row))
        m_tempDict = quote->toValue();
    return MarketCell::cellForQuote(table, customCodeListArray(), indexPath.row);
}

std::optional<double> MarketSelfView::heightForRow(ui::TableView&, const ui::IndexPath&) { return kRowHeight; }

std::optional<double> MarketSelfView::heightForHeader(ui::TableView&, int) { return kHeaderHeight; }

std::shared_ptr<ui::View> MarketSelfView::viewForHeader(ui::TableView&, int) { return m_tableHeadView1; }

void MarketSelfView::didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    table.deselectRow(indexPath, false);
    const AFQuote* quote = MarketCell::quoteAt(customCodeListArray(), indexPath.row);
    if (!quote)
        return;
    // Taken again from the tapped row because cellForRow overwrites m_tempDict: after drawing rows
    // 0 to 7 it holds row 7, even if row 2 is tapped.
    m_tempDict = quote->toValue();
    std::string code = ns::stringForKey(m_tempDict, "Code");
    std::optional<std::string> excode = AFMarketNetData::manager()->marketCustomExcodeWithCode(code);
    ns::log(ns::format(" excode = %@, code = %@", excode.value_or(""), code));
    if (!excode || !navigationController())
        return;
    if (!m_marketDetailView)
        m_marketDetailView = std::make_shared<MarketDetailView>();
    // Set before opening, since viewWillDisappear reads it, and after the early returns, since a
    // tap that opens nothing must not mark the next exit as a detail visit.
    m_isGoDetailView = true;
    m_marketDetailView->initDataWithKey(*excode, m_tempDict);
    openHeld(m_marketDetailView);
}
