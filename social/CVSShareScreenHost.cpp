/*
 * Serves the sharing screens: it answers their lookups from the platform manager and the shared
 * configuration, opens and closes screens, and passes posts and requests on to a data manager or
 * the user manager. Before a screen is built the host notes the current platform and what follows,
 * because the login screen reads the platform's name back from the host. The host's own navigation
 * controller is held weakly and locked at each use, so closing after it has gone is harmless to
 * the caller.
 */
#include "social/CVSShareScreenHost.h"

#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "social/CVSDataManager.h"
#include "social/CVSOauthViewController.h"
#include "social/CVSUserManager.h"
#include "social/CVShareEditViewController.h"
#include "social/CVSocialAccountManager.h"
#include "social/CVSocialConfigInternal.h"
#include "social/CVSocialData.h"
#include "social/CVSocialFriendViewController.h"
#include "social/CVSocialSnsPlatformInternal.h"
#include "social/CVSocialSnsPlatformManager.h"
#include "social/CVUtils.h"
#include "social/platforms/CVSocialToast.h"

namespace {

// The record being shared: the screens read its bar too.
CVSDataManager* defaultManager()
{
    // With no record current, the one under the default data's identifier is used instead, so
    // posts and bar requests work before a record has been chosen.
    CVSDataManager* manager = CVSDataManager::currentDataManager();
    return manager ? manager : CVSDataManager::getDataManager(CVSocialData::defaultData().identifier());
}

}  // namespace

std::string CVSShareScreenHost::text(std::string_view key, std::string_view fallback)
{
    return CVUtils::localizedString(key, fallback);
}

std::optional<CVSSharePlatformRow> CVSShareScreenHost::platform(std::string_view platformName) const
{
    const auto& all = CVSocialSnsPlatformManager::sharedInstance().allSnsPlatformDictionary();
    auto found = all.find(platformName);
    // A name whose entry holds a null platform is treated like an unknown name.
    if (found == all.end() || !found->second)
        return std::nullopt;
    CVSocialSnsPlatform& row = *found->second;
    // The row is a copy of the platform's values at this moment. A caller that needs to see later
    // changes, such as a platform being hidden, must ask again.
    return CVSSharePlatformRow { row.platformName, row.displayName, row.shareToType, row.bigImageName,
        row.oauthCallBackPath, row.platformInternal()->isHidden };
}

std::string CVSShareScreenHost::platformNameOfType(int shareToType) const
{
    auto row = CVSocialSnsPlatformManager::sharedInstance().getSnsPlatformWithType(shareToType);
    return row ? row->platformName : std::string();
}

std::vector<std::string> CVSShareScreenHost::configuredPlatformNames() const
{
    return CVSocialSnsPlatformManager::sharedInstance().allSnsValuesArray();
}

int CVSShareScreenHost::socialTheme() const { return CVSocialConfigInternal::shareInstance().socialTheme(); }

std::optional<std::string> CVSShareScreenHost::followSnsUid(std::string_view platformName) const
{
    const auto& follows = CVSocialConfigInternal::shareInstance().followSnsUids;
    auto found = follows.find(std::string(platformName));
    // A platform listed with no ids is the same as one not listed; with several ids only the first
    // is followed.
    if (found == follows.end() || found->second.empty())
        return std::nullopt;
    return found->second.front();
}

bool CVSShareScreenHost::shouldShareSynchronous() const
{
    return CVSocialConfigInternal::shareInstance().shouldShareSynchronous;
}

void CVSShareScreenHost::close()
{
    auto navigation = m_navigationController.lock();
    if (!navigation)
        return;
    // A sharing stack that was presented is dismissed as a whole. One that was not presented goes
    // back to its root screen, which stays.
    if (navigation->presentingViewController())
        navigation->dismissViewController(true);
    else
        navigation->popToRootViewController(true);
}

void CVSShareScreenHost::closeWithResponse(const CVSocialResponseEntity& response)
{
    // Closing is started before the delegate hears the response, so a delegate that opens a screen
    // of its own does not have it taken down by this close. When the navigation is gone, close()
    // returns early and the response is still delivered.
    close();
    didFinishGetCVSocialData(response);
}

void CVSShareScreenHost::closeWithCancelResponse()
{
    CVSocialResponseEntity response;
    response.responseCode = CVSocialResponseEntity::kCancelled;
    response.message = "user cancel the operation";
    closeWithResponse(response);
}

ui::Rect CVSShareScreenHost::boundsForiPad() const { return CVSocialConfigInternal::shareInstance().boundsForiPad; }

bool CVSShareScreenHost::shouldAutorotateToInterfaceOrientation(int orientation) const
{
    return CVSocialConfigInternal::shareInstance().shouldAutorotateToInterfaceOrientation(orientation);
}

void CVSShareScreenHost::runNavigationBarConfig(ui::ViewController& screen, ui::Button* backButton)
{
    const auto& config = CVSocialConfigInternal::shareInstance().navigationbarConfig;
    auto* navigation = screen.navigationController();
    // The hook is told either the back button or the screen, never both: the screen is passed just
    // when there is no button to style. Without a navigation controller there is no bar, and the
    // hook is not run.
    if (config && navigation)
        config(navigation->navigationBar().get(), nullptr, backButton, nullptr, backButton ? nullptr : &screen);
}

void CVSShareScreenHost::runGridViewConfig(ui::View& background)
{
    // The grid's lines are views, not strokes in a drawing context: there is
    // no context to hand the hook.
    if (const auto& config = CVSocialConfigInternal::shareInstance().gridViewConfig)
        config(nullptr, &background);
}

void CVSShareScreenHost::runTableViewCellConfig(ui::TableViewCell& cell)
{
    if (const auto& config = CVSocialConfigInternal::shareInstance().tableViewCellConfig)
        config(cell);
}

void CVSShareScreenHost::addCloseButton(ui::ViewController&) { }

std::shared_ptr<ui::ViewController> CVSShareScreenHost::makeScreen(int kind)
{
    // Each screen gets shared ownership of the host, so the host must itself be owned by a
    // shared_ptr when this is called; shared_from_this throws otherwise. A kind not listed gives
    // null, which callers check before pushing.
    switch (kind) {
    case kShareEditScreen: return std::make_shared<CVShareEditViewController>(shared_from_this());
    case kOauthScreen: return std::make_shared<CVSOauthViewController>(shared_from_this());
    case kFriendScreen: return std::make_shared<CVSocialFriendViewController>(shared_from_this());
    default: return nullptr;
    }
}

void CVSShareScreenHost::runClickHandler(const std::string& platformName, ui::ViewController&)
{
    auto navigation = m_navigationController.lock();
    auto row = platform(platformName);
    // A platform without a callback path has no web login to run here, so the tap ends in a log
    // line, before the current platform or next screen is changed.
    if (!navigation || !row || row->oauthCallBackPath.empty()) {
        CVUtils::outLog("no share road for %@ here", platformName);
        return;
    }
    setCurrentSnsPlatformName(platformName);
    // With a valid token the edit screen is pushed directly. With none, or an expired one, the
    // login goes first, and the edit screen noted as next tells it where to go on.
    const bool authorised = CVSocialAccountManager::isOauthAndTokenNotExpired(platformName);
    setNextViewController(kShareEditScreen);
    if (auto screen = makeScreen(authorised ? kShareEditScreen : kOauthScreen))
        navigation->pushViewController(screen, true);
}

void CVSShareScreenHost::runLoginHandler(
    const std::string& platformName, ui::ViewController& presenting, CVSocialCompletion completion)
{
    // The platform must be set before makeScreen, as the login screen takes it from the host.
    // kNoScreen marks a login for its own sake, with no edit screen to follow.
    setCurrentSnsPlatformName(platformName);
    setNextViewController(kNoScreen);
    auto navigation = presenting.navigationController();
    if (auto screen = makeScreen(kOauthScreen); screen && navigation)
        navigation->pushViewController(screen, true);
    else if (completion) {
        CVSocialResponseEntity failure;
        failure.responseCode = CVSocialResponseEntity::kHandOverFailure;
        completion(failure);
    }
}

void CVSShareScreenHost::postSnsWithDictionary(
    const std::string& platformName, CVSShareContent content, ui::ViewController&, CVSocialCompletion completion)
{
    postShare(platformName, std::move(content), std::move(completion));
}

void CVSShareScreenHost::postShare(
    const std::string& platformName, CVSShareContent content, CVSocialCompletion completion)
{
    // Both posting calls end here with a list of exactly one platform. The parts of the content
    // are moved on to the manager, so content must not be read after this call.
    defaultManager()->postSNSWithTypes({ platformName }, std::move(content.content), std::move(content.image),
        std::nullopt, std::move(content.urlResource), std::move(completion), std::move(content.sourceOpType));
}

void CVSShareScreenHost::requestSocialData(CVSocialCompletion completion)
{
    // Picks its record by the same rule as postShare, so a bar request and a post made while the
    // current record is unchanged concern the same one.
    defaultManager()->requestBarInfo(std::move(completion));
}

void CVSShareScreenHost::requestSocialAccount(CVSocialCompletion completion)
{
    CVSUserManager::shareInstance().requestSnsAccount(std::move(completion));
}

void CVSShareScreenHost::requestAddFollow(
    const std::string& platformName, const std::vector<std::string>& usids, CVSocialCompletion completion)
{
    CVSUserManager::shareInstance().requestAddFollow(platformName, usids, std::move(completion));
}

void CVSShareScreenHost::requestSnsFriends(const std::string& platformName, CVSocialCompletion completion)
{
    CVSUserManager::shareInstance().requestGetFriends(platformName, std::move(completion));
}

void CVSShareScreenHost::showToast(const std::string& text) { CVSocialToast::makeText(text)->show(); }
