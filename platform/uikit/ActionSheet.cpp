/*
 * Builds a sheet of buttons along the bottom edge of its bounds and passes the dialog's events to
 * a delegate. The constructor fixes the button order, and the indices it gets back are what the
 * delegate later receives. The frame methods derive their geometry afresh from the title, the
 * button count and the bounds, so they must keep agreeing on the title strip and the row height.
 */
#include "platform/uikit/ActionSheet.h"

namespace ui {

namespace {
constexpr double kButtonHeight = 44;
constexpr double kTitleHeight = 36;
}

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate, std::string cancelButtonTitle,
    std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
    : m_delegate(std::move(delegate))
{
    // Buttons are numbered as they are added, so this order decides both their place on screen and
    // their index. An empty title adds no button and leaves its index at kNoButton.
    setTitle(std::move(title));
    if (!destructiveButtonTitle.empty())
        m_destructiveButtonIndex = addButtonWithTitle(std::move(destructiveButtonTitle));
    for (auto& other : otherButtonTitles)
        addButtonWithTitle(std::move(other));
    if (!cancelButtonTitle.empty())
        setCancelButtonIndex(addButtonWithTitle(std::move(cancelButtonTitle)));
}

Rect ActionSheet::panelFrame() const
{
    // With a title and three buttons the height is 36 + 3 * 44 = 168. In bounds 480 high starting
    // at 0, the panel then begins at 312.
    double height = (title().empty() ? 0 : kTitleHeight) + numberOfButtons() * kButtonHeight;
    Rect box = bounds();
    return { box.minX(), box.maxY() - height, box.width(), height };
}

Rect ActionSheet::buttonFrame(int index) const
{
    if (index < 0 || index >= numberOfButtons())
        return {};
    Rect panel = panelFrame();
    // Rows start below the title strip, which must match the height counted in panelFrame(). In
    // that example button 1 starts at 312 + 36 + 44 = 392.
    double top = panel.minY() + (title().empty() ? 0 : kTitleHeight);
    return { panel.minX(), top + index * kButtonHeight, panel.width(), kButtonHeight };
}

void ActionSheet::drawRect(cg::Context& context, const Rect&)
{
    Rect panel = panelFrame();
    drawPanel(context, { panel.minX() + 16, panel.minY() + 10, panel.width() - 32, kTitleHeight - 10 });
}

void ActionSheet::notifyClicked(int index)
{
    // The locked pointer keeps the delegate alive during the call. With the delegate gone the
    // event is dropped.
    if (auto d = delegate())
        d->actionSheetClickedButtonAtIndex(*this, index);
}

void ActionSheet::notifyWillDismiss(int index)
{
    if (auto d = delegate())
        d->actionSheetWillDismiss(*this, index);
}

void ActionSheet::notifyDidDismiss(int index)
{
    if (auto d = delegate())
        d->actionSheetDidDismiss(*this, index);
}

}  // namespace ui
