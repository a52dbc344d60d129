/*
 * Takes a mobile and password, logs in at the product site and decides where the user goes next.
 * loginAction reads the fields and loginWithMobile sends the request; its reply handler stores the
 * login, updates the form and calls continueAfterLogin. m_returnFlag picks the destination and is
 * handed on to the registration screens opened from here, so that they end the same way. The page
 * shown after a login comes from a factory that other code installs, which spares this screen from
 * knowing the page's class.
 */
#include "community/account/M0001MainView.h"

#include "AFLib/AFNetManager.h"
#include "community/account/M0001FindPasswordView.h"
#include "community/account/M0001RegisterView.h"
#include "community/account/ProductSiteCall.h"
#include "community/account/TextEntryRules.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TextField.h"
#include "shell/AccountSession.h"

namespace {

M0001MainView::PageFactory& openingPageFactory()
{
    // A function-local static is built on first use, so a factory can be installed even during
    // static initialisation. It starts out empty.
    static M0001MainView::PageFactory factory;
    return factory;
}

}  // namespace

M0001MainView::M0001MainView(std::string layoutName) : AccountFormScreen(std::move(layoutName))
{
    bindOutlet("mobileTF", m_mobileTF);
    bindOutlet("passwordTF", m_passwordTF);
    bindOutlet("loginBut", m_loginBut);
    bindOutlet("alertLabel", m_alertLabel);
    bindAction("loginAction:", [this] { loginAction(); });
    bindAction("regBtn:", [this] { regBtn(); });
    bindAction("registerAction:", [this] { registerAction(); });
    bindAction("loginQuestionAction:", [this] { loginQuestionAction(); });
    bindAction("backAction:", [this] { leave(); });
}

void M0001MainView::setAccountOpeningPage(PageFactory factory) { openingPageFactory() = std::move(factory); }

std::shared_ptr<ui::ViewController> M0001MainView::accountOpeningPage()
{
    // Builds a page on each call, or gives nullptr while no factory is installed.
    return openingPageFactory() ? openingPageFactory()() : nullptr;
}

void M0001MainView::viewDidLoad()
{
    AccountFormScreen::viewDidLoad();
    takeField(m_mobileTF);
    takeField(m_passwordTF);
    // Each icon sits in a 45 x 40 box: 10 + 30 leaves 5 points to its right, and 5 + 30 leaves 5
    // below it, which keeps the typed text off the icon.
    for (auto [field, icon] : { std::pair { m_mobileTF, "loginPhone" }, std::pair { m_passwordTF, "loginPass" } }) {
        if (!field)
            continue;
        auto left = std::make_shared<ui::View>(ui::Rect { 0, 0, 45, 40 });
        auto image = std::make_shared<ui::ImageView>(ui::Image::named(icon));
        image->setFrame({ 10, 5, 30, 30 });
        left->addSubview(image);
        field->setLeftView(left);
    }
    frameFields({ m_mobileTF, m_passwordTF });
    if (m_alertLabel)
        m_alertLabel->setHidden(true);
}

void M0001MainView::loginAction()
{
    if (!m_mobileTF || !m_passwordTF)
        return;
    std::string mobile = m_mobileTF->text();
    std::string password = m_passwordTF->text();
    endEditing();
    loginWithMobile(mobile, password);
}

void M0001MainView::loginWithMobile(const std::string& mobile, const std::string& password)
{
    appStartAnim();
    // Disabled while the request runs so that a second tap cannot send another login; the reply
    // handler enables it again for both outcomes.
    if (m_loginBut)
        m_loginBut->setEnabled(false);
    std::weak_ptr<ui::ViewController> weak = sharedSelf();
    // Mobile and password are captured by value because the request runs on another thread, after
    // this method has returned.
    ProductSiteCall::run([mobile, password](AFNetManager& site) { return site.httpPostLoginWithName(mobile, password); },
        [this, weak, mobile, password](const ProductSiteCall::Reply& reply) {
            // The strong pointer is kept for the whole handler, so the screen cannot be destroyed
            // halfway through it.
            auto alive = weak.lock();
            // Comes before the alive check on purpose: a login the site accepted is stored even if
            // the user has already left the screen.
            if (reply.success)
                AccountSession::storeLogin(reply.body, mobile, password);
            if (!alive)
                return;
            appStopAnim();
            if (m_loginBut)
                m_loginBut->setEnabled(true);
            if (!reply.success) {
                alertNotice(reply.info);
                return;
            }
            if (m_alertLabel) {
                m_alertLabel->setText(reply.info);
                m_alertLabel->setHidden(false);
            }
            continueAfterLogin(*this, m_returnFlag, [this] { leave(); });
        });
}

void M0001MainView::continueAfterLogin(AccountFormScreen& screen, const std::string& returnFlag,
                                       std::function<void()> leave)
{
    // Both the screen reference and the leave callback depend on the screen still existing when
    // the delay ends; this weak pointer guards the two of them. The flag is copied, since the
    // caller's string may be gone by then.
    std::weak_ptr<ui::ViewController> weak = screen.weakSelf();
    ns::performAfterDelay(kNextStepDelay, [weak, returnFlag, leave = std::move(leave), &screen] {
        if (!weak.lock())
            return;
        // Any value other than "1", including the empty default, leads to the account-opening
        // page.
        if (returnFlag == "1") {
            leave();
            return;
        }
        screen.open(accountOpeningPage(), "the account-opening page");
    });
}

void M0001MainView::regBtn()
{
    auto screen = std::make_shared<M0001RegisterView>();
    screen->setTitleStr(M0001RegisterView::kRegisterTitle);
    screen->setReturnFlag(m_returnFlag);
    open(std::move(screen));
}

void M0001MainView::registerAction()
{
    auto screen = std::make_shared<M0001RegisterView>();
    // The title is the only difference from regBtn; both open the same class, here for resetting a
    // password.
    screen->setTitleStr(M0001RegisterView::kRecoveryTitle);
    screen->setReturnFlag(m_returnFlag);
    open(std::move(screen));
}

void M0001MainView::loginQuestionAction() { presentViewController(std::make_shared<M0001FindPasswordView>(), true); }

bool M0001MainView::shouldChangeCharacters(ui::TextField& field, ui::TextRange, const std::string& replacement)
{
    if (replacement.empty())
        return true;
    // The limit applies to the resulting length, so a pasted number is accepted if it is all
    // digits and fits: 0 present plus 11 pasted passes.
    if (&field == m_mobileTF.get())
        return TextEntryRules::isDigits(replacement)
            && TextEntryRules::length(field.text()) + TextEntryRules::length(replacement) <= 11;
    if (&field == m_passwordTF.get())
        return TextEntryRules::length(field.text()) < 16 && TextEntryRules::isSingleLetterOrDigit(replacement);
    return true;
}

bool M0001MainView::textFieldShouldReturn(ui::TextField& field)
{
    // Return moves from the mobile to the password and then closes the keyboard; it does not
    // submit the form.
    if (&field == m_mobileTF.get() && m_passwordTF)
        m_passwordTF->becomeFirstResponder();
    else
        field.resignFirstResponder();
    return true;
}
