/*
 * Builds a screen from just a name and optional links, laying out its label and buttons in code
 * once the view loads. A tap leads through the button's index to its link, whose factory or kept
 * screen is then pushed.
 */
#include "shell/standins/PlaceholderScreen.h"

#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"

PlaceholderScreen::PlaceholderScreen(std::string screenName)
    : m_screenName(std::move(screenName))
{
    setTitle(m_screenName);
}

void PlaceholderScreen::viewDidLoad()
{
    // The base class goes first, so the label and buttons are added to a view it has already set
    // up.
    AppViewController::viewDidLoad();
    auto root = view();
    auto bounds = root->bounds();
    // Vertically centred: in a view 568 high the 40-point label runs from 264 to 304.
    auto label = std::make_shared<ui::Label>(ui::Rect(0, bounds.height() / 2 - 20, bounds.width(), 40));
    label->setText(m_screenName);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(cg::Color::fromRGB255(102, 102, 102));
    label->setIdentifier("placeholderName");
    // Index 0 puts the label beneath the subviews already there.
    root->insertSubview(label, 0);
    for (std::size_t i = 0; i < m_links.size(); ++i) {
        // Buttons start 30 points below the middle and follow every 50: at height 568 they sit at
        // 314, 364 and so on, each 40 high with a gap of 10.
        double y = bounds.height() / 2 + 30 + 50.0 * double(i);
        auto button = std::make_shared<ui::Button>(ui::Rect(bounds.width() / 2 - 70, y, 140, 40));
        button->setTitle(m_links[i].title);
        button->setTitleColor(cg::Color::fromRGB255(28, 81, 125));
        button->layer().borderWidth = 1;
        button->layer().borderColor = cg::Color::fromRGB255(28, 81, 125);
        button->layer().cornerRadius = 6;
        // The action holds an index into m_links, not a copy of the link, so that open() can store
        // the kept screen in it. The list must therefore be set before the view loads and not be
        // shortened afterwards.
        button->addAction([this, i] { open(m_links[i]); }, ui::Control::TouchUpInside);
        root->addSubview(button);
    }
}

void PlaceholderScreen::open(Link& link)
{
    auto* navigation = navigationController();
    if (!navigation || !link.make)
        return;
    // A kept screen is reused with whatever state it has; without `keep`, each tap makes a new
    // one.
    auto screen = link.keep && link.kept ? link.kept : link.make();
    if (link.keep)
        link.kept = screen;
    // The factory may return null, in which case nothing is pushed and a later tap asks it again.
    if (screen)
        navigation->pushViewController(screen, true);
}
