/*
 * Builds and fills a news row whose height follows its headline. The table gets a reused or a new
 * cell from dequeueOrLoad, and initData then sizes and fills it for one record. cellHeight and
 * initData both add the same margin to uiLabelHeight, so a height asked for beforehand matches the
 * frame the cell later gives itself. Once read has greyed a headline, it stays grey until the next
 * initData.
 */
#include "quotes/NewsCell.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/CellLayoutLoader.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"

namespace {

constexpr double kTitleWidth = 300;
constexpr double kTitleMaxHeight = 1000;
constexpr double kBelowTitle = 30;
constexpr double kTimeFromBottom = 16;
constexpr double kSelectedBackgroundWidth = 320;
constexpr double kSelectedBackgroundHeight = 66;

}  // namespace

bool NewsCell::loadLayout(ui::TableViewCell& cell, ui::LayoutBindings& bindings, const char* layoutName)
{
    if (!ui::CellLayoutLoader::fill(cell, layoutName, bindings))
        return false;
    auto selected = std::make_shared<ui::ImageView>(ui::Rect { 0, 0, kSelectedBackgroundWidth, kSelectedBackgroundHeight });
    selected->setImage(ui::Image::named("cell_selected_bg"));
    cell.setSelectedBackgroundView(selected);
    return true;
}

std::shared_ptr<ui::TableViewCell> NewsCell::dequeueOrLoad(ui::TableView& table)
{
    if (auto reused = std::dynamic_pointer_cast<NewsCell>(table.dequeueReusableCell(kReuseIdentifier)))
        return reused;
    auto cell = std::make_shared<NewsCell>();
    // The cell's own bindings are filled here, and initCell uses the title label, so it must run
    // after a successful load.
    if (!loadLayout(*cell, cell->m_bindings, kLayoutName))
        return std::make_shared<ui::TableViewCell>();
    cell->initCell();
    return cell;
}

NewsCell::NewsCell()
    : ui::TableViewCell(Style::Default, kReuseIdentifier)
{
    // Outlets are bound by name in the constructor because loadLayout needs the bindings complete
    // when it fills the cell.
    m_bindings.bindOutlet("item_title", m_itemTitle);
    m_bindings.bindOutlet("item_time", m_itemTime);
    m_bindings.bindOutlet("item_separator", m_itemSeparator);
}

double NewsCell::uiLabelHeight(const std::string& text)
{
    if (text.empty())
        return 2;
    // The width is fixed at 300 points whatever the label's own width, and the height is capped at
    // 1000 before the 2 points are added.
    return cg::TextLayout::measure(text, cg::Font::systemFont(16), { kTitleWidth, kTitleMaxHeight },
               cg::LineBreakMode::WordWrap)
               .height
        + 2;
}

double NewsCell::cellHeight(const ns::Value& record)
{
    return uiLabelHeight(ns::stringForKey(record, "NewsTitle")) + kBelowTitle;
}

std::string NewsCell::shownTime(const ns::Value& record)
{
    return ns::utf16SubstringFrom(ns::stringForKey(record, "NewsTime"), 5);
}

void NewsCell::initCell()
{
    ns::requireMainThread();
    m_itemTitle->setLineBreakMode(ui::LineBreakMode::WordWrap);
    m_itemTitle->setNumberOfLines(0);
}

void NewsCell::initData(const ns::Value& record)
{
    ns::requireMainThread();
    m_dataTitle = ns::stringForKey(record, "NewsTitle");
    m_dataDate = ns::stringForKey(record, "NewsTime");
    double h = uiLabelHeight(m_dataTitle);
    // A headline measured at 38 points gives h = 40 and a row of 70; the time then starts at 54,
    // and a separator 1 point high at 69.
    setFrame({ frame().origin.x, frame().origin.y, frame().width(), h + kBelowTitle });
    contentView()->setFrame(bounds());
    // The layout's views inside the content view are stretched to the new row size too, since a
    // reused cell may have had another height.
    for (const auto& content : contentView()->subviews())
        content->setFrame(bounds());
    ui::Rect separator = m_itemSeparator->frame();
    m_itemSeparator->setFrame({ separator.origin.x, h + kBelowTitle - separator.height(), separator.width(),
        separator.height() });
    ui::Rect title = m_itemTitle->frame();
    m_itemTitle->setFrame({ title.origin.x, title.origin.y, title.width(), h });
    ui::Rect time = m_itemTime->frame();
    m_itemTime->setFrame({ time.origin.x, h + kBelowTitle - kTimeFromBottom, time.width(), time.height() });
    m_itemTitle->setText(m_dataTitle);
    // Undoes the grey that read may have left on a reused row.
    m_itemTitle->setTextColor(ui::Color::black());
    m_itemTime->setText(shownTime(record));
}

void NewsCell::read() { m_itemTitle->setTextColor(ui::Color::gray()); }
