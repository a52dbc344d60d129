#pragma once
// A page (layout "IconSheetScreen") with the text to share and a share
// button that opens the sharing client's icon sheet. No tap in the app leads here (the app's share
// buttons open their own panel): `brenmoor --screen CVSocialIconActionSheet`
// does, so that every platform of the sheet can be tried in the window.

#include "platform/uikit/ViewController.h"

#include <memory>
#include <string>

namespace ui {
class Label;
}  // namespace ui

class IconSheetScreen : public ui::ViewController {
public:
    explicit IconSheetScreen(std::string shareText);

    void viewDidLoad() override;

private:
    void showSheet();

    std::string m_shareText;
    std::shared_ptr<ui::Label> m_shareTextLabel;
};
