#include "trading/QVTradeMarketView.h"

#include "AFLib/AFMarketNetData.h"
#include "AFLib/AFUdpManager.h"
#include "AFLib/AFUtils.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ScrollView.h"
#include "quotes/MarketCell.h"
#include "quotes/MarketDetailView.h"
#include "trading/QVTradeMainView.h"

namespace {

constexpr int kTallScreen = 3;

const std::vector<AFQuote>& noRows()
{
    static const std::vector<AFQuote> none;
    return none;
}

}  // namespace

QVTradeMarketView::QVTradeMarketView()
    : QVTradeTabView(kLayoutName)
{
    bindOutlet("kindNameLab", m_kindNameLab);
    bindOutlet("kindScrollView", m_kindScrollView);
    bindOutlet("kindListTableView", m_kindListTableView);
    bindOutlet("tableHeadView1", m_tableHeadView1);
    bindOutlet("tableHeadView1_item_separator", m_tableHeadView1ItemSeparator);
}

void QVTradeMarketView::viewDidLoad()
{
    QVTradeTabView::viewDidLoad();
    initView();
}

void QVTradeMarketView::initView()
{
    m_kindScrollView->setShowsHorizontalScrollIndicator(false);
    if (AFUtils::currentResolution() != kTallScreen) {
        ui::Rect frame = m_kindScrollView->frame();
        frame.size.height -= kShortPhoneCut;
        m_kindScrollView->setFrame(frame);
    }
    double height = m_kindScrollView->frame().height();
    m_kindScrollView->setContentSize({ kListWidth, height });
    m_kindListTableView->setFrame({ 0, 0, kListWidth, height });
    m_kindListTableView->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    m_tableHeadView1ItemSeparator->setBackgroundColor(ui::Color::fromRGB255(46, 46, 46));
    // The header is the table's section header, placed by the table.
    m_tableHeadView1->removeFromSuperview();
    m_kindListTableView->setDataSource(weakAs<ui::TableViewDataSource>());
    m_kindListTableView->setDelegate(weakAs<ui::TableViewDelegate>());
    AFMarketNetData::manager()->setListDataDelegate(weakAs<AFMarketListDataDelegate>());
    kindDateLoadWithKindKey(m_kindKey);
}

void QVTradeMarketView::viewWillAppear(bool animated)
{
    QVTradeTabView::viewWillAppear(animated);
    ns::log(" MarketView ****** viewWillAppear ****** ");
    m_kindKey = QVTradeMainView::kQuotesKind;
    m_isShowing = true;
    // The market data service calls back its one list delegate: a screen
    // that loaded since (the quotes tab) took this tab's running load's end,
    // and the service's list now holds that screen's market. Load again;
    // the other market's rows never stand under this name.
    if (isViewLoaded() && AFMarketNetData::manager()->listDataDelegate() != weakAs<AFMarketListDataDelegate>().lock()) {
        m_hasList = false;
        m_kindListTableView->reloadData();
        kindDateLoadWithKindKey(m_kindKey);
    }
}

void QVTradeMarketView::viewDidAppear(bool animated)
{
    QVTradeTabView::viewDidAppear(animated);
    udpStart();
}

void QVTradeMarketView::viewWillDisappear(bool animated)
{
    QVTradeTabView::viewWillDisappear(animated);
    ns::log(" MarketView ****** viewWillDisappear ****** ");
    m_isShowing = false;
    AFUdpManager::udpManager()->udpEnd(this);
}

void QVTradeMarketView::kindDateLoadWithKindKey(const std::string& kind)
{
    startAnim();
    m_kindKey = kind;
    m_kindNameLab->setText(AFMarketNetData::nameWithExcode(kind).value_or(kind));
    // The market data service has one list delegate: the last screen that loads.
    AFMarketNetData::manager()->setListDataDelegate(weakAs<AFMarketListDataDelegate>());
    AFMarketNetData::manager()->listDataLoadWithExcode(kind);
}

void QVTradeMarketView::marketListDataLoadEnd()
{
    stopAnim();
    if (!AFMarketNetData::manager()->listData().is_array())
        return;  // no list: the rows and the feed stay as they are
    m_hasList = true;
    m_kindListTableView->reloadData();
    udpStart();
}

void QVTradeMarketView::udpStart()
{
    // A load that ends while the tab is hidden subscribes nothing: the next
    // appearance does.
    if (!m_isShowing || !m_hasList)
        return;
    AFUdpManager::udpManager()->initUdpAndStart(AFUdpManager::kModeList, m_kindKey, this);
}

const std::vector<AFQuote>& QVTradeMarketView::kindListArray() const
{
    return m_hasList ? AFMarketNetData::manager()->listQuotes().rows() : noRows();
}

// ---- Table

int QVTradeMarketView::numberOfRows(ui::TableView&, int) { return int(kindListArray().size()); }

std::shared_ptr<ui::TableViewCell> QVTradeMarketView::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    return MarketCell::cellForQuote(table, kindListArray(), indexPath.row);
}

std::shared_ptr<ui::View> QVTradeMarketView::viewForHeader(ui::TableView&, int) { return m_tableHeadView1; }

void QVTradeMarketView::didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    table.deselectRow(indexPath, true);
    const AFQuote* quote = MarketCell::quoteAt(kindListArray(), indexPath.row);
    if (!quote || !navigationController())
        return;
    m_tempDict = quote->toValue();
    if (!m_marketDetailView)
        m_marketDetailView = std::make_shared<MarketDetailView>();
    m_marketDetailView->initDataWithKey(m_kindKey, m_tempDict);
    openHeld(m_marketDetailView);
}
