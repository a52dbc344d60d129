/*
 * Builds the table of share platforms and answers lookups by name, type number and position. Two
 * maps share the descriptors: one holds the whole table, the other just the server platforms and
 * serves as a filter. The single instance is made on first use, in two steps: the constructor
 * fills in the server rows, then the handlers are asked for theirs, once the instance can already
 * be found. Each click action attached here writes its mode flags first and then passes the call
 * to the platform's internal object. The waiting toast is kept here as well.
 */
#include "social/CVSocialSnsPlatformManager.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "social/CVSocialConfig.h"
#include "social/CVSocialSnsHandler.h"
#include "social/CVSocialSnsPlatformInternal.h"
#include "social/CVUtils.h"
#include "social/platforms/CVSocialToast.h"

#include <algorithm>
#include <array>

namespace {

constexpr const char* kImageFolder = "CVSocialSDKResourcesNew.bundle/SnsPlatform/";

// One row becomes one descriptor in addServerPlatforms. The type is the number that
// getSnsPlatformWithType searches for, so it must stay unique within the table.
struct ServerRow {
    int type;
    const char* name;
    const char* displayName;
    const char* loginName;
    const char* image;
    // False for qzone alone: a share click there goes on without an account, while the other rows
    // ask for a login first.
    bool needLogin;
    const char* callbackPath;
};

// The platforms the service posts to itself.
constexpr std::array<ServerRow, 5> kServerRows { {
    { 10, "qzone", "QQ空间", "QQ账号", "qzone", false, "/qzone/main" },
    { 11, "blipper", "Blipper", "Blipper", "blipper", true, "/blipper2/main" },
    { 12, "tencent", "腾讯微博", "腾讯微博", "tencent", true, "/tenc2/main" },
    { 13, "renren", "人人网", "人人网", "renren", true, "/renr2/main" },
    { 14, "douban", "豆瓣", "豆瓣", "douban", true, "/douban/main" },
} };

// The static holds a pointer rather than the manager itself, so that resetSharedInstance can empty
// it and the next use can build a new table.
std::unique_ptr<CVSocialSnsPlatformManager>& sharedSlot()
{
    static std::unique_ptr<CVSocialSnsPlatformManager> instance;
    return instance;
}

}  // namespace

// The slot is filled before addHandlerPlatforms runs. A handler that calls back into
// sharedInstance() therefore gets this same object, with the server rows already in it, instead of
// starting a second build.
CVSocialSnsPlatformManager& CVSocialSnsPlatformManager::sharedInstance()
{
    ns::requireMainThread();
    auto& instance = sharedSlot();
    if (!instance) {
        instance = std::make_unique<CVSocialSnsPlatformManager>();
        // Handlers look the table up while they add their platforms.
        instance->addHandlerPlatforms();
    }
    return *instance;
}

// References obtained from sharedInstance() dangle after this. Descriptors that callers hold by
// shared_ptr live on, but the next table has new server descriptors.
void CVSocialSnsPlatformManager::resetSharedInstance() { sharedSlot().reset(); }

// Runs while the shared slot is still empty, so nothing called from here may go through
// sharedInstance(): it would start building another manager, without end.
CVSocialSnsPlatformManager::CVSocialSnsPlatformManager()
{
    CVSocialConfig::shareInstance();
    addServerPlatforms();
}

CVSocialSnsPlatformManager::~CVSocialSnsPlatformManager() = default;

void CVSocialSnsPlatformManager::addServerPlatforms()
{
    for (const ServerRow& row : kServerRows) {
        auto platform = std::make_shared<CVSocialSnsPlatform>(row.name);
        platform->shareToType = row.type;
        platform->displayName = CVUtils::localizedString(row.name, row.displayName);
        platform->loginName = CVUtils::localizedString(row.name, row.loginName);
        // Built by appending: g++ 12 misreads the bounds of a chain of +.
        std::string base(kImageFolder);
        // For the row "qzone" the base ends in "SnsPlatform/CVS_qzone", which gives
        // "CVS_qzone_icon", "CVS_qzone_on" and "CVS_qzone_off".
        base.append("CVS_").append(row.image);
        platform->bigImageName = base + "_icon";
        platform->smallImageName = base + "_on";
        platform->smallImageOffName = base + "_off";
        platform->oauthBaseURLString = "share/auth";
        platform->oauthCallBackPath = row.callbackPath;
        platform->needLogin = row.needLogin;
        platform->haveWebViewAuth = true;
        attachCommonActions(*platform);
        // Both maps point to the same descriptor, so a change made through one is seen through the
        // other. The second entry is what makes socialSnsArray keep the name.
        m_allSnsPlatformDictionary[row.name] = platform;
        m_socialSnsPlatformDictionary[row.name] = platform;
    }
}

void CVSocialSnsPlatformManager::addHandlerPlatforms()
{
    if (m_socialSnsPlatformDictionary.contains("facebook"))
        return;
    const std::pair<const char*, const char*> handlerPlatforms[] = { { "facebook", "facebook" },
        { "twitter", "twitter" }, { "email", "email" }, { "sms", "sms" } };
    // A platform whose handler is absent, or whose handler returns no descriptor, is skipped, and
    // later lookups of its name give null. The others go into the full table only, so
    // socialSnsArray leaves them out even when they are configured.
    for (const auto& [name, handlerKey] : handlerPlatforms) {
        auto handler = CVSocialSnsHandler::getSocialSnsHandler(handlerKey);
        auto platform = handler ? handler->socialSnsPlatform(name) : nullptr;
        if (!platform)
            continue;
        m_allSnsPlatformDictionary[name] = platform;
        // The other descriptors keep the actions their handler gave them. For this one the login
        // action is replaced and the share action is left alone.
        if (platform->platformName == "facebook")
            attachLoginAction(*platform);
    }
}

void CVSocialSnsPlatformManager::attachLoginAction(CVSocialSnsPlatform& platform)
{
    // The action is stored in the descriptor it points to. A shared_ptr captured here would be a
    // cycle that keeps the descriptor alive for ever; the raw pointer is valid as long as the
    // descriptor exists.
    CVSocialSnsPlatform* owner = &platform;
    platform.loginClickHandler = [owner](std::shared_ptr<ui::ViewController> presenter,
                                     std::shared_ptr<CVSocialControllerService> service, bool present,
                                     CVSocialCompletion completion) {
        // qqType sits in the shared configuration and outlasts the click, so both actions write it
        // every time: 0 for a login, 1 for a share. The same goes for shareStatus, which must be
        // set before the internal object takes over.
        CVSocialConfigInternal::shareInstance().qqType = 0;
        auto internal = owner->platformInternal();
        internal->shareStatus = "0";
        internal->snsLoginHandlerWithController(
            std::move(presenter), std::move(service), present, std::move(completion), std::nullopt);
    };
}

void CVSocialSnsPlatformManager::attachCommonActions(CVSocialSnsPlatform& platform)
{
    attachLoginAction(platform);
    CVSocialSnsPlatform* owner = &platform;
    platform.snsClickHandler = [owner](std::shared_ptr<ui::ViewController> presenter,
                                   std::shared_ptr<CVSocialControllerService> service, bool present) {
        CVSocialConfigInternal::shareInstance().qqType = 1;
        auto internal = owner->platformInternal();
        internal->shareStatus = "1";
        internal->snsClickHandlerWithController(std::move(presenter), std::move(service), present, std::nullopt);
    };
}

// ---- Lookups

std::shared_ptr<CVSocialSnsPlatform> CVSocialSnsPlatformManager::getSocialPlatformWithName(std::string_view name)
{
    return sharedInstance().getSnsPlatformWithName(name);
}

std::string CVSocialSnsPlatformManager::getSnsPlatformString(int shareToType)
{
    if (auto platform = sharedInstance().getSnsPlatformWithType(shareToType))
        return platform->platformName;
    ns::log("CVSocial----socialSnsType error!");
    return {};
}

// 0 doubles as "unknown", so a platform that is to be found by its type needs another number.
// "douban" gives 14; a name not in the table gives 0 and a log line.
int CVSocialSnsPlatformManager::getSnsPlatformType(std::string_view platformName)
{
    int type = getSnsPlatformTypeInternal(platformName);
    if (type == 0)
        ns::log("CVSocial----socialSnsString error!");
    return type;
}

int CVSocialSnsPlatformManager::getSnsPlatformTypeInternal(std::string_view platformName)
{
    const auto& all = sharedInstance().m_allSnsPlatformDictionary;
    auto found = all.find(platformName);
    return found == all.end() ? 0 : found->second->shareToType;
}

std::string CVSocialSnsPlatformManager::getSnsPlatformStringFromIndex(std::size_t index)
{
    auto names = sharedInstance().socialSnsArray();
    if (index < names.size())
        return names[index];
    ns::log("CVSocial----sns index error!");
    return {};
}

// Scans in name order, as the map is sorted by name. If two descriptors had the same type, the
// alphabetically first name would win.
std::shared_ptr<CVSocialSnsPlatform> CVSocialSnsPlatformManager::getSnsPlatformWithType(int shareToType) const
{
    for (const auto& [name, platform] : m_allSnsPlatformDictionary) {
        if (platform->shareToType == shareToType)
            return platform;
    }
    return nullptr;
}

std::shared_ptr<CVSocialSnsPlatform> CVSocialSnsPlatformManager::getSnsPlatformWithIndex(std::size_t index) const
{
    // The filter map supplies just the name; the descriptor comes from the full table. A
    // descriptor that addSnsPlatform put in place of a server platform is thus the one returned.
    auto names = socialSnsArray();
    return index < names.size() ? getSnsPlatformWithName(names[index]) : nullptr;
}

std::shared_ptr<CVSocialSnsPlatform> CVSocialSnsPlatformManager::getSnsPlatformWithName(
    std::string_view platformName) const
{
    auto found = m_allSnsPlatformDictionary.find(platformName);
    if (found != m_allSnsPlatformDictionary.end())
        return found->second;
    if (platformName != "loginAccount")
        ns::log(ns::format("CVSocial----%@, Error: displayName error!", std::string(platformName)));
    return nullptr;
}

void CVSocialSnsPlatformManager::addSnsPlatform(std::shared_ptr<CVSocialSnsPlatform> platform)
{
    // std::move is only a cast until the assignment runs, and by then the key has been read from
    // the pointer. A descriptor already stored under that name is replaced in this map, not in the
    // server map.
    if (platform)
        m_allSnsPlatformDictionary[platform->platformName] = std::move(platform);
}

// Gives 14 when the server rows are the highest, and never less than 0.
int CVSocialSnsPlatformManager::highestShareToType() const
{
    int highest = 0;
    for (const auto& [name, platform] : m_allSnsPlatformDictionary)
        highest = std::max(highest, platform->shareToType);
    return highest;
}

// Refers to the configuration's own list, not to a copy, so later changes to the configured names
// show through it.
const CVSocialPlatformNames& CVSocialSnsPlatformManager::allSnsArray() const
{
    return CVSocialConfigInternal::shareInstance().snsPlatformNames;
}

std::vector<std::string> CVSocialSnsPlatformManager::allSnsValuesArray() const
{
    std::vector<std::string> names;
    for (const auto& entry : allSnsArray()) {
        // An entry is either one name or a group of names; a group is replaced by its members, in
        // order. Repeated names are kept.
        if (const auto* name = std::get_if<std::string>(&entry))
            names.push_back(*name);
        else
            for (const auto& inner : std::get<std::vector<std::string>>(entry))
                names.push_back(inner);
    }
    return names;
}

std::vector<std::string> CVSocialSnsPlatformManager::socialSnsArray() const
{
    std::vector<std::string> names;
    // The loop owns the temporary list, so names can be moved out of it, after the check that
    // still needs them. With "twitter", "blipper" and the group "qzone", "sms" configured, the
    // result is "blipper", "qzone", and index 1 means "qzone".
    for (auto& name : allSnsValuesArray()) {
        if (m_socialSnsPlatformDictionary.contains(name))
            names.push_back(std::move(name));
    }
    return names;
}

void CVSocialSnsPlatformManager::addMaskView()
{
    // Kept in a member so that removeMaskView can take the toast down as soon as the wait is over.
    m_maskToast = CVSocialToast::makeText(CVUtils::localizedString("label_request_account", "请稍等......"));
    m_maskToast->setDuration(30000);
    m_maskToast->show();
}

void CVSocialSnsPlatformManager::removeMaskView()
{
    // Without a toast this does nothing, so callers need not know whether one was put up.
    if (m_maskToast)
        m_maskToast->removeToast();
    m_maskToast.reset();
}
