#include "community/account/AccountFormScreen.h"

#include "AFLib/AFUtils.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Touch.h"
#include "platform/uikit/View.h"

AccountFormScreen::AccountFormScreen(std::string layoutName) : AppViewController(std::move(layoutName)) {}

void AccountFormScreen::viewDidLoad()
{
    AppViewController::viewDidLoad();
    view()->setBackgroundColor(AFUtils::UIColorFromRed(239, 239, 244));
}

void AccountFormScreen::touchesBegan(const std::vector<ui::Touch>& touches)
{
    endEditing();
    AppViewController::touchesBegan(touches);
}

void AccountFormScreen::alertNotice(const std::string& message)
{
    std::make_shared<ui::AlertView>("提示", message, std::weak_ptr<ui::AlertViewDelegate>(), "确定")->show();
}

void AccountFormScreen::takeField(const std::shared_ptr<ui::TextField>& field)
{
    if (field)
        field->setDelegate(std::shared_ptr<ui::TextFieldDelegate>(sharedSelf(), static_cast<ui::TextFieldDelegate*>(this)));
}

void AccountFormScreen::endEditing()
{
    if (isViewLoaded())
        view()->endEditing(true);
}

void AccountFormScreen::leave()
{
    endEditing();
    if (presentingViewController()) {
        dismissViewController(true);
        return;
    }
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

void AccountFormScreen::push(std::shared_ptr<ui::ViewController> screen)
{
    if (auto* navigation = navigationController(); navigation && screen)
        navigation->pushViewController(std::move(screen), true);
}
