/*
 * Builds the compose sheet's screen in code when its view is loaded: a dimmed backdrop with a card
 * that holds a title, two buttons, the post's text and, if there is one, its first picture. The
 * buttons report to the shared ComposeSheet, not to the object that created the screen.
 */
#include "platform/services/ComposeSheetViewController.h"

#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/View.h"

namespace svc {

ComposeSheetViewController::ComposeSheetViewController(ComposeSheet::Post post)
    : m_post(std::move(post))
{
}

void ComposeSheetViewController::loadView()
{
    ui::Rect bounds = ui::Screen::main().bounds();
    double width = bounds.width();
    auto root = std::make_shared<ui::View>(bounds);
    root->setBackgroundColor(ui::Color::fromRGB255(0, 0, 0, 0.4));
    auto card = std::make_shared<ui::View>(ui::Rect(10, 80, width - 20, 240));
    card->setBackgroundColor(ui::Color::fromRGB255(247, 247, 247));
    root->addSubview(card);

    // On a screen 320 wide the card is 300 wide: cancel covers 5 to 75, the title 80 to 220 and
    // send 225 to 295, so none overlap.
    auto title = std::make_shared<ui::Label>(ui::Rect(80, 0, width - 180, 44));
    title->setText(m_post.serviceType == ComposeSheet::kTwitter ? "Twitter" : "Facebook");
    title->setFont(ui::Font::boldSystemFont(17));
    title->setTextAlignment(ui::TextAlignment::Center);
    card->addSubview(title);
    auto addButton = [&](const char* text, double x) {
        auto button = std::make_shared<ui::Button>(ui::Rect(x, 0, 70, 44));
        button->setTitle(text);
        button->setTitleColor(ui::Color::fromRGB255(0, 122, 255));
        card->addSubview(button);
        return button;
    };
    // Going through shared() lets both actions capture nothing, so they hold no pointer to this
    // screen.
    addButton("取消", 5)->addAction(
        [] { ComposeSheet::shared().finish(ComposeSheet::Result::Cancelled); }, ui::Control::TouchUpInside);
    addButton("发送", width - 95)
        ->addAction([] { ComposeSheet::shared().finish(ComposeSheet::Result::Done); }, ui::Control::TouchUpInside);

    // At width 320 the text is 280 wide alone, or 190 beside a picture; it then ends at 200 and
    // the picture starts at 210.
    bool withPicture = !m_post.images.empty();
    auto text = std::make_shared<ui::TextView>(ui::Rect(10, 50, width - (withPicture ? 130 : 40), 180));
    text->setText(m_post.initialText);
    text->setBackgroundColor(ui::Color::white());
    card->addSubview(text);
    if (withPicture) {
        auto picture = std::make_shared<ui::ImageView>(ui::Rect(width - 110, 50, 80, 80));
        picture->setImage(ui::Image(m_post.images.front()));
        picture->setContentMode(ui::ContentMode::ScaleAspectFit);
        card->addSubview(picture);
    }
    setView(root);
}

}  // namespace svc
