/*
 * Shows the prices of the brand given through goldId, which has to be called before the screen
 * appears: viewWillAppear copies the name to the title and asks for the prices of the stored id.
 * refreshData numbers its requests, has the reply parsed and copies the records to m_listArray,
 * from which the table callbacks build QVGoldPriceCell rows. The screen has to be owned by a
 * shared_ptr, as viewDidLoad and refreshData use shared_from_this.
 */
#include "quotes/QVGoldPriceList.h"

#include "AFLib/AFNetManager.h"
#include "AFLib/AFUtils.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/MainThread.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "quotes/ColumnHeaderView.h"
#include "quotes/QVGoldPriceCell.h"
#include "quotes/QVGoldPriceXmlParser.h"

namespace {

void setTableHeight(ui::TableView& table)
{
    ui::Rect frame = table.frame();
    // Only the height changes: 504 when currentResolution() is 3, otherwise 416; the frame's
    // origin and width stay as they were.
    frame.size.height = AFUtils::currentResolution() == 3 ? 504 : 416;
    table.setFrame(frame);
}

}  // namespace

QVGoldPriceList::QVGoldPriceList()
    : AppViewController(kLayoutName)
{
    bindOutlet("titleLab", m_titleLab);
    bindOutlet("listTableView", m_listTableView);
    bindAction("backActio:", [this] { backActio(); });
}

void QVGoldPriceList::viewDidLoad()
{
    ns::requireMainThread();
    AppViewController::viewDidLoad();
    if (!m_listTableView)
        return;
    setTableHeight(*m_listTableView);
    auto self = std::static_pointer_cast<QVGoldPriceList>(shared_from_this());
    m_listTableView->setDataSource(self);
    m_listTableView->setDelegate(self);
    m_listTableView->setAllowsSelection(false);
}

void QVGoldPriceList::viewWillAppear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewWillAppear(animated);
    if (m_titleLab)
        m_titleLab->setText(m_goldName);
    refreshData();
}

// Only stores the brand; title and rows change from the next viewWillAppear on.
void QVGoldPriceList::goldId(const std::string& goldId, const std::string& goldName)
{
    ns::requireMainThread();
    m_goldId = goldId;
    m_goldName = goldName;
}

std::string QVGoldPriceList::priceListUrl(const std::string& goldId)
{
    return ns::Configuration::shared().string("toolsServer.baseUrl") + "/mob/source/goldrealprice.asp?id="
        + AFUtils::percentEncode(goldId);
}

void QVGoldPriceList::refreshData()
{
    ns::requireMainThread();
    appStartAnim();
    // Example: brand A takes load 1, and opening brand B makes m_load 2. Reply 1 then fails the
    // comparison and is dropped before it can stop the animation of load 2 or put A's rows under
    // B's title.
    std::uint64_t load = ++m_load;
    std::weak_ptr<QVGoldPriceList> weak = std::static_pointer_cast<QVGoldPriceList>(shared_from_this());
    AFNetManager::httpRequestAsync(priceListUrl(m_goldId), [weak, load](std::optional<std::string> body, std::optional<ns::Error> error) {
        auto self = weak.lock();
        // A reply for a brand left since is dropped.
        if (!self || load != self->m_load)
            return;
        self->appStopAnim();
        if (error)
            return;
        auto parser = QVGoldPriceXmlParser::manager();
        parser->listArrayXmlParser(body.value_or(""));
        self->m_listArray = parser->listArray();
        if (self->m_listTableView)
            self->m_listTableView->reloadData();
    });
}

void QVGoldPriceList::backActio()
{
    ns::requireMainThread();
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

int QVGoldPriceList::numberOfRows(ui::TableView&, int) { return static_cast<int>(m_listArray.size()); }

std::shared_ptr<ui::TableViewCell> QVGoldPriceList::cellForRow(ui::TableView& table, const ui::IndexPath& path)
{
    ns::requireMainThread();
    // The cast gives null both when there is no cell to reuse and for a cell of another class;
    // either way a new row is loaded.
    auto cell = std::dynamic_pointer_cast<QVGoldPriceCell>(table.dequeueReusableCell(QVGoldPriceCell::kReuseIdentifier));
    if (!cell)
        cell = QVGoldPriceCell::loadFromLayout();
    cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
    if (path.row >= 0 && static_cast<std::size_t>(path.row) < m_listArray.size())
        cell->initName(m_goldName, m_listArray[static_cast<std::size_t>(path.row)]);
    return cell;
}

std::optional<double> QVGoldPriceList::heightForHeader(ui::TableView&, int) { return ColumnHeaderView::kHeight; }

std::shared_ptr<ui::View> QVGoldPriceList::viewForHeader(ui::TableView&, int)
{
    ns::requireMainThread();
    // Widths add up to 130 + 70 + 60 + 60 = 320, each column starting where the one before ends.
    return ColumnHeaderView::make({ { "产品", 0, 130 }, { "价格", 130, 70 }, { "单位", 200, 60 }, { "纯度", 260, 60 } });
}
