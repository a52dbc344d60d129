/*
 * Builds a reminder row from its layout and fills it from a server record. The constructor names
 * the outlets, loadFromLayout fills them and sets up wrapping, and initDict then writes a record
 * into the row, as often as the row is reused. The static height methods need no row, only the
 * record.
 */
#include "quotes/MainRemindCell.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/CellLayoutLoader.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "quotes/M1005Constant.h"

#include <algorithm>

MainRemindCell::MainRemindCell()
    : ui::TableViewCell(Style::Default, kReuseIdentifier)
{
    setSelectionStyle(SelectionStyle::None);
    m_bindings.bindOutlet("time", m_time);
    m_bindings.bindOutlet("countryImageView", m_countryImageView);
    m_bindings.bindOutlet("content", m_content);
}

std::shared_ptr<MainRemindCell> MainRemindCell::loadFromLayout()
{
    auto cell = std::make_shared<MainRemindCell>();
    // The outlets were bound in the constructor, so fill can connect them here. A layout that
    // fails to load gives null, which callers must check.
    if (!ui::CellLayoutLoader::fill(*cell, kLayoutName, cell->m_bindings))
        return nullptr;
    cell->initCell();
    return cell;
}

void MainRemindCell::initCell()
{
    if (m_content) {
        m_content->setLineBreakMode(ui::LineBreakMode::WordWrap);
        m_content->setNumberOfLines(0);
    }
}

void MainRemindCell::initDict(const ns::Value& record)
{
    m_country = ns::stringForKey(record, "country");
    if (m_time)
        m_time->setText(ns::stringForKey(record, "remind_time"));
    m_contentStr = ns::stringForKey(record, "content");
    if (m_content)
        m_content->setText(m_contentStr);
    m_countryImageName = M1005Constant::manager()->imageNameWihtCountry(m_country);
    // A country without an image name gets an empty image, so a reused row doesn't keep the
    // previous flag.
    if (m_countryImageView)
        m_countryImageView->setImage(m_countryImageName.empty() ? ui::Image() : ui::Image::named(m_countryImageName));
}

double MainRemindCell::uiLabelHeight(const std::string& text)
{
    if (text.empty())
        return 2;
    return cg::TextLayout::measure(text, cg::Font::boldSystemFont(14), { 238, 1000 }, cg::LineBreakMode::WordWrap)
               .height
        + 2;
}

double MainRemindCell::cellHeight(const ns::Value& record)
{
    // A text measured at 52 gives 52 + 2 + 12 = 66, so the row grows only beyond that.
    return std::max(66.0, uiLabelHeight(ns::stringForKey(record, "content")) + 12);
}
