/*
 * Builds and fills the table row that shows one vote comment. The constructor names the outlets,
 * loadFromLayout fills them from the layout, and setComment then writes the texts and sizes the
 * row. The static height methods measure text without a cell, through the same getUILabelHeight
 * that setComment uses, so the table's row height and the cell agree.
 */
#include "community/vote/M2002USDHistoryTableViewCell.h"

#include "platform/graphics/TextLayout.h"
#include "platform/uikit/CellLayoutLoader.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

namespace {

// A missing key, a null or a dict that is not an object gives empty text, so a reused cell's old
// text is overwritten.
std::string textOf(const ns::Value& dict, const char* key)
{
    const ns::Value* value = dict.is_object() ? ns::find(dict, key) : nullptr;
    return value && !value->is_null() ? ns::description(*value) : std::string();
}

}  // namespace

std::shared_ptr<M2002USDHistoryTableViewCell> M2002USDHistoryTableViewCell::loadFromLayout()
{
    auto cell = std::make_shared<M2002USDHistoryTableViewCell>();
    if (!ui::CellLayoutLoader::fill(*cell, kLayoutName, cell->m_bindings))
        return nullptr;
    // Zero lines means no limit: the label wraps the way getUILabelHeight measures.
    cell->m_content->setLineBreakMode(cg::LineBreakMode::WordWrap);
    cell->m_content->setNumberOfLines(0);
    cell->m_userAvatar->setImage(ui::Image::named("m2002_useravatar"));
    return cell;
}

M2002USDHistoryTableViewCell::M2002USDHistoryTableViewCell() : ui::TableViewCell(Style::Default, kReuseIdentifier)
{
    m_bindings.bindOutlet("userAvatar", m_userAvatar);
    m_bindings.bindOutlet("username", m_username);
    m_bindings.bindOutlet("time", m_time);
    m_bindings.bindOutlet("content", m_content);
}

double M2002USDHistoryTableViewCell::getUILabelHeight(const std::string& content)
{
    if (content.empty())
        return 0;
    return cg::TextLayout::measure(content, cg::Font::systemFont(kFontSize), { kContentWidth, kContentMaxHeight },
        cg::LineBreakMode::WordWrap)
        .height;
}

void M2002USDHistoryTableViewCell::setComment(const ns::Value& comment)
{
    std::string content = textOf(comment, "content");
    m_username->setText(textOf(comment, "user_name"));
    m_time->setText(textOf(comment, "created_time"));
    m_content->setText(content);
    setCellHeight(getUILabelHeight(content));
}

// Text 34 points high gives a row of 34 + 40 = 74; empty text gives 40. The content view comes
// last because it takes the bounds just set.
void M2002USDHistoryTableViewCell::setCellHeight(double contentHeight)
{
    ui::Rect frame = m_content->frame();
    frame.size.height = contentHeight;
    m_content->setFrame(frame);
    ui::Rect cellFrame = this->frame();
    cellFrame.size.height = contentHeight + kFixedHeight;
    setFrame(cellFrame);
    contentView()->setFrame(bounds());
}
