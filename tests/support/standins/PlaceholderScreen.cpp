/*
 * Shows the screen's name as a title from construction on, and as a centred grey label once the
 * view has loaded.
 */
#include "tests/support/standins/PlaceholderScreen.h"

#include "platform/uikit/Label.h"

PlaceholderScreen::PlaceholderScreen(std::string screenName)
    : m_screenName(std::move(screenName))
{
    setTitle(m_screenName);
}

void PlaceholderScreen::viewDidLoad()
{
    AppViewController::viewDidLoad();
    auto root = view();
    auto bounds = root->bounds();
    // In a view 600 high the label runs from 280 to 320.
    auto label = std::make_shared<ui::Label>(ui::Rect(0, bounds.height() / 2 - 20, bounds.width(), 40));
    label->setText(m_screenName);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(cg::Color::fromRGB255(102, 102, 102));
    label->setIdentifier("placeholderName");
    root->insertSubview(label, 0);
}
