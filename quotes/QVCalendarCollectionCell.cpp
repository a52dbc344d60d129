/*
 * Builds a day cell from its layout and restyles it whenever a notification names the chosen day.
 * initData stores the entry and writes the two texts but sets no colours or fonts, so a new cell
 * needs a notification after initData to get its chosen or unchosen look. Each cell compares its
 * own date with the one sent, so the sender need not know the cells.
 */
#include "quotes/QVCalendarCollectionCell.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/LayoutLoader.h"

std::shared_ptr<QVCalendarCollectionCell> QVCalendarCollectionCell::loadFromLayout()
{
    auto cell = std::make_shared<QVCalendarCollectionCell>();
    ns::Error error;
    std::shared_ptr<ui::View> content = ui::LayoutLoader::load(kLayoutName, &cell->m_bindings, &error);
    if (!content) {
        ns::log("QVCalendarCollectionCell: " + error.localizedDescription());
        return nullptr;
    }
    // With the content deaf to touches, a tap lands on the control itself, which reports it as
    // TouchUpInside.
    content->setUserInteractionEnabled(false);
    cell->setFrame({ 0, 0, kWidth, kHeight });
    cell->addSubview(content);
    // Registering needs shared_from_this, which works only once a shared_ptr owns the cell, so
    // this cannot move into the constructor.
    cell->initCell();
    return cell;
}

QVCalendarCollectionCell::QVCalendarCollectionCell()
{
    m_bindings.bindOutlet("imageView", m_imageView);
    m_bindings.bindOutlet("day", m_day);
    m_bindings.bindOutlet("week", m_week);
}

QVCalendarCollectionCell::~QVCalendarCollectionCell() { ns::NotificationCenter::defaultCenter().removeObserver(this); }

void QVCalendarCollectionCell::initCell()
{
    auto self = std::static_pointer_cast<QVCalendarCollectionCell>(shared_from_this());
    ns::NotificationCenter::defaultCenter().addObserver<QVCalendarCollectionCell>(self, kNotification, nullptr,
        [](QVCalendarCollectionCell& cell, const ns::Notification& n) { cell.handleUdpNotification(n); });
}

void QVCalendarCollectionCell::initData(const ns::Value& entry)
{
    m_cellDict = entry;
    m_day->setText(ns::stringForKey(entry, "day"));
    m_week->setText(ns::stringForKey(entry, "week"));
}

void QVCalendarCollectionCell::handleUdpNotification(const ns::Notification& notification)
{
    std::string myDay = ns::stringForKey(m_cellDict, "yyyy-mm-dd");
    ns::logf("myDay---->%@", myDay);
    // The test for an empty date keeps a cell without data from matching a notification whose date
    // is empty too.
    bool chosen = !myDay.empty() && myDay == ns::stringForKey(notification.userInfo, "selectDay");
    for (auto* label : { &m_day, &m_week }) {
        (*label)->setTextColor(chosen ? ui::Color::black() : ui::Color::gray());
        (*label)->setFont(chosen ? ui::Font::boldSystemFont(16) : ui::Font::systemFont(14));
    }
    m_imageView->setBackgroundColor(chosen ? ui::Color::white() : ui::Color::fromRGB255(239, 239, 239));
    m_imageView->setImage(ui::Image());
}
