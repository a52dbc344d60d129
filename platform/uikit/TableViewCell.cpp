/*
 * A row's cell keeps its look as a handful of state members, and the setters store a value and
 * then ask for layout, drawing or both. Layout splits the width between the editing margin, the
 * content view and whatever sits at the right edge, then places image and labels inside the
 * content view by style. Drawing paints what has no view of its own: selection fill, separator,
 * editing control, reorder handle and the standard accessories. The control rectangles are worked
 * out from the editing state and come back empty when nothing shows, so layout and drawing agree
 * on them. The delete button exists just while it shows, and its pointer serves as that flag.
 */
#include "platform/uikit/TableViewCell.h"

#include "platform/graphics/Context.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

#include <algorithm>
#include <numbers>

namespace ui {

namespace {

// Used at the cell's edges, between image and text, and on both sides of the delete button's
// title.
constexpr double kMargin = 15;
// Width kept free for a drawn accessory. The checkmark, the wider of the two, starts 28 from the
// right edge and so stays inside it.
constexpr double kAccessoryWidth = 33;
constexpr double kImageInset = 2;
const Color kDetailGray = Color::fromRGB(0x8E8E93);
// The editing control's margin and the delete button, as the platform
// draws its own.
constexpr double kEditingMargin = 38;
// A circle 22 across, centred in the 38 wide margin, leaves 8 on each side.
constexpr double kControlRadius = 11;
constexpr double kDeleteButtonMinimumWidth = 80;
constexpr double kReorderControlWidth = 38;
const Color kReorderGray = Color::fromRGB(0xAEAEB2);
const Color kDeleteRed = Color::fromRGB(0xFF3B30);
const Color kInsertGreen = Color::fromRGB(0x4CD964);

// Every style but Blue gets the grey, None included, so the caller must rule None out first.
Color selectionColor(TableViewCell::SelectionStyle style)
{
    return style == TableViewCell::SelectionStyle::Blue ? Color::fromRGB(0x1E7CDB) : Color::fromRGB(0xD9D9D9);
}

}  // namespace

// The detail label is made for Subtitle and Value1 alone. Layout uses it in those two branches
// without a null check, which holds because the style cannot change after construction.
TableViewCell::TableViewCell(Style style, std::string reuseIdentifier)
    : View({ 0, 0, 320, 44 })
    , m_style(style)
    , m_reuseIdentifier(std::move(reuseIdentifier))
    , m_contentView(std::make_shared<View>(Rect { 0, 0, 320, 44 }))
    , m_textLabel(std::make_shared<Label>())
    , m_imageView(std::make_shared<ImageView>())
{
    setBackgroundColor(Color::white());
    // The content view starts at the cell's own size, so it stretches along with the cell even
    // before a layout runs.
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

// Needs layout as well as drawing, since the type decides how much width the content view gives
// up.
void TableViewCell::setAccessoryType(AccessoryType type)
{
    m_accessoryType = type;
    setNeedsLayout();
    setNeedsDisplay();
}

// The accessory view takes precedence over the accessory type in both layout and drawing. Null
// removes it and lets the type show again.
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
    // Index 0 puts it behind the content view, which would otherwise be covered.
    if (m_selectedBackgroundView)
        insertSubview(m_selectedBackgroundView, 0);
    // Hides the new view at once if the cell is not selected or highlighted.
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

// Layout is needed because editing indents the content and may make room for the handle. The
// animated flag is ignored here, as it is for selection.
void TableViewCell::setEditing(bool editing, bool)
{
    m_editing = editing;
    setNeedsLayout();
    setNeedsDisplay();
}

// Drawing is enough: the indent depends on editing alone, not on the style.
void TableViewCell::setEditingStyle(TableViewCellEditingStyle style)
{
    m_editingStyle = style;
    setNeedsDisplay();
}

Rect TableViewCell::editingControlRect() const
{
    if (!m_editing || m_editingStyle == TableViewCellEditingStyle::None)
        return {};
    return { 0, 0, kEditingMargin, bounds().height() };
}

void TableViewCell::setShowsReorderControl(bool shows)
{
    m_showsReorderControl = shows;
    setNeedsLayout();
    setNeedsDisplay();
}

Rect TableViewCell::reorderControlRect() const
{
    if (!m_editing || !m_showsReorderControl)
        return {};
    Rect box = bounds();
    return { box.maxX() - kReorderControlWidth, 0, kReorderControlWidth, box.height() };
}

void TableViewCell::showDeleteConfirmation(const std::string& title)
{
    // A second call while the button shows keeps the same button and changes its title.
    if (!m_deleteButton) {
        m_deleteButton = std::make_shared<Button>();
        m_deleteButton->setBackgroundColor(kDeleteRed);
        m_deleteButton->setTitleColor(Color::white());
        m_deleteButton->setAutoresizingMask(FlexibleLeftMargin | FlexibleHeight);
        addSubview(m_deleteButton);
    }
    m_deleteButton->setTitle(title);
    // Placed now as well as in layout: cells of their own layout may not
    // call the base layout.
    placeDeleteButton();
    setNeedsDisplay();
}

void TableViewCell::hideDeleteConfirmation()
{
    if (!m_deleteButton)
        return;
    m_deleteButton->removeFromSuperview();
    // Dropping the pointer is what tells drawing that the button is gone; the next show builds a
    // fresh one, without anything set on this one.
    m_deleteButton.reset();
    setNeedsDisplay();
}

void TableViewCell::placeDeleteButton()
{
    if (!m_deleteButton)
        return;
    Rect box = bounds();
    // A title 34 wide needs 34 + 30 = 64 and gets the minimum of 80; one 60 wide gets 90.
    double width =
        std::max(kDeleteButtonMinimumWidth, m_deleteButton->titleLabel()->sizeThatFits({}).width + 2 * kMargin);
    m_deleteButton->setFrame({ box.maxX() - width, box.minY(), width, box.height() });
}

void TableViewCell::setSeparator(const Color& color, double leftInset)
{
    m_separatorColor = color;
    m_separatorInset = leftInset;
    setNeedsDisplay();
}

void TableViewCell::updateSelectionLook()
{
    // Selection and highlight look the same, and either one is enough. With selection style None
    // the cell does not light up at all.
    bool lit = (m_selected || m_highlighted) && m_selectionStyle != SelectionStyle::None;
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setHidden(!lit);
    // Text turns white on the blue selection.
    bool whiteText = lit && m_selectionStyle == SelectionStyle::Blue && !m_selectedBackgroundView;
    m_textLabel->setHighlighted(whiteText);
    if (m_detailTextLabel)
        m_detailTextLabel->setHighlighted(whiteText);
    // The image follows any lit state, while the labels change just for the plain blue fill.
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
        // In a 320 wide cell a view 51 wide starts at 254, which is also where the content view
        // ends when not editing.
        m_accessoryView->setFrame({ box.maxX() - kMargin - f.width(), box.midY() - f.height() / 2, f.width(), f.height() });
    } else if (m_accessoryType != AccessoryType::None) {
        accessoryWidth = kAccessoryWidth;
    }
    // Rows without an editing control are indented too, so text lines up down the table.
    double indent = m_editing ? kEditingMargin : 0;
    // Zero when no handle shows. Handle and accessory share the right edge, so the wider one
    // counts: editing at 320 with a chevron and a handle leaves 320 - 38 - max(33, 38) = 244.
    double handle = reorderControlRect().width();
    m_contentView->setFrame(
        { indent, 0, std::max(0.0, box.width() - indent - std::max(accessoryWidth, handle)), box.height() });
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setFrame(box);
    placeDeleteButton();

    Rect content = m_contentView->bounds();
    double x = kMargin;
    const Image& image = m_imageView->image();
    if (!image.isNull()) {
        // A placeholder gets a square 8 smaller than the row, 36 in a 44 high one.
        Size size = image.isPlaceholder() ? Size { content.height() - 8, content.height() - 8 } : image.size();
        // An image taller than the row shrinks to fit it, keeping its shape.
        double room = std::max(0.0, content.height() - 2 * kImageInset);
        // For a 44 high row the room is 40, so a 60 by 80 image becomes 30 by 40. The room is
        // never negative, so the height divided by is above zero.
        if (size.height > room)
            size = { size.width * room / size.height, room };
        m_imageView->setFrame({ x, content.midY() - size.height / 2, size.width, size.height });
        x += size.width + kMargin;
    } else {
        m_imageView->setFrame({});
    }
    // What is left for text after the image and the right margin, held at zero in a cell too
    // narrow for both.
    double width = std::max(0.0, content.width() - x - kMargin);
    switch (m_style) {
    case Style::Default:
        m_textLabel->setFrame({ x, 0, width, content.height() });
        break;
    case Style::Subtitle: {
        double textHeight = m_textLabel->font().lineHeight();
        // An empty detail takes no height, which centres the text label alone in the row.
        double detailHeight = m_detailTextLabel->text().empty() ? 0 : m_detailTextLabel->font().lineHeight();
        double top = content.midY() - (textHeight + detailHeight) / 2;
        m_textLabel->setFrame({ x, top, width, textHeight });
        m_detailTextLabel->setFrame({ x, top + textHeight, width, detailHeight });
        break;
    }
    case Style::Value1: {
        // The text takes its natural width first and the detail gets the rest, down to nothing
        // when the text fills the row.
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
    // A selected background view replaces this fill.
    if ((m_selected || m_highlighted) && m_selectionStyle != SelectionStyle::None && !m_selectedBackgroundView) {
        context.setFillColor(selectionColor(m_selectionStyle));
        context.fillRect(box);
    }
    // The colour starts out clear, so no line is drawn until one is set.
    if (m_separatorColor.a() > 0) {
        context.setFillColor(m_separatorColor);
        context.fillRect({ box.minX() + m_separatorInset, box.maxY() - 0.5, box.width() - m_separatorInset, 0.5 });
    }
    // Both controls come before the return below, or cells without an accessory would lose them.
    drawEditingControl(context);
    drawReorderControl(context);
    if (m_accessoryView || m_accessoryType == AccessoryType::None || m_deleteButton || !reorderControlRect().isEmpty())
        return;
    // In a 320 by 44 cell this is 301, 22. The chevron's point lands at 303 and the checkmark's
    // tip at 305, right on the margin.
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

void TableViewCell::drawEditingControl(cg::Context& context)
{
    Rect control = editingControlRect();
    if (control.isEmpty())
        return;
    // Insert draws both bars, making a plus; delete draws one of them, lying or upright.
    bool insert = m_editingStyle == TableViewCellEditingStyle::Insert;
    Point centre { control.midX(), control.midY() };
    context.setFillColor(insert ? kInsertGreen : kDeleteRed);
    context.beginPath();
    context.addArc(centre, kControlRadius, 0, 2 * std::numbers::pi, false);
    context.fillPath();
    // The minus stands up while its row's delete button shows.
    double bar = 6;
    bool upright = m_deleteButton != nullptr;
    context.setFillColor(Color::white());
    if (insert || !upright)
        context.fillRect({ centre.x - bar, centre.y - 1, 2 * bar, 2 });
    if (insert || upright)
        context.fillRect({ centre.x - 1, centre.y - bar, 2, 2 * bar });
}

void TableViewCell::drawReorderControl(cg::Context& context)
{
    Rect handle = reorderControlRect();
    // The delete button covers this edge. The handle's rectangle stays non-empty meanwhile, so the
    // content keeps its width.
    if (handle.isEmpty() || m_deleteButton)
        return;
    context.setFillColor(kReorderGray);
    // Three bars 18 by 2, with tops at 16, 21 and 26 in a 44 high row.
    for (double dy : { -5.0, 0.0, 5.0 })
        context.fillRect({ handle.midX() - 9, handle.midY() + dy - 1, 18, 2 });
}

}  // namespace ui
