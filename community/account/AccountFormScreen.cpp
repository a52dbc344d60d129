/*
 * Gives the account forms their common look, keyboard handling and two kinds of request. Both
 * requests start the spinner and hand the service a reply handler that may run after the screen
 * has gone. Each handler therefore first updates the shared data, then checks a weak pointer, and
 * only after that touches the screen.
 */
#include "community/account/AccountFormScreen.h"

#include "AFLib/AFUtils.h"
#include "AFLib/MUserData.h"
#include "community/CommunityRequest.h"
#include "community/account/M0001Data.h"
#include "community/account/SmsCooldownDisplay.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/StretchedImageView.h"
#include "platform/uikit/Touch.h"
#include "platform/uikit/View.h"
#include "shell/AccountSession.h"

AccountFormScreen::AccountFormScreen(std::string layoutName) : AppViewController(std::move(layoutName)) {}

void AccountFormScreen::viewDidLoad()
{
    AppViewController::viewDidLoad();
    view()->setBackgroundColor(AFUtils::UIColorFromRed(239, 239, 244));
}

void AccountFormScreen::alertNotice(const std::string& message)
{
    // An empty delegate: nothing reacts to the button, and the static method needs no screen.
    std::make_shared<ui::AlertView>("提示", message, std::weak_ptr<ui::AlertViewDelegate>(), "确定")->show();
}

void AccountFormScreen::takeField(const std::shared_ptr<ui::TextField>& field)
{
    // The pointer shares ownership with the screen but points at its TextFieldDelegate part.
    if (field)
        field->setDelegate(std::shared_ptr<ui::TextFieldDelegate>(sharedSelf(), static_cast<ui::TextFieldDelegate*>(this)));
}

namespace {

// The frame and button images keep 16 points of each edge as drawn.
std::shared_ptr<ui::StretchedImageView> stretched(const char* name, const ui::Rect& frame)
{
    auto view = std::make_shared<ui::StretchedImageView>(
        ui::Image::named(name), ui::StretchedImageView::CapInsets { 16, 16, 16, 16 });
    view->setFrame(frame);
    // Lets the image follow when its box or button changes size after this call.
    view->setAutoresizingMask(ui::View::FlexibleWidth | ui::View::FlexibleHeight);
    return view;
}

}  // namespace

void AccountFormScreen::frameFields(const std::vector<std::shared_ptr<ui::TextField>>& fields)
{
    for (const auto& field : fields) {
        ui::View* box = field ? field->superview() : nullptr;
        // Fields that are null or not yet placed in a box are skipped.
        if (!box)
            continue;
        box->setBackgroundColor(cg::Color::clear());
        box->layer().borderWidth = 0;
        // Index 0 puts the frame behind the field, which would otherwise be covered.
        box->insertSubview(stretched("enter_frame.png", box->bounds()), 0);
    }
}

// Under the title, in place of the button's own colour.
void AccountFormScreen::faceButton(const std::shared_ptr<ui::Button>& button, const char* imageName)
{
    if (!button)
        return;
    auto face = stretched(imageName, button->bounds());
    // The image lies inside the button, so it must not take the touches meant for it.
    face->setUserInteractionEnabled(false);
    button->insertSubview(face, 0);
    button->setBackgroundColor(cg::Color::clear());
}

void AccountFormScreen::endEditing()
{
    // Asking for view() could load it, so a screen that was never shown is left alone.
    if (isViewLoaded())
        view()->endEditing(true);
}

void AccountFormScreen::leave()
{
    endEditing();
    // A screen inside a presented navigation controller may report a presenter as well; it is then
    // dismissed, not popped.
    if (presentingViewController()) {
        dismissViewController(true);
        return;
    }
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

void AccountFormScreen::postUserRecordChange(const std::string& path, const std::string& field,
    const std::string& value, std::function<void(bool succeeded, const std::string& message)> done)
{
    appStartAnim();
    std::string token = CommunityRequest::userToken();
    std::weak_ptr<ui::ViewController> weak = weakSelf();
    CommunityRequest::post(path,
        { { "user_id", CommunityRequest::userId() }, { "token", token }, { field, value }, { "time", "" },
            { "key", "" } },
        token, [this, weak, field, value, done = std::move(done)](const CommunityRequest::Reply& reply) {
            bool succeeded = reply.outcome == CommunityRequest::Outcome::Success;
            // The user may have logged out while the request ran, and the record must not be
            // written back then.
            if (succeeded && AccountSession::isLoggedIn()) {
                // Read at reply time, so changes made to other fields during the request are kept.
                ns::Value record = MUserData::manager()->userDict();
                record[field] = value;
                MUserData::manager()->setUserDict(record);
            }
            // From here on `this` is used, so the screen has to be alive; the lines above work on
            // captured copies and shared objects only.
            if (!weak.lock())
                return;
            appStopAnim();
            if (CommunityRequest::alertIfFailed(reply))
                return;
            done(succeeded, reply.msg);
        });
}

void AccountFormScreen::communityCodeRequest(const std::string& path, const std::string& mobile,
    const std::shared_ptr<ui::Button>& codeBut, SmsCooldownDisplay& cooldown)
{
    appStartAnim();
    if (codeBut)
        codeBut->setEnabled(false);
    std::weak_ptr<ui::ViewController> weak = weakSelf();
    CommunityRequest::post(path, { { "mobile", mobile }, { "time", "" }, { "key", "" }, { "platform", "iPhone" } },
        mobile, [this, weak, &cooldown](const CommunityRequest::Reply& reply) {
            // Started before the screen check, so the waiting time also counts when the user has
            // left and opens another form.
            if (reply.outcome == CommunityRequest::Outcome::Success)
                M0001Data::manager()->smsSendExpireTime();
            // The cooldown belongs to the screen: touched only while it lives.
            if (!weak.lock())
                return;
            appStopAnim();
            // Follows smsSendExpireTime, so the display sees the new cooldown; it runs after a
            // failed reply too.
            cooldown.smsAgainSendCheck();
            // The reply's own message shows only when no failure alert did, so the user does not
            // get two.
            if (!CommunityRequest::alertIfFailed(reply))
                AFUtils::alertMessage(reply.msg);
        });
}
