/*
 * Reuses the registration form under the register title, rebinding its back actions and replacing
 * what happens once the site has replied.
 */
#include "community/account/M0001ForgetPass.h"

#include "AFLib/AFUtils.h"
#include "platform/foundation/Log.h"

M0001ForgetPass::M0001ForgetPass()
{
    setTitleStr(kRegisterTitle);
    bindAction("backBtn:", [this] { leave(); });
    bindAction("backAction:", [] { ns::logf(" M0001ForgetPass backAction"); });
}

void M0001ForgetPass::registrationReplied(const ProductSiteCall::Reply& reply, const std::string&, const std::string&)
{
    // Shows the site's text for success and refusal alike.
    AFUtils::alertMessage(reply.info);
}
