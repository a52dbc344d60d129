/*
 * Lets the user sort the news columns into a shown and a hidden list, and gives other screens the
 * saved result. savedArrangement() reads both lists from the user defaults and filters them;
 * viewDidLoad() copies its result into the two members, and from then on the table callbacks
 * change only those copies. Nothing reaches the defaults until save() writes both lists and closes
 * the screen, so leaving through backBtn() drops the edits. Section 0 of the table is the shown
 * list and section 1 the hidden one.
 */
#include "quotes/QVNewsItemsChooseController.h"

#include "AFLib/AFNewsData.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableViewCell.h"

#include <algorithm>
#include <set>

namespace {

constexpr const char* kCellIdentifier = "newsItemsIdentifier";

bool isKnownColumn(const std::string& column)
{
    const auto& known = AFNewsData::newsKindArray();
    return std::find(known.begin(), known.end(), ns::Value(column)) != known.end();
}

// The known, not yet taken text keys of a saved list, in order.
ns::Value usable(const ns::Value& saved, std::set<std::string>& taken)
{
    ns::Value list = ns::Value::array();
    if (!saved.is_array())
        return list;
    for (const auto& item : saved) {
        // insert().second is false for a key already in taken, so the first occurrence wins,
        // whether the repeat is in this list or in one read earlier with the same set. The text
        // test must come first, since get<std::string>() needs a string.
        if (item.is_string() && isKnownColumn(item.get<std::string>()) && taken.insert(item.get<std::string>()).second)
            list.push_back(item);
    }
    return list;
}

// The shown list is read first and shares taken with the hidden one, so a column saved in both
// stays shown. With A, B and C known, shown [B, X, B] and hidden [B, A] give [B] and [A, C]: X is
// unknown, the repeats fall out, and C is appended because neither list holds it.
std::pair<ns::Value, ns::Value> savedArrangement()
{
    auto& defaults = ns::UserDefaults::standard();
    std::set<std::string> taken;
    ns::Value shown = usable(defaults.objectForKey(QVNewsItemsChooseController::kShownKey), taken);
    // Without one usable shown column the saved hidden list is ignored as well.
    if (shown.empty())
        return { AFNewsData::newsKindArray(), ns::Value::array() };
    ns::Value hidden = usable(defaults.objectForKey(QVNewsItemsChooseController::kHiddenKey), taken);
    for (const auto& column : AFNewsData::newsKindArray())
        if (!taken.contains(column.get<std::string>()))
            hidden.push_back(column);
    return { shown, hidden };
}

void insertClamped(ns::Value& list, int row, const ns::Value& column)
{
    // Raising to 0 comes before the cast, because a negative row cast to size_t would become huge
    // and land at the end. In a list of three, row -1 gives 0 and row 9 gives 3, an append.
    std::size_t at = std::min<std::size_t>(std::size_t(std::max(row, 0)), list.size());
    list.insert(list.begin() + std::ptrdiff_t(at), column);
}

}  // namespace

ns::Value QVNewsItemsChooseController::shownColumns() { return savedArrangement().first; }

ns::Value QVNewsItemsChooseController::hiddenColumns() { return savedArrangement().second; }

void QVNewsItemsChooseController::saveColumns(const ns::Value& shown, const ns::Value& hidden)
{
    auto& defaults = ns::UserDefaults::standard();
    defaults.setObject(shown, kShownKey);
    defaults.setObject(hidden, kHiddenKey);
    defaults.synchronize();
}

QVNewsItemsChooseController::QVNewsItemsChooseController()
    : ui::ViewController(kLayoutName)
{
    bindOutlet("itemsTableView", m_itemsTableView);
    bindAction("backBtn:", std::function<void()>([this] { backBtn(); }));
    bindAction("save:", std::function<void()>([this] { save(); }));
}

void QVNewsItemsChooseController::viewDidLoad()
{
    ns::requireMainThread();
    ui::ViewController::viewDidLoad();
    auto [shown, hidden] = savedArrangement();
    m_newsItemsArray = shown;
    m_newsUnchooseItemsArray = hidden;
    ns::log(ns::format("_newsItemsArray = %@", m_newsItemsArray));
    if (!m_itemsTableView)
        return;
    auto self = std::static_pointer_cast<QVNewsItemsChooseController>(shared_from_this());
    m_itemsTableView->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    m_itemsTableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    m_itemsTableView->setEditing(true);
}

void QVNewsItemsChooseController::backBtn()
{
    ns::requireMainThread();
    if (auto nav = navigationController())
        nav->popViewController(true);
}

void QVNewsItemsChooseController::save()
{
    ns::requireMainThread();
    saveColumns(m_newsItemsArray, m_newsUnchooseItemsArray);
    backBtn();
}

int QVNewsItemsChooseController::numberOfRows(ui::TableView&, int section)
{
    ns::requireMainThread();
    // listOf() maps each section but 0 to the hidden list, so other sections need the explicit 0.
    return section == 0 || section == 1 ? int(listOf(section).size()) : 0;
}

std::string QVNewsItemsChooseController::titleForHeader(ui::TableView&, int section)
{
    ns::requireMainThread();
    return section == 0 ? "拖向下边删除频道" : "拖向上边添加频道";
}

std::shared_ptr<ui::TableViewCell> QVNewsItemsChooseController::cellForRow(ui::TableView& table,
    const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, kCellIdentifier);
    const ns::Value& list = listOf(indexPath.section);
    std::string column = indexPath.row < int(list.size()) ? list[std::size_t(indexPath.row)].get<std::string>() : "";
    cell->textLabel()->setText(AFNewsData::nameWithNewsColumn(column).value_or(""));
    return cell;
}

bool QVNewsItemsChooseController::canEditRow(ui::TableView&, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    return !isFixed(indexPath);
}

ui::TableViewCellEditingStyle QVNewsItemsChooseController::editingStyleForRow(ui::TableView&,
    const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    return isFixed(indexPath) ? ui::TableViewCellEditingStyle::None : ui::TableViewCellEditingStyle::Delete;
}

bool QVNewsItemsChooseController::canMoveRow(ui::TableView&, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    return !isFixed(indexPath);
}

void QVNewsItemsChooseController::commitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
    const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    if (style != ui::TableViewCellEditingStyle::Delete || isFixed(indexPath))
        return;
    ns::Value& list = listOf(indexPath.section);
    if (indexPath.row < 0 || std::size_t(indexPath.row) >= list.size())
        return;
    // The list shrinks before the table is told, so numberOfRows() already gives the new count
    // while the row is deleted. After a save, the column is appended to the hidden list again when
    // the arrangement is next read.
    list.erase(list.begin() + indexPath.row);
    table.beginUpdates();
    table.deleteRows({ indexPath }, ui::TableViewRowAnimation::Fade);
    table.endUpdates();
}

void QVNewsItemsChooseController::moveRow(ui::TableView&, const ui::IndexPath& from, const ui::IndexPath& to)
{
    ns::requireMainThread();
    if (from == to || isFixed(from))
        return;
    ns::Value& source = listOf(from.section);
    if (from.row < 0 || std::size_t(from.row) >= source.size())
        return;
    // Copied, because erase() destroys the element that is still to be inserted.
    ns::Value column = source[std::size_t(from.row)];
    // The target row counts positions after the removal, so erasing comes first. Moving row 1 of
    // [A, B, C, D] to row 3 gives [A, C, D], then [A, C, D, B].
    source.erase(source.begin() + from.row);
    insertClamped(listOf(to.section), to.row, column);
    ns::log(ns::format(" %@ _newsUnchooseItemsArray = %@", "moveRow", m_newsUnchooseItemsArray));
}
