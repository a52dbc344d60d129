#include "platform/uikit/NavigationBar.h"

#include "platform/graphics/Context.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"

namespace ui {

NavigationBar::NavigationBar(Rect frame)
    : View(frame)
    , m_titleLabel(std::make_shared<Label>())
    , m_backButton(std::make_shared<Button>())
{
    setBackgroundColor(Color::fromRGB(0xF7F7F7));
    m_titleLabel->setFont(cg::Font::boldSystemFont(17));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_backButton->titleLabel()->setFont(cg::Font::systemFont(16));
    m_backButton->setTitleColor(Color::fromRGB(0x007AFF));
    m_backButton->setTitleColor(Color::fromRGB(0x007AFF, 0.4), Control::Highlighted);
    m_backButton->setHidden(true);
    // Through the button's superview, which is cleared when the bar goes.
    m_backButton->addAction(
        [](Control& sender) {
            if (auto bar = dynamic_cast<NavigationBar*>(sender.superview()); bar && bar->onBack)
                bar->onBack();
        },
        Control::TouchUpInside);
    addSubview(m_titleLabel);
    addSubview(m_backButton);
}

void NavigationBar::setTitle(const std::string& title)
{
    m_titleLabel->setText(title);
    setNeedsLayout();
}

void NavigationBar::setBackTitle(std::optional<std::string> title)
{
    m_backButton->setHidden(!title);
    m_backButton->setTitle(title ? "‹ " + *title : std::string());
    setNeedsLayout();
}

void NavigationBar::layoutSubviews()
{
    Rect box = bounds();
    double backWidth = m_backButton->isHidden() ? 0 : std::min(box.width() / 3, m_backButton->sizeThatFits({}).width + 16);
    m_backButton->setFrame({ 0, 0, backWidth, box.height() });
    // The title stays centred on the bar, clear of the back button.
    double side = std::max(backWidth, 8.0);
    m_titleLabel->setFrame({ side, 0, std::max(0.0, box.width() - 2 * side), box.height() });
}

void NavigationBar::drawRect(cg::Context& context, const Rect&)
{
    // The hairline under the bar.
    Rect box = bounds();
    context.setFillColor(Color::fromRGB(0xB2B2B2));
    context.fillRect({ box.minX(), box.maxY() - 0.5, box.width(), 0.5 });
}

}  // namespace ui
