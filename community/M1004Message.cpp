/*
 * Lists stored price warnings and lets the user delete them one by one. The list is read from
 * PriceWarningStore once, when the view loads, and the table is served from that copy. A delete
 * therefore has to change the store, the copy and the table, in that order.
 */
#include "community/M1004Message.h"

#include "AFLib/AFUtils.h"
#include "community/M1004messageCell.h"
#include "community/PriceWarningStore.h"
#include "platform/uikit/NavigationController.h"

M1004Message::M1004Message() : ui::ViewController(kLayoutName)
{
    bindOutlet("messageTableView", m_messageTableView);
    bindAction("backButClick:", [this] { backButClick(); });
}

void M1004Message::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    // Warnings that fire while this screen exists are stored but do not join this copy.
    m_messageArray = PriceWarningStore::messages();
    if (AFUtils::currentResolution() != 3) {
        ui::Rect frame = m_messageTableView->frame();
        frame.size.height -= kShorterTable;
        m_messageTableView->setFrame(frame);
    }
    m_messageTableView->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    auto self = std::static_pointer_cast<M1004Message>(shared_from_this());
    m_messageTableView->setDataSource(self);
    m_messageTableView->setDelegate(self);
}

void M1004Message::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // Redraws the rows from the copy; the store is not read again here.
    m_messageTableView->reloadData();
}

void M1004Message::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    // A reload ends a pending swipe-to-delete.
    if (m_messageTableView->isEditing())
        m_messageTableView->reloadData();
}

void M1004Message::backButClick()
{
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

int M1004Message::numberOfRows(ui::TableView&, int) { return static_cast<int>(m_messageArray.size()); }

std::optional<double> M1004Message::heightForRow(ui::TableView&, const ui::IndexPath&) { return kRowHeight; }

std::shared_ptr<ui::TableViewCell> M1004Message::cellForRow(ui::TableView& table, const ui::IndexPath& path)
{
    auto cell = std::dynamic_pointer_cast<M1004messageCell>(table.dequeueReusableCell(M1004messageCell::kReuseIdentifier));
    if (!cell)
        cell = M1004messageCell::loadFromLayout();
    // Without a layout the row is a blank plain cell, as the table still needs one. On reuse it
    // fails the cast above and the layout is tried again.
    if (!cell)
        return std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, M1004messageCell::kReuseIdentifier);
    const ns::Value& record = m_messageArray.at(static_cast<std::size_t>(path.row));
    cell->setTitle(ns::stringForKey(record, "title"), ns::stringForKey(record, "info"), ns::stringForKey(record, "time"));
    return cell;
}

void M1004Message::commitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style, const ui::IndexPath& path)
{
    // The index is checked before it is used, as the lines below subscript and erase with it.
    if (style != ui::TableViewCellEditingStyle::Delete || path.row < 0 ||
        static_cast<std::size_t>(path.row) >= m_messageArray.size())
        return;
    // The store gets the record itself, not its index, because messages added in front meanwhile
    // shift the stored positions. This has to happen before the erase, while the record is still
    // there.
    PriceWarningStore::deleteMessage(m_messageArray[static_cast<std::size_t>(path.row)]);
    // Erased before deleteRows, so that numberOfRows already answers one less when the table
    // removes the row.
    m_messageArray.erase(m_messageArray.begin() + path.row);
    table.deleteRows({ path }, ui::TableViewRowAnimation::Fade);
}
