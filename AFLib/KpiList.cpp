/*
 * Shows a single table of indicator names and passes the index of a tapped row to a delegate. The
 * controller is its own table's data source and delegate: loadView builds the table, viewDidLoad
 * fills the names and connects the callbacks, and the table then asks for counts, cells and
 * heights. The row index is the indicator type, so the names' order is part of the contract with
 * the delegate.
 */
#include "AFLib/KpiList.h"

#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TableViewCell.h"

namespace {

constexpr const char* kCellIdentifier = "KKpiDentifier";
constexpr int kTitleTag = 1;

}  // namespace

KpiList::KpiList() = default;

void KpiList::loadView()
{
    auto view = std::make_shared<ui::View>(ui::Screen::main().bounds());
    m_listTableView = std::make_shared<ui::TableView>(view->bounds());
    m_listTableView->setAutoresizingMask(ui::View::FlexibleWidth | ui::View::FlexibleHeight);
    view->addSubview(m_listTableView);
    setView(view);
}

void KpiList::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    // Position is the type number, so KDJ in fifth place reports 4. Reordering changes what a tap
    // selects. The names must be in place before reloadData, since numberOfRows counts them.
    m_kipTypeArray = { "MACD平滑异同平均线", "VOL成交量", "RSI强弱指标", "BOLL布林线",
                       "KDJ随机指标",        "OBV能量潮", "CCI顺势",     "PSY心理线" };
    m_listTableView->setShowsVerticalScrollIndicator(false);
    auto self = std::static_pointer_cast<KpiList>(sharedSelf());
    m_listTableView->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    m_listTableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    m_listTableView->reloadData();
}

int KpiList::numberOfRows(ui::TableView&, int) { return static_cast<int>(m_kipTypeArray.size()); }

std::shared_ptr<ui::TableViewCell> KpiList::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    // Subviews are added only to a new cell. A reused one already has them, and adding more would
    // stack labels.
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, kCellIdentifier);
        auto background = std::make_shared<ui::ImageView>(ui::Rect { 0, 0, 320, 52 });
        background->setImage(ui::Image::named("popover_kind_cell_bg.png"));
        cell->contentView()->addSubview(background);
        auto title = std::make_shared<ui::Label>(ui::Rect { 0, 0, 290, 44 });
        title->setTag(kTitleTag);
        title->setBackgroundColor(cg::Color::clear());
        title->setTextAlignment(cg::TextAlignment::Center);
        title->setTextColor(cg::Color::black());
        title->setFont(cg::Font::boldSystemFont(15));
        cell->contentView()->addSubview(title);
    }
    const auto row = static_cast<std::size_t>(indexPath.row);
    // The text is set for reused cells too, because they still show another row's title. A
    // negative row becomes a huge unsigned number and fails the bounds check.
    if (auto title = std::dynamic_pointer_cast<ui::Label>(cell->viewWithTag(kTitleTag)); title && row < m_kipTypeArray.size())
        title->setText(m_kipTypeArray[row]);
    return cell;
}

std::optional<double> KpiList::heightForRow(ui::TableView&, const ui::IndexPath&) { return 44.0; }

void KpiList::didSelectRow(ui::TableView&, const ui::IndexPath& indexPath)
{
    // The delegate is held weakly; once it is gone, a tap does nothing.
    if (auto d = delegate())
        d->kpiListSelecedType(indexPath.row);
}
