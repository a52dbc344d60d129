#include "platform/uikit/TableViewCell.h"

#include "platform/graphics/Context.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

#include <algorithm>

namespace ui {

namespace {

constexpr double kMargin = 15;
constexpr double kAccessoryWidth = 33;
const Color kDetailGray = Color::fromRGB(0x8E8E93);

Color selectionColor(TableViewCell::SelectionStyle style)
{
    return style == TableViewCell::SelectionStyle::Blue ? Color::fromRGB(0x1E7CDB) : Color::fromRGB(0xD9D9D9);
}

}  // namespace

TableViewCell::TableViewCell(Style style, std::string reuseIdentifier)
    : View({ 0, 0, 320, 44 })
    , m_style(style)
    , m_reuseIdentifier(std::move(reuseIdentifier))
    , m_contentView(std::make_shared<View>(Rect { 0, 0, 320, 44 }))
    , m_textLabel(std::make_shared<Label>())
    , m_imageView(std::make_shared<ImageView>())
{
    setBackgroundColor(Color::white());
    m_contentView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    addSubview(m_contentView);
    m_contentView->addSubview(m_imageView);
    m_contentView->addSubview(m_textLabel);
    m_textLabel->setFont(cg::Font::systemFont(style == Style::Default ? 18 : 17));
    if (style != Style::Default) {
        m_detailTextLabel = std::make_shared<Label>();
        m_detailTextLabel->setFont(cg::Font::systemFont(style == Style::Subtitle ? 12 : 17));
        m_detailTextLabel->setTextColor(kDetailGray);
        if (style == Style::Value1)
            m_detailTextLabel->setTextAlignment(TextAlignment::Right);
        m_contentView->addSubview(m_detailTextLabel);
    }
}

void TableViewCell::setAccessoryType(AccessoryType type)
{
    m_accessoryType = type;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view)
{
    if (m_accessoryView)
        m_accessoryView->removeFromSuperview();
    m_accessoryView = std::move(view);
    if (m_accessoryView)
        addSubview(m_accessoryView);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view)
{
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->removeFromSuperview();
    m_selectedBackgroundView = std::move(view);
    if (m_selectedBackgroundView)
        insertSubview(m_selectedBackgroundView, 0);
    updateSelectionLook();
    setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool)
{
    m_selected = selected;
    updateSelectionLook();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    m_highlighted = highlighted;
    updateSelectionLook();
}

void TableViewCell::setEditing(bool editing, bool)
{
    m_editing = editing;
    setNeedsLayout();
}

void TableViewCell::setSeparator(const Color& color, double leftInset)
{
    m_separatorColor = color;
    m_separatorInset = leftInset;
    setNeedsDisplay();
}

void TableViewCell::updateSelectionLook()
{
    bool lit = (m_selected || m_highlighted) && m_selectionStyle != SelectionStyle::None;
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setHidden(!lit);
    // Text turns white on the blue selection.
    bool whiteText = lit && m_selectionStyle == SelectionStyle::Blue && !m_selectedBackgroundView;
    m_textLabel->setHighlighted(whiteText);
    if (m_detailTextLabel)
        m_detailTextLabel->setHighlighted(whiteText);
    m_imageView->setHighlighted(lit);
    setNeedsDisplay();
}

void TableViewCell::layoutSubviews()
{
    Rect box = bounds();
    double accessoryWidth = 0;
    if (m_accessoryView) {
        Rect f = m_accessoryView->frame();
        accessoryWidth = f.width() + kMargin;
        m_accessoryView->setFrame({ box.maxX() - kMargin - f.width(), box.midY() - f.height() / 2, f.width(), f.height() });
    } else if (m_accessoryType != AccessoryType::None) {
        accessoryWidth = kAccessoryWidth;
    }
    m_contentView->setFrame({ 0, 0, std::max(0.0, box.width() - accessoryWidth), box.height() });
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setFrame(box);

    Rect content = m_contentView->bounds();
    double x = kMargin;
    const Image& image = m_imageView->image();
    if (!image.isNull()) {
        Size size = image.isPlaceholder() ? Size { content.height() - 8, content.height() - 8 } : image.size();
        m_imageView->setFrame({ x, content.midY() - size.height / 2, size.width, size.height });
        x += size.width + kMargin;
    } else {
        m_imageView->setFrame({});
    }
    double width = std::max(0.0, content.width() - x - kMargin);
    switch (m_style) {
    case Style::Default:
        m_textLabel->setFrame({ x, 0, width, content.height() });
        break;
    case Style::Subtitle: {
        double textHeight = m_textLabel->font().lineHeight();
        double detailHeight = m_detailTextLabel->text().empty() ? 0 : m_detailTextLabel->font().lineHeight();
        double top = content.midY() - (textHeight + detailHeight) / 2;
        m_textLabel->setFrame({ x, top, width, textHeight });
        m_detailTextLabel->setFrame({ x, top + textHeight, width, detailHeight });
        break;
    }
    case Style::Value1: {
        double textWidth = std::min(width, m_textLabel->sizeThatFits({}).width);
        m_textLabel->setFrame({ x, 0, textWidth, content.height() });
        m_detailTextLabel->setFrame({ x + textWidth, 0, std::max(0.0, width - textWidth), content.height() });
        break;
    }
    }
}

void TableViewCell::drawRect(cg::Context& context, const Rect&)
{
    Rect box = bounds();
    if ((m_selected || m_highlighted) && m_selectionStyle != SelectionStyle::None && !m_selectedBackgroundView) {
        context.setFillColor(selectionColor(m_selectionStyle));
        context.fillRect(box);
    }
    if (m_separatorColor.a() > 0) {
        context.setFillColor(m_separatorColor);
        context.fillRect({ box.minX() + m_separatorInset, box.maxY() - 0.5, box.width() - m_separatorInset, 0.5 });
    }
    if (m_accessoryView || m_accessoryType == AccessoryType::None)
        return;
    double cx = box.maxX() - kMargin - 4;
    double cy = box.midY();
    context.setLineWidth(2);
    context.beginPath();
    if (m_accessoryType == AccessoryType::DisclosureIndicator) {
        context.setStrokeColor(Color::fromRGB(0xC7C7CC));
        context.moveTo(cx - 4, cy - 6);
        context.lineTo(cx + 2, cy);
        context.lineTo(cx - 4, cy + 6);
    } else {
        context.setStrokeColor(Color::fromRGB(0x007AFF));
        context.moveTo(cx - 9, cy);
        context.lineTo(cx - 4, cy + 5);
        context.lineTo(cx + 4, cy - 6);
    }
    context.strokePath();
}

}  // namespace ui
