/*
 * Builds a history table row from a layout and fills it from a play record. The factory creates
 * the cell, loads the layout into the outlets the constructor registered, then applies the fixed
 * styling. After that, setRecord may be called again and again as the table reuses the cell.
 */
#include "community/game/M2001PersonalHistoryViewCell.h"

#include "AFLib/AFUtils.h"
#include "community/game/M2001Board.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/CellLayoutLoader.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

#include <map>

std::shared_ptr<M2001PersonalHistoryViewCell> M2001PersonalHistoryViewCell::m2001HistoryCell()
{
    auto cell = std::make_shared<M2001PersonalHistoryViewCell>();
    // Fills the outlet pointers, so it has to come before initCell, which dereferences m_score and
    // m_background.
    if (!ui::CellLayoutLoader::fill(*cell, kLayoutName, cell->m_bindings))
        return nullptr;
    cell->initCell();
    return cell;
}

M2001PersonalHistoryViewCell::M2001PersonalHistoryViewCell()
    : ui::TableViewCell(Style::Default, kReuseIdentifier)
{
    m_bindings.bindOutlet("background", m_background);
    m_bindings.bindOutlet("startTime", m_startTime);
    m_bindings.bindOutlet("endTime", m_endTime);
    m_bindings.bindOutlet("category", m_category);
    m_bindings.bindOutlet("klineType", m_klineType);
    m_bindings.bindOutlet("yield", m_yield);
    m_bindings.bindOutlet("score", m_score);
}

void M2001PersonalHistoryViewCell::initCell()
{
    setBackgroundColor(cg::Color::clear());
    contentView()->setBackgroundColor(cg::Color::clear());
    if (AFUtils::currentResolution() != 3)
        m_score->setTextAlignment(cg::TextAlignment::Left);
    m_background->setImage(ui::Image::named("m2001_history_record_txtbg"));
}

std::string M2001PersonalHistoryViewCell::klineTypeName(const std::string& klineType)
{
    static const std::map<std::string, std::string> kNames { { "min30", "30分钟" }, { "min60", "60分钟" },
        { "hr2", "2小时" }, { "hr4", "4小时" }, { "day", "日线" }, { "week", "周线" } };
    // "hr4" gives "4小时"; a key outside the map, such as "min5", gives the same text as "min30".
    auto name = kNames.find(klineType);
    return name == kNames.end() ? "30分钟" : name->second;
}

std::string M2001PersonalHistoryViewCell::timeText(const std::string& epochSeconds)
{
    // Built once and shared by later calls; the pattern drops the year and the seconds.
    static const ns::DateFormatter formatter("MM/dd HH:mm");
    return formatter.stringFromDate(ns::Date(ns::doubleValue(epochSeconds)));
}

void M2001PersonalHistoryViewCell::setRecord(const ns::Value& record)
{
    // Every label is written on each call, so a reused cell keeps no text from its former record.
    // Return and score are shown as the service sent them, without reformatting.
    m_startTime->setText(timeText(M2001Board::textOf(record, "start_time")));
    m_endTime->setText(timeText(M2001Board::textOf(record, "end_time")));
    m_category->setText(M2001Board::textOf(record, "code_name"));
    m_klineType->setText(klineTypeName(M2001Board::textOf(record, "kline_type")));
    m_yield->setText(M2001Board::textOf(record, "rate"));
    m_score->setText(M2001Board::textOf(record, "score"));
}
