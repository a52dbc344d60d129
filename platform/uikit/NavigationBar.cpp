/*
 * Lays out and draws a bar with a centred title, a back button and one optional item on each side.
 * The setters store their value, update the matching button's visibility and content, and request
 * layout; layoutSubviews then derives the frames from which buttons are hidden. Taps travel the
 * other way: each button finds the bar through its superview and calls onBack or activates the
 * item held at that moment.
 */
#include "platform/uikit/NavigationBar.h"

#include "platform/graphics/Context.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"

#include <algorithm>

namespace ui {

namespace {

std::shared_ptr<Button> makeBarButton()
{
    auto button = std::make_shared<Button>();
    button->titleLabel()->setFont(cg::Font::systemFont(16));
    button->setTitleColor(Color::fromRGB(0x007AFF));
    button->setTitleColor(Color::fromRGB(0x007AFF, 0.4), Control::Highlighted);
    // Hidden until a setter supplies content, so an unused button takes no width in layout.
    button->setHidden(true);
    return button;
}

}  // namespace

NavigationBar::NavigationBar(Rect frame)
    : View(frame)
    , m_titleLabel(std::make_shared<Label>())
    , m_backButton(makeBarButton())
    , m_leftButton(makeBarButton())
    , m_rightButton(makeBarButton())
{
    setBackgroundColor(Color::fromRGB(0xF7F7F7));
    m_titleLabel->setFont(cg::Font::boldSystemFont(17));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    // Through the buttons' superview, which is cleared when the bar goes.
    m_backButton->addAction(
        [](Control& sender) {
            if (auto bar = dynamic_cast<NavigationBar*>(sender.superview()); bar && bar->onBack)
                bar->onBack();
        },
        Control::TouchUpInside);
    // The item is held for the call: its action may take it off the bar.
    m_leftButton->addAction(
        [](Control& sender) {
            if (auto bar = dynamic_cast<NavigationBar*>(sender.superview()))
                if (auto item = bar->m_leftItem)
                    item->activate();
        },
        Control::TouchUpInside);
    m_rightButton->addAction(
        [](Control& sender) {
            if (auto bar = dynamic_cast<NavigationBar*>(sender.superview()))
                if (auto item = bar->m_rightItem)
                    item->activate();
        },
        Control::TouchUpInside);
    addSubview(m_titleLabel);
    addSubview(m_backButton);
    addSubview(m_leftButton);
    addSubview(m_rightButton);
}

void NavigationBar::setTitle(const std::string& title)
{
    m_titleLabel->setText(title);
    setNeedsLayout();
}

void NavigationBar::setBackTitle(std::optional<std::string> title)
{
    m_backTitle = std::move(title);
    // A left item takes the place of the back button. setLeftItem applies the same condition, so
    // the two setters can be called in either order.
    m_backButton->setHidden(!m_backTitle || m_leftItem);
    m_backButton->setTitle(m_backTitle ? "‹ " + *m_backTitle : std::string());
    setNeedsLayout();
}

void NavigationBar::setLeftItem(std::shared_ptr<BarButtonItem> item)
{
    showItem(m_leftButton, m_leftItem, std::move(item));
    m_backButton->setHidden(!m_backTitle || m_leftItem);
}

void NavigationBar::setRightItem(std::shared_ptr<BarButtonItem> item)
{
    showItem(m_rightButton, m_rightItem, std::move(item));
}

// `held` refers to the bar's own m_leftItem or m_rightItem, so assigning it also changes what the
// button's action will activate. A null item hides the button and clears its title and image.
void NavigationBar::showItem(
    const std::shared_ptr<Button>& button, std::shared_ptr<BarButtonItem>& held, std::shared_ptr<BarButtonItem> item)
{
    held = std::move(item);
    button->setHidden(!held);
    button->setTitle(held ? held->title() : std::string());
    button->setImage(held ? held->image() : Image());
    setNeedsLayout();
}

double NavigationBar::buttonWidth(const std::shared_ptr<Button>& button, double limit) const
{
    // On a 320-wide bar the limit is about 106.7: a fitted width of 50 gives 66, while 120 is cut
    // to the limit.
    return button->isHidden() ? 0 : std::min(limit, button->sizeThatFits({}).width + 16);
}

void NavigationBar::layoutSubviews()
{
    Rect box = bounds();
    double limit = box.width() / 3;
    // The setters never leave both left-hand buttons showing, and a hidden one counts as 0, so the
    // maximum is the visible one's width.
    double leftWidth = std::max(buttonWidth(m_backButton, limit), buttonWidth(m_leftButton, limit));
    double rightWidth = buttonWidth(m_rightButton, limit);
    m_backButton->setFrame({ 0, 0, m_backButton->isHidden() ? 0 : leftWidth, box.height() });
    m_leftButton->setFrame({ 0, 0, m_leftButton->isHidden() ? 0 : leftWidth, box.height() });
    m_rightButton->setFrame({ box.width() - rightWidth, 0, rightWidth, box.height() });
    // The title stays centred on the bar, clear of the buttons.
    double side = std::max({ leftWidth, rightWidth, 8.0 });
    // The wider side is reserved at both ends: with 320 across, 66 on the left and nothing on the
    // right, the title spans 66 to 254, centred at 160. The clamp matters for bars narrower than
    // 16, where the minimum margin of 8 would make the width negative.
    m_titleLabel->setFrame({ side, 0, std::max(0.0, box.width() - 2 * side), box.height() });
}

void NavigationBar::setBackgroundImage(const Image& image)
{
    m_backgroundImage = image;
    setNeedsDisplay();
}

void NavigationBar::drawRect(cg::Context& context, const Rect&)
{
    Rect box = bounds();
    if (!m_backgroundImage.isNull())
        m_backgroundImage.drawInRect(context, box);
    // The hairline under the bar.
    context.setFillColor(Color::fromRGB(0xB2B2B2));
    // Drawn after the image so that it stays visible, and kept within the bounds: a bar 44 high
    // gets it from 43.5 to 44.
    context.fillRect({ box.minX(), box.maxY() - 0.5, box.width(), 0.5 });
}

}  // namespace ui
