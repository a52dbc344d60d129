#include "community/M1004Message.h"

#include "AFLib/AFUtils.h"
#include "community/M1004messageCell.h"
#include "community/PriceWarningStore.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/SwipeGestureRecognizer.h"

namespace {

// The delete button's width and colour, as the platform draws its own.
constexpr double kDeleteButtonWidth = 80;
constexpr ui::Color kDeleteRed { 1.0, 59.0 / 255, 48.0 / 255 };

}  // namespace

M1004Message::M1004Message() : ui::ViewController(kLayoutName)
{
    bindOutlet("messageTableView", m_messageTableView);
    bindAction("backButClick:", [this] { backButClick(); });
}

void M1004Message::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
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
    for (unsigned direction : { ui::SwipeGestureRecognizer::Left, ui::SwipeGestureRecognizer::Right }) {
        auto swipe = ui::SwipeGestureRecognizer::make(direction);
        swipe->addTarget(self, &M1004Message::rowSwiped);
        m_messageTableView->addGestureRecognizer(swipe);
    }
}

void M1004Message::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    hideDeleteButton();
    m_messageTableView->reloadData();
}

void M1004Message::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    if (m_messageTableView->isEditing()) {
        hideDeleteButton();
        m_messageTableView->reloadData();
    }
}

void M1004Message::rowSwiped(ui::GestureRecognizer& swipe)
{
    auto* recognizer = dynamic_cast<ui::SwipeGestureRecognizer*>(&swipe);
    auto path = m_messageTableView->indexPathForRowAtPoint(swipe.locationInView(m_messageTableView.get()));
    if (recognizer && recognizer->direction() == ui::SwipeGestureRecognizer::Left && path
        && canEditRow(*m_messageTableView, *path))
        showDeleteButton(*path);
    else
        hideDeleteButton();
}

void M1004Message::showDeleteButton(const ui::IndexPath& path)
{
    hideDeleteButton();
    ui::Rect row = m_messageTableView->rectForRow(path);
    m_deleteButton = std::make_shared<ui::Button>(
        ui::Rect { row.maxX() - kDeleteButtonWidth, row.minY(), kDeleteButtonWidth, row.height() });
    m_deleteButton->setBackgroundColor(kDeleteRed);
    m_deleteButton->setTitle(titleForDeleteConfirmationButton(*m_messageTableView, path));
    m_deleteButton->setTitleColor(ui::Color::white());
    std::weak_ptr<M1004Message> weak = std::static_pointer_cast<M1004Message>(shared_from_this());
    m_deleteButton->addAction(
        [weak] {
            auto screen = weak.lock();
            if (!screen || !screen->m_deleteRow)
                return;
            ui::IndexPath row = *screen->m_deleteRow;
            screen->hideDeleteButton();
            screen->m_messageTableView->userCommitsEditing(row);
        },
        ui::Control::TouchUpInside);
    m_deleteRow = path;
    m_messageTableView->addSubview(m_deleteButton);
    m_messageTableView->setEditing(true);
}

void M1004Message::hideDeleteButton()
{
    if (m_deleteButton)
        m_deleteButton->removeFromSuperview();
    m_deleteButton.reset();
    m_deleteRow.reset();
    if (m_messageTableView && m_messageTableView->isEditing())
        m_messageTableView->setEditing(false);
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
    if (!cell)
        return std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, M1004messageCell::kReuseIdentifier);
    const ns::Value& record = m_messageArray.at(static_cast<std::size_t>(path.row));
    cell->setTitle(ns::stringForKey(record, "title"), ns::stringForKey(record, "info"), ns::stringForKey(record, "time"));
    return cell;
}

void M1004Message::commitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style, const ui::IndexPath& path)
{
    if (style != ui::TableViewCellEditingStyle::Delete || path.row < 0 ||
        static_cast<std::size_t>(path.row) >= m_messageArray.size())
        return;
    PriceWarningStore::deleteMessage(m_messageArray[static_cast<std::size_t>(path.row)]);
    m_messageArray.erase(m_messageArray.begin() + path.row);
    table.deleteRows({ path }, ui::TableViewRowAnimation::Fade);
}
