/*
 * Shows a fired warning in a table row. The constructor names the outlets, loadFromLayout fills
 * them from the layout, and only then can initCell and setTitle use the labels.
 */
#include "community/M1004messageCell.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/CellLayoutLoader.h"
#include "platform/uikit/Label.h"

std::shared_ptr<M1004messageCell> M1004messageCell::loadFromLayout()
{
    auto cell = std::make_shared<M1004messageCell>();
    // The bindings made in the constructor are filled here. On failure the labels may be unset, so
    // the cell is dropped before initCell would use them.
    if (!ui::CellLayoutLoader::fill(*cell, kLayoutName, cell->m_bindings))
        return nullptr;
    cell->initCell();
    return cell;
}

M1004messageCell::M1004messageCell() : ui::TableViewCell(Style::Default, kReuseIdentifier)
{
    m_bindings.bindOutlet("TitleLabel", m_titleLabel);
    m_bindings.bindOutlet("contentLabel", m_contentLabel);
    m_bindings.bindOutlet("timeLabel", m_timeLabel);
}

void M1004messageCell::initCell()
{
    m_contentLabel->setLineBreakMode(cg::LineBreakMode::WordWrap);
    // Zero means no limit on the number of lines, so long condition texts wrap instead of being
    // cut.
    m_contentLabel->setNumberOfLines(0);
}

void M1004messageCell::setTitle(const std::string& title, const std::string& content, const std::string& time)
{
    m_titleLabel->setText(title);
    m_contentLabel->setText(content);
    ns::DateFormatter formatter;
    formatter.setDateFormat("yyyy-MM-dd HH:mm:ss");
    auto seconds = static_cast<double>(ns::longLongValue(time));
    m_timeLabel->setText(formatter.stringFromDate(ns::Date::fromTimeIntervalSince1970(seconds)));
}
