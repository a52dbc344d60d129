/*
 * Runs a screen whose two segments share one table of positions. Loading the view sends the first
 * query, and a segment change empties the list and sends another; a reply that is still current is
 * reversed into m_orderArray, from which the table methods build the rows. The selected segment
 * decides which cell class reads a record, so the array must never hold records of the other
 * state. The quote feed is started once the screen has appeared and ended as it begins to
 * disappear.
 */
#include "trading/binaryoption/M2005OrderInfoView.h"

#include "AFLib/AFUdpManager.h"
#include "AFLib/AFUtils.h"
#include "AFLib/MUserData.h"
#include "community/CommunityRequest.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/SegmentedControl.h"
#include "trading/binaryoption/M2005Asset.h"
#include "trading/binaryoption/M2005OrderCell.h"
#include "trading/binaryoption/M2005ReachedOrderCell.h"

M2005OrderInfoView::M2005OrderInfoView()
    : ui::ViewController(kLayoutName)
{
    bindOutlet("reachOrUnderOptions", m_reachOrUnderOptions);
    bindOutlet("optionsTableView", m_optionsTableView);
    bindOutlet("username", m_username);
    bindOutlet("balance", m_balance);
    bindAction("segmentChanged:", [this] { segmentChanged(); });
    bindAction("backBtn:", [this] { backBtn(); });
}

M2005OrderInfoView::~M2005OrderInfoView() = default;

// Joins the codes with a bar between them: A, B and C give "A|B|C". The separator is empty while
// the string is, so there is no leading bar.
std::string M2005OrderInfoView::udpCodes()
{
    std::string codes;
    for (const M2005Asset& asset : M2005Asset::all())
        codes += (codes.empty() ? "" : "|") + std::string(asset.code);
    return codes;
}

void M2005OrderInfoView::viewDidLoad()
{
    ns::requireMainThread();
    // Read once per load and used by each query of this screen; they must be set before the first
    // query below.
    m_userId = CommunityRequest::userId();
    m_token = CommunityRequest::userToken();
    if (!m_optionsTableView)
        return;  // the layout did not load (logged)
    auto self = std::static_pointer_cast<M2005OrderInfoView>(shared_from_this());
    m_optionsTableView->setDataSource(self);
    m_optionsTableView->setDelegate(self);
    m_username->setText(ns::stringForKey(MUserData::manager()->userDict(), "name"));
    // The balance is copied into the label here, so setBalanceStr has to be called before the view
    // loads; a later call changes only the stored string.
    m_balance->setText(m_balanceStr);
    if (AFUtils::currentResolution() != 3) {
        ui::Rect frame = m_optionsTableView->frame();
        // Only the height shrinks, so the top edge stays and the lower one moves up: a height of
        // 500 becomes 412.
        frame.size.height -= 88;
        m_optionsTableView->setFrame(frame);
    }
    getBinaryOptionsPositionWithType(M2005Service::Open);
}

void M2005OrderInfoView::viewDidAppear(bool animated)
{
    ui::ViewController::viewDidAppear(animated);
    ui::Application::shared().setStatusBarHidden(true);
    // One subscription for every asset a position can hold; the game's own
    // comes back when this screen goes.
    AFUdpManager::udpManager()->initUdpAndStart(AFUdpManager::kModeList, udpCodes(), this);
}

void M2005OrderInfoView::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    AFUdpManager::udpManager()->udpEnd(this);
}

void M2005OrderInfoView::viewDidDisappear(bool animated)
{
    ui::ViewController::viewDidDisappear(animated);
    ui::Application::shared().setStatusBarHidden(false);
}

// Without a switch, or at index 0, the state is Open; an index other than 0 counts as Expired.
M2005Service::PositionState M2005OrderInfoView::shownState() const
{
    return m_reachOrUnderOptions && m_reachOrUnderOptions->selectedSegmentIndex() != 0 ? M2005Service::Expired
                                                                                       : M2005Service::Open;
}

// Numbers each request so that only the newest reply can fill the list. After the first load, a
// quick change to Expired and back sends requests 2 and 3; m_requests is then 3, so the reply to 2
// is dropped even if it arrives last.
void M2005OrderInfoView::getBinaryOptionsPositionWithType(M2005Service::PositionState state)
{
    std::uint64_t request = ++m_requests;
    ++m_pending;
    // A weak pointer, so a slow reply does not keep a closed screen alive; the handler simply
    // returns when the screen is gone.
    std::weak_ptr<M2005OrderInfoView> weak = std::static_pointer_cast<M2005OrderInfoView>(shared_from_this());
    M2005Service(m_userId, m_token).query(state, [weak, request, state](std::optional<ns::Value> positions) {
        auto self = weak.lock();
        if (!self)
            return;
        // Counted down before the reply is judged, so dropped and failed replies also end the
        // loading; otherwise isLoading() would stay true.
        --self->m_pending;
        // The state test also catches a direct call for a state the switch does not show, which
        // the number alone would let through.
        if (request != self->m_requests || state != self->shownState()) {
            ns::log(" positions of another segment dropped ");
            return;
        }
        if (!positions)
            return;  // shown by the service; the list stays
        // Walking from the back turns records 1, 2, 3 into 3, 2, 1. Entries that are no objects
        // are left out, since the rows read their records by key.
        ns::Value reversed = ns::Value::array();
        for (auto it = positions->rbegin(); it != positions->rend(); ++it) {
            if (it->is_object())
                reversed.push_back(std::move(*it));
        }
        self->m_orderArray = std::move(reversed);
        self->m_optionsTableView->reloadData();
    });
}

// The switch has already moved when this runs, so the old records must go before the reload:
// cellForRow would otherwise build rows of the new segment's class from them.
void M2005OrderInfoView::segmentChanged()
{
    // The other segment's rows are not this one's: none until the reply.
    m_orderArray = ns::Value::array();
    if (m_optionsTableView)
        m_optionsTableView->reloadData();
    getBinaryOptionsPositionWithType(shownState());
}

void M2005OrderInfoView::backBtn()
{
    // Outside a navigation controller there is nothing to pop and the call does nothing.
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

int M2005OrderInfoView::numberOfRows(ui::TableView&, int) { return static_cast<int>(m_orderArray.size()); }

std::shared_ptr<ui::TableViewCell> M2005OrderInfoView::cellForRow(ui::TableView& table, const ui::IndexPath& path)
{
    // The row index fits as long as each change of m_orderArray is followed by a reload, as it is
    // in this class.
    const ns::Value& record = m_orderArray.at(static_cast<std::size_t>(path.row));
    if (shownState() == M2005Service::Expired) {
        // The cast gives null both when no cell was waiting and when it is of another class;
        // either way a new row is made.
        auto cell = std::dynamic_pointer_cast<M2005ReachedOrderCell>(
            table.dequeueReusableCell(M2005ReachedOrderCell::kReuseIdentifier));
        if (!cell)
            cell = M2005ReachedOrderCell::m2005ReachedOrderCell();
        cell->setM2005ReachedOrderModel(M2005ReachedOrderModel::m2005ReachedOrderModelWithDict(record));
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<M2005OrderCell>(table.dequeueReusableCell(M2005OrderCell::kReuseIdentifier));
    if (!cell)
        cell = M2005OrderCell::m2005OrderCell();
    cell->setM2005OrderModel(M2005OrderModel::m2005OrderModelWithDict(record));
    // Follows the model, so the code to match is set before a notification can reach the row.
    cell->initCellUDP();
    return cell;
}
