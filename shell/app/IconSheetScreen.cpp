/*
 * Shows the share text and passes that same text to the sharing client's icon sheet when the bound
 * action fires.
 */
#include "shell/app/IconSheetScreen.h"

#include "platform/uikit/Label.h"
#include "social/CVSocialSnsService.h"

IconSheetScreen::IconSheetScreen(std::string shareText)
    : ui::ViewController("IconSheetScreen")
    , m_shareText(std::move(shareText))
{
    setTitle("分享");
    bindOutlet("shareTextLabel", m_shareTextLabel);
    bindAction("showSheet:", [this] { showSheet(); });
}

void IconSheetScreen::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    if (m_shareTextLabel)
        m_shareTextLabel->setText(m_shareText);
}

void IconSheetScreen::showSheet()
{
    // shared_from_this needs a shared_ptr that already owns the screen, which make_shared in
    // AppScreens.cpp provides.
    CVSocialSnsService::presentSnsIconSheetView(std::static_pointer_cast<ui::ViewController>(shared_from_this()),
        std::nullopt, m_shareText, {}, std::nullopt, {});
}
