/*
 * Loads a comment row from its layout and makes it as tall as its text. m2001CommentCell() binds
 * the outlets, then awakeFromLayout() adapts the frames to the screen, and each model set
 * afterwards measures the text and resizes label and cell. The measuring width and the label's
 * width both come from contentWidth(), so the computed height matches the wrapping on screen.
 */
#include "community/game/M2001CommentTableViewCell.h"

#include "AFLib/AFUtils.h"
#include "community/game/M2001Board.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/CellLayoutLoader.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

std::shared_ptr<M2001CommentTableViewCell> M2001CommentTableViewCell::m2001CommentCell()
{
    auto cell = std::make_shared<M2001CommentTableViewCell>();
    // Null tells M2001Board::row() to use a plain row, and the frame code below never runs on
    // unbound outlets.
    if (!ui::CellLayoutLoader::fill(*cell, kLayoutName, cell->m_bindings))
        return nullptr;
    cell->awakeFromLayout();
    return cell;
}

M2001CommentTableViewCell::M2001CommentTableViewCell()
    : ui::TableViewCell(Style::Default, kReuseIdentifier)
{
    m_bindings.bindOutlet("background", m_background);
    m_bindings.bindOutlet("userAvatar", m_userAvatar);
    m_bindings.bindOutlet("username", m_username);
    m_bindings.bindOutlet("time", m_time);
    m_bindings.bindOutlet("content", m_content);
}

// The layout is made for the 4-inch phone.
void M2001CommentTableViewCell::awakeFromLayout()
{
    setBackgroundColor(cg::Color::clear());
    contentView()->setBackgroundColor(cg::Color::clear());
    // These changes are relative to the layout's frames, so this must run once per cell and not
    // again on reuse.
    if (AFUtils::currentResolution() != 3) {
        ui::Rect frame = this->frame();
        frame.size.width -= 54;
        setFrame(frame);
        contentView()->setFrame(bounds());
        // The text wraps where it was measured.
        M2001Board::adjustFrame(*m_content, 0, contentWidth() - m_content->frame().width());
        // The time moves left by 50 points to stay within the row, which has just become 54 points
        // narrower.
        M2001Board::adjustFrame(*m_time, -50, 0);
    }
    m_background->setImage(ui::Image::named("m2001_comment_txtbg"));
    m_userAvatar->setImage(ui::Image::named("m2002_useravatar"));
    m_content->setNumberOfLines(0);
    m_content->setLineBreakMode(cg::LineBreakMode::WordWrap);
}

double M2001CommentTableViewCell::contentWidth() { return AFUtils::currentResolution() == 3 ? 212 : 140; }

double M2001CommentTableViewCell::getUILabelHeight(const std::string& content)
{
    // An empty comment takes no height, leaving the cell at exactly kFixedHeight.
    if (content.empty())
        return 0;
    return cg::TextLayout::measure(
        content, cg::Font::systemFont(kFontSize), { contentWidth(), kContentMaxHeight }, cg::LineBreakMode::WordWrap)
        .height;
}

void M2001CommentTableViewCell::setM2001CommentModel(const M2001CommentModel& model)
{
    m_model = model;
    // The labels are used unchecked, so the cell has to come from m2001CommentCell(), not straight
    // from the constructor.
    for (const auto& label : { m_username, m_time, m_content })
        label->setTextColor(cg::Color::white());
    m_username->setText(model.username);
    m_time->setText(model.time);
    m_content->setText(model.content);
    setCellHeight(model.content);
}

void M2001CommentTableViewCell::setCellHeight(const std::string& content)
{
    double height = getUILabelHeight(content);
    ui::Rect frame = m_content->frame();
    frame.size.height = height;
    m_content->setFrame(frame);
    ui::Rect cellFrame = this->frame();
    // The height is set afresh rather than added to, so a reused cell can shrink as well as grow:
    // a text 30 points high always gives 30 + kFixedHeight.
    cellFrame.size.height = height + kFixedHeight;
    setFrame(cellFrame);
    // The content view takes the new bounds only after the cell's own frame is set.
    contentView()->setFrame(bounds());
}
