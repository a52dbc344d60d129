/*
 * Looks up the title, message and button label through CVUtils and shows the alert with an empty
 * delegate, so no caller learns of its dismissal.
 */
#include "social/platforms/handlers/CVSocialSystemAlert.h"

#include "platform/uikit/AlertView.h"
#include "social/CVUtils.h"

void CVSocialSystemAlert::show(
    const char* titleKey, const char* titleDefault, const char* messageKey, const char* messageDefault)
{
    std::make_shared<ui::AlertView>(CVUtils::localizedString(titleKey, titleDefault),
        CVUtils::localizedString(messageKey, messageDefault), std::weak_ptr<ui::AlertViewDelegate>(),
        CVUtils::localizedString("button_ok", "好"))
        ->show();
}
