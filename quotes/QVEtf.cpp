/*
 * Shows one metal's holdings rows at a time and fetches the XML document behind them. A tap on a
 * metal button goes through changeAction to refreshData; the reply is parsed into that metal's own
 * list, and the list of the metal selected by then is copied to m_listArray, which is what the
 * table reads. The screen must be held by a shared_ptr before viewDidLoad runs, because it hands
 * itself to the table and to the request through shared_from_this.
 */
#include "quotes/QVEtf.h"

#include "AFLib/AFNetManager.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/MainThread.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableViewCell.h"
#include "quotes/ColumnHeaderView.h"
#include "quotes/XmlRecordList.h"
#include "shell/AppAdvert.h"

namespace {

struct RowColumn {
    const char* key;
    double x;
    double width;
};
// Columns abut and end at 260 + 60 = 320. viewForHeader repeats these offsets and widths, so
// change both together; a new key must also be asked for in listArrayXmlParser.
constexpr RowColumn kColumns[] = { { "time", 0, 100 }, { "val", 100, 80 }, { "preVal", 180, 80 }, { "amplitude", 260, 60 } };

}  // namespace

QVEtf::QVEtf()
    : AppViewController(kLayoutName)
{
    bindOutlet("goldBut", m_goldBut);
    bindOutlet("silverBut", m_silverBut);
    bindOutlet("statusView", m_statusView);
    bindOutlet("advertBut", m_advertBut);
    bindOutlet("listTableView", m_listTableView);
    bindAction("changeAction:", ui::LayoutBindings::ControlAction([this](ui::Control& sender) {
        if (auto* button = dynamic_cast<ui::Button*>(&sender))
            changeAction(*button);
    }));
    bindAction("advertButAction:", [this] { advertButAction(); });
    bindAction("backActio:", [this] { backActio(); });
}

void QVEtf::viewDidLoad()
{
    ns::requireMainThread();
    AppViewController::viewDidLoad();
    if (m_listTableView) {
        m_listTableView->setBackgroundColor(ui::Color::fromRGB255(240, 240, 240));
        auto self = std::static_pointer_cast<QVEtf>(shared_from_this());
        m_listTableView->setDataSource(self);
        m_listTableView->setDelegate(self);
        m_listTableView->setAllowsSelection(false);
    }
    m_type = kGold;
    refreshData();
}

void QVEtf::viewWillAppear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewWillAppear(animated);
    appAdvertCheck();
}

void QVEtf::changeAction(const ui::Button& sender)
{
    ns::requireMainThread();
    // The sender is told apart by address, and any other button gives 0. With gold shown, a tap on
    // gold stops here without a new request, while a tap on silver sets m_type to 2, moves the bar
    // and loads.
    int metal = &sender == m_goldBut.get() ? kGold : &sender == m_silverBut.get() ? kSilver : 0;
    if (metal == 0 || metal == m_type)
        return;
    m_type = metal;
    refreshStatusView();
    refreshData();
}

void QVEtf::refreshStatusView()
{
    ns::requireMainThread();
    if (!m_statusView)
        return;
    // The animation holds the bar weakly, so it neither keeps the view alive nor touches it once
    // gone.
    std::weak_ptr<ui::View> bar = m_statusView;
    ui::Rect frame { m_type == kGold ? 78.0 : 170.0, 36, 72, 4 };
    ui::View::animate(0.3, [bar, frame] {
        if (auto view = bar.lock())
            view->setFrame(frame);
    });
}

std::string QVEtf::documentUrl(int metal)
{
    return ns::Configuration::shared().string("newsXml.baseUrl")
        + (metal == kGold ? "/union/QV/ETFAU.xml" : "/union/QV/ETFAG.xml");
}

void QVEtf::refreshData()
{
    ns::requireMainThread();
    appStartAnim();
    // Fixed at request time, since m_type may have changed when the reply comes.
    int metal = m_type;
    std::weak_ptr<QVEtf> weak = std::static_pointer_cast<QVEtf>(shared_from_this());
    AFNetManager::httpRequestAsync(documentUrl(metal), [weak, metal](std::optional<std::string> body, std::optional<ns::Error> error) {
        auto self = weak.lock();
        if (!self)
            return;
        // Stopped before the error check, so a failed load ends the animation too.
        self->appStopAnim();
        if (error)
            return;
        self->listArrayXmlParser(metal, body.value_or(""));
        // Picks by the current m_type, not by the reply's metal: if silver was chosen while gold
        // was loading, the gold reply fills only the gold list and the table shows the silver list
        // as it stands, empty before its first reply.
        self->m_listArray = self->m_type == kGold ? self->m_goldListArray : self->m_silverListArray;
        if (self->m_listTableView)
            self->m_listTableView->reloadData();
    });
}

void QVEtf::listArrayXmlParser(int metal, std::string_view xml)
{
    ns::requireMainThread();
    (metal == kGold ? m_goldListArray : m_silverListArray)
        = XmlRecordList::read(xml, "item", { "time", "val", "preVal", "amplitude" });
}

void QVEtf::appAdvertCheck()
{
    ns::requireMainThread();
    m_advertDict = AppAdvert::manager()->advertCheckWithKey(kAdvertKey, m_advertBut.get());
}

void QVEtf::advertButAction()
{
    ns::requireMainThread();
    showAdvert(m_advertDict);
}

void QVEtf::backActio()
{
    ns::requireMainThread();
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

int QVEtf::numberOfRows(ui::TableView&, int) { return static_cast<int>(m_listArray.size()); }

std::shared_ptr<ui::TableViewCell> QVEtf::cellForRow(ui::TableView& table, const ui::IndexPath& path)
{
    ns::requireMainThread();
    auto cell = table.dequeueReusableCell(kReuseIdentifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, kReuseIdentifier);
        // Tags run from 100011 to 100014 in column order; the filling loop below finds the labels
        // by the same count.
        int tag = kFirstLabelTag;
        for (const RowColumn& column : kColumns) {
            auto label = std::make_shared<ui::Label>(ui::Rect { column.x, 0, column.width, kRowHeight });
            label->setTag(tag++);
            label->setTextAlignment(ui::TextAlignment::Center);
            label->setTextColor(ui::Color::black());
            label->setFont(ui::Font::systemFont(16));
            label->setBackgroundColor(ui::Color::clear());
            cell->contentView()->addSubview(label);
        }
        cell->setBackgroundColor(ui::Color::clear());
        cell->contentView()->setBackgroundColor(ui::Color::clear());
    }
    // A row beyond the list gets blank text in its labels, so a reused cell does not show its
    // former record.
    bool inRange = path.row >= 0 && static_cast<std::size_t>(path.row) < m_listArray.size();
    int tag = kFirstLabelTag;
    for (const RowColumn& column : kColumns) {
        if (auto label = std::dynamic_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(tag++)))
            label->setText(inRange ? ns::stringForKey(m_listArray[static_cast<std::size_t>(path.row)], column.key) : "");
    }
    return cell;
}

std::optional<double> QVEtf::heightForHeader(ui::TableView&, int) { return ColumnHeaderView::kHeight; }

std::shared_ptr<ui::View> QVEtf::viewForHeader(ui::TableView&, int)
{
    ns::requireMainThread();
    return ColumnHeaderView::make({ { "日期", 0, 100 }, { "现值", 100, 80 }, { "前值", 180, 80 }, { "幅度", 260, 60 } });
}
