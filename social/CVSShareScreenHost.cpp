#include "social/CVSShareScreenHost.h"

#include "platform/foundation/Bundle.h"
#include "platform/uikit/NavigationController.h"
#include "social/CVSDataManager.h"
#include "social/CVSOauthViewController.h"
#include "social/CVSUserManager.h"
#include "social/CVShareEditViewController.h"
#include "social/CVSocialAccountManager.h"
#include "social/CVSocialData.h"
#include "social/CVSocialFriendViewController.h"
#include "social/CVUtils.h"

#include <array>

namespace {

// What the screens show of the built-in platforms until the platform table
// answers for them.
struct Row {
    std::string_view name;
    int type;
    std::string_view displayKey;
    std::string_view displayName;
    std::string_view image;
    std::string_view callbackPath;
};

constexpr std::array<Row, 12> kRows { {
    { "qzone", 10, "qzone", "QQ空间", "CVS_qzone_icon", "/qzone/main" },
    { "blipper", 11, "blipper", "Blipper", "CVS_blipper_icon", "/blipper2/main" },
    { "tencent", 12, "tencent", "腾讯微博", "CVS_tencent_icon", "/tenc2/main" },
    { "renren", 13, "renren", "人人网", "CVS_renren_icon", "/renr2/main" },
    { "douban", 14, "douban", "豆瓣", "CVS_douban_icon", "/douban/main" },
    { "mgsession", 15, "mingle_session", "觅聊好友", "CVS_mingle_session_icon", "" },
    { "mgtimeline", 16, "mingle_timeline", "觅聊朋友圈", "CVS_mingle_timeline_icon", "" },
    { "mgfavorite", 17, "mingle_favorite", "觅聊收藏", "CVS_mingle_favorite_icon", "" },
    { "email", 18, "email", "邮件", "CVS_email_icon", "" },
    { "sms", 19, "sms", "短信", "CVS_sms_icon", "" },
    { "facebook", 21, "facebook", "Facebook", "CVS_facebook_icon", "" },
    { "twitter", 22, "twitter", "Twitter", "CVS_twitter_icon", "" },
} };

// The record being shared: the screens read its bar too.
CVSDataManager* defaultManager()
{
    CVSDataManager* manager = CVSDataManager::currentDataManager();
    return manager ? manager : CVSDataManager::getDataManager(CVSocialData::defaultData().identifier());
}

}  // namespace

std::string CVSShareScreenHost::text(std::string_view key, std::string_view fallback)
{
    return ns::Bundle::main().localizedString(key, fallback, "CVSocialLocalizable");
}

std::optional<CVSSharePlatformRow> CVSShareScreenHost::platform(std::string_view platformName) const
{
    for (const Row& row : kRows) {
        if (row.name != platformName)
            continue;
        return CVSSharePlatformRow { std::string(row.name), text(row.displayKey, row.displayName), row.type,
            "CVSocialSDKResourcesNew.bundle/SnsPlatform/" + std::string(row.image), std::string(row.callbackPath),
            false };
    }
    return std::nullopt;
}

std::string CVSShareScreenHost::platformNameOfType(int shareToType) const
{
    for (const Row& row : kRows) {
        if (row.type == shareToType)
            return std::string(row.name);
    }
    return {};
}

std::optional<std::string> CVSShareScreenHost::followSnsUid(std::string_view) const { return std::nullopt; }

void CVSShareScreenHost::close()
{
    auto navigation = m_navigationController.lock();
    if (!navigation)
        return;
    if (navigation->presentingViewController())
        navigation->dismissViewController(true);
    else
        navigation->popToRootViewController(true);
}

void CVSShareScreenHost::closeWithResponse(const CVSocialResponseEntity& response)
{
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

void CVSShareScreenHost::addCloseButton(ui::ViewController&) {}

std::shared_ptr<ui::ViewController> CVSShareScreenHost::makeScreen(int kind)
{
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
    if (!navigation || !row || row->oauthCallBackPath.empty()) {
        CVUtils::outLog("no share road for %@ here", platformName);
        return;
    }
    setCurrentSnsPlatformName(platformName);
    const bool authorised = CVSocialAccountManager::isOauthAndTokenNotExpired(platformName);
    setNextViewController(kShareEditScreen);
    if (auto screen = makeScreen(authorised ? kShareEditScreen : kOauthScreen))
        navigation->pushViewController(screen, true);
}

void CVSShareScreenHost::runLoginHandler(
    const std::string& platformName, ui::ViewController& presenting, CVSocialCompletion completion)
{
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

void CVSShareScreenHost::postShare(const std::string& platformName, CVSShareContent content, CVSocialCompletion completion)
{
    defaultManager()->postSNSWithTypes({ platformName }, std::move(content.content), std::move(content.image),
        std::nullopt, std::move(content.urlResource), std::move(completion), std::move(content.sourceOpType));
}

void CVSShareScreenHost::requestSocialData(CVSocialCompletion completion)
{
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

void CVSShareScreenHost::showToast(const std::string& text) { CVUtils::outLog("toast: %@", text); }
