#include "shell/app/IconSheetScreen.h"

#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "social/CVSocialSnsService.h"

IconSheetScreen::IconSheetScreen(std::string shareText)
    : m_shareText(std::move(shareText))
{
    setTitle("分享");
}

void IconSheetScreen::viewDidLoad()
{
    view()->setBackgroundColor(ui::Color::white());
    auto text = std::make_shared<ui::Label>(ui::Rect { 15, 80, 290, 120 });
    text->setText(m_shareText);
    text->setNumberOfLines(0);
    text->setFont(ui::Font::systemFont(15));
    view()->addSubview(text);
    auto again = std::make_shared<ui::Button>(ui::Rect { 110, 220, 100, 40 });
    again->setTitle("分享");
    again->setTitleColor(ui::Color::fromRGB255(0, 122, 255));
    again->addTarget(std::static_pointer_cast<IconSheetScreen>(shared_from_this()), &IconSheetScreen::showSheet,
        ui::Control::TouchUpInside);
    view()->addSubview(again);
}

void IconSheetScreen::showSheet(ui::Control&) { showSheet(); }

void IconSheetScreen::showSheet()
{
    CVSocialSnsService::presentSnsIconSheetView(std::static_pointer_cast<ui::ViewController>(shared_from_this()),
        std::nullopt, m_shareText, {}, std::nullopt, {});
}
