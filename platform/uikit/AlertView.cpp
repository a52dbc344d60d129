/*
 * Lays out a centred panel of fixed width with wrapped text above its buttons, and forwards the
 * dialog's events to a weakly held delegate. The text height is measured anew for the panel, the
 * buttons and the drawing, so all three stay consistent when a title, message or button changes.
 * Exactly two buttons share one row; any other count is stacked.
 */
#include "platform/uikit/AlertView.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"

#include <limits>

namespace ui {

namespace {
constexpr double kWidth = 270;
constexpr double kButtonHeight = 44;
constexpr double kPadding = 16;
}

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
    std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : m_delegate(std::move(delegate))
{
    // The cancel button is added first and so comes before the others in index and on screen.
    // Empty cancel text adds none, and the others then start the numbering.
    setTitle(std::move(title));
    setMessage(std::move(message));
    if (!cancelButtonTitle.empty())
        setCancelButtonIndex(addButtonWithTitle(std::move(cancelButtonTitle)));
    for (auto& other : otherButtonTitles)
        addButtonWithTitle(std::move(other));
}

int AlertView::firstOtherButtonIndex() const
{
    // Searches rather than assuming index 1, because there may be no cancel button. With cancel at
    // 0 and one other button the answer is 1.
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelButtonIndex())
            return i;
    return kNoButton;
}

int AlertView::defaultButtonIndex() const
{
    int other = firstOtherButtonIndex();
    return other != kNoButton ? other : cancelButtonIndex();
}

double AlertView::textHeight() const
{
    constexpr double unlimited = std::numeric_limits<double>::infinity();
    // The text wraps within 270 - 2 * 16 = 238 points, the same width drawRect() hands to
    // drawPanel(). The fonts here decide how much room the text gets.
    double width = kWidth - 2 * kPadding;
    double height = 0;
    // An empty title takes no room at all, not even the 4-point gap that follows a title.
    if (!title().empty())
        height += cg::TextLayout::measure(title(), cg::Font::boldSystemFont(17), { width, unlimited },
                      cg::LineBreakMode::WordWrap)
                      .height
            + 4;
    if (!message().empty())
        height += cg::TextLayout::measure(message(), cg::Font::systemFont(13), { width, unlimited },
            cg::LineBreakMode::WordWrap)
                      .height;
    return height;
}

Rect AlertView::panelFrame() const
{
    // Two buttons sit side by side, more are stacked.
    int rows = numberOfButtons() == 2 ? 1 : numberOfButtons();
    // Text 60 high with three buttons gives 60 + 32 + 3 * 44 = 224; with two buttons it is 60 + 32
    // + 44 = 136.
    double height = textHeight() + 2 * kPadding + rows * kButtonHeight;
    Rect box = bounds();
    return { box.midX() - kWidth / 2, box.midY() - height / 2, kWidth, height };
}

Rect AlertView::buttonFrame(int index) const
{
    if (index < 0 || index >= numberOfButtons())
        return {};
    Rect panel = panelFrame();
    double top = panel.minY() + textHeight() + 2 * kPadding;
    // Side by side, each button is 135 wide: index 0 starts at the panel's left edge and index 1
    // at its middle.
    if (numberOfButtons() == 2)
        return { panel.minX() + index * kWidth / 2, top, kWidth / 2, kButtonHeight };
    return { panel.minX(), top + index * kButtonHeight, kWidth, kButtonHeight };
}

void AlertView::drawRect(cg::Context& context, const Rect&)
{
    Rect panel = panelFrame();
    drawPanel(context, { panel.minX() + kPadding, panel.minY() + kPadding, kWidth - 2 * kPadding, textHeight() });
}

void AlertView::notifyClicked(int index)
{
    // The local pointer holds the delegate through the call, even if its other owners let go
    // meanwhile.
    if (auto d = delegate())
        d->alertViewClickedButtonAtIndex(*this, index);
}

void AlertView::notifyWillDismiss(int index)
{
    if (auto d = delegate())
        d->alertViewWillDismiss(*this, index);
}

void AlertView::notifyDidDismiss(int index)
{
    if (auto d = delegate())
        d->alertViewDidDismiss(*this, index);
}

}  // namespace ui
