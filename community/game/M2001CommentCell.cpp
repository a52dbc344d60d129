/*
 * Builds a comment row in code and lays it out by measuring its texts. Setting a model stores it,
 * fills the labels and then places them, each position depending on the one before: the time
 * follows the name's right edge and the content follows its bottom edge. Layout uses the bounds at
 * that moment, so a later width change needs settingSubviewFrame() again.
 */
#include "community/game/M2001CommentCell.h"

#include "platform/graphics/TextLayout.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

#include <algorithm>

namespace {

std::shared_ptr<ui::Label> whiteLabel(double size)
{
    auto label = std::make_shared<ui::Label>();
    label->setFont(cg::Font::systemFont(size));
    label->setTextColor(cg::Color::white());
    return label;
}

}  // namespace

M2001CommentCell::M2001CommentCell(std::string reuseIdentifier)
    : ui::TableViewCell(Style::Default, std::move(reuseIdentifier))
    , m_background(std::make_shared<ui::ImageView>(ui::Image::named("m2001_comment_txtbg")))
    , m_userAvatar(std::make_shared<ui::ImageView>(ui::Image::named("m2002_useravatar")))
    , m_username(whiteLabel(kNameFontSize))
    , m_time(whiteLabel(kFontSize))
    , m_content(whiteLabel(kFontSize))
{
    setBackgroundColor(cg::Color::clear());
    contentView()->setBackgroundColor(cg::Color::clear());
    // The background follows later size changes of the content view by itself; the texts do not.
    m_background->setAutoresizingMask(ui::View::FlexibleWidth | ui::View::FlexibleHeight);
    m_userAvatar->setFrame(ui::Rect(kMargin, kMargin, kAvatarSize, kAvatarSize));
    // Zero lines means no limit, which the wrapped text needs to show in full.
    m_content->setNumberOfLines(0);
    m_content->setLineBreakMode(cg::LineBreakMode::WordWrap);
    // The order matters: later subviews are drawn on top, so the background has to be added first.
    for (const std::shared_ptr<ui::View>& view :
        std::initializer_list<std::shared_ptr<ui::View>> { m_background, m_userAvatar, m_username, m_time, m_content })
        contentView()->addSubview(view);
}

void M2001CommentCell::setM2001CommentModel(const M2001CommentModel& model)
{
    m_model = model;
    settingData();
    settingSubviewFrame();
}

void M2001CommentCell::settingData()
{
    m_username->setText(m_model.username);
    m_time->setText(m_model.time);
    m_content->setText(m_model.content);
}

void M2001CommentCell::settingSubviewFrame()
{
    contentView()->setFrame(bounds());
    m_background->setFrame(bounds());
    // The text column starts at 15 + 30 + 15 = 60 points.
    double left = kMargin + kAvatarSize + kMargin;
    cg::Size name = cg::TextLayout::measure(m_model.username, m_username->font());
    m_username->setFrame(ui::Rect(left, kMargin, name.width, name.height));
    cg::Size time = cg::TextLayout::measure(m_model.time, m_time->font());
    m_time->setFrame(ui::Rect(m_username->frame().maxX() + kMargin, kMargin, time.width, time.height));
    // A 320-point cell leaves 320 - 60 - 15 = 245 points for the text; the clamp keeps a cell not
    // yet sized from giving a negative width.
    double width = std::max(0.0, bounds().width() - left - kMargin);
    // The huge height limit leaves the text free to wrap as far as it needs; only the measured
    // height is used, the label keeping the full column width.
    cg::Size content =
        cg::TextLayout::measure(m_model.content, m_content->font(), { width, 1e6 }, cg::LineBreakMode::WordWrap);
    m_content->setFrame(ui::Rect(left, m_username->frame().maxY() + 5, width, content.height));
}
