/*
 * Takes the host's settings and writes them to where the other code reads them: the shared
 * CVSocialConfigInternal record, the toast settings and the platform table. The object itself
 * stores nothing. Many setters store the value first and then report an operation number to the
 * analytics; those for themes, bar, cells and toasts report nothing.
 */
#include "social/CVSocialConfig.h"

#include "social/CVSocialOpAnalytics.h"
#include "social/CVSocialSnsPlatform.h"
#include "social/CVSocialSnsPlatformInternal.h"
#include "social/CVSocialSnsPlatformManager.h"
#include "social/CVUtils.h"
#include "social/platforms/CVSocialToastSettings.h"

namespace {

CVSocialConfigInternal& settings() { return CVSocialConfigInternal::shareInstance(); }

}  // namespace

CVSocialConfig& CVSocialConfig::shareInstance()
{
    static CVSocialConfig instance;
    return instance;
}

CVSocialConfig::CVSocialConfig()
{
    // Runs once, at the first shareInstance call, and overwrites a gravity put into the toast
    // settings before that.
    CVSocialToastSettings::getSharedSettings().gravity = CVSocialToastSettings::kGravityTop;
}

void CVSocialConfig::setSnsPlatformNames(CVSocialPlatformNames names)
{
    settings().snsPlatformNames = std::move(names);
    CVSocialOpAnalytics::postSocialAnalytics("29");
}

void CVSocialConfig::setSupportedInterfaceOrientations(unsigned mask)
{
    settings().socialInterfaceOrientations = mask;
    CVSocialOpAnalytics::postSocialAnalytics("30");
}

void CVSocialConfig::setFollowBlipperUids(std::map<std::string, std::vector<std::string>> uids)
{
    settings().followSnsUids = std::move(uids);
    CVSocialOpAnalytics::postSocialAnalytics("31");
}

void CVSocialConfig::addSocialSnsPlatform(const std::vector<std::shared_ptr<CVSocialSnsPlatform>>& platforms)
{
    CVSocialSnsPlatformManager& table = CVSocialSnsPlatformManager::sharedInstance();
    // Numbers go on from the highest in use (at least 34), so two calls
    // never give two platforms one number.
    int nextType = std::max(34, table.highestShareToType() + 1);
    for (const auto& platform : platforms) {
        if (!platform) {
            CVUtils::outLog("you must set a CVSocialSnsPlatform in snsPlatformArray!");
            continue;
        }
        // A name already in the table keeps its present platform; the new object is dropped
        // without a number or a log line.
        if (table.allSnsPlatformDictionary().contains(platform->platformName))
            continue;
        // 0 means no number chosen yet; a number set by the host is kept and pushes the counter
        // past it. With 22 as the highest in use, nextType starts at 34: a platform with 0 gets
        // 34, one that brings 40 moves the counter to 41, and the next with 0 gets 41.
        if (platform->shareToType == 0)
            platform->shareToType = nextType++;
        else
            nextType = std::max(nextType, platform->shareToType + 1);
        table.addSnsPlatform(platform);
    }
    // Counted once per call, however many platforms were added, even none.
    CVSocialOpAnalytics::postSocialAnalytics("32");
}

void CVSocialConfig::setDefaultColor(const ui::Color& color)
{
    settings().defaultColor = color;
    CVSocialOpAnalytics::postSocialAnalytics("33");
}

void CVSocialConfig::setBoundsSizeForiPad(const ui::Size& size)
{
    // Only the size comes from the caller; the origin is fixed at 0, 0.
    settings().boundsForiPad = ui::Rect { 0, 0, size.width, size.height };
    CVSocialOpAnalytics::postSocialAnalytics("34");
}

void CVSocialConfig::setShouldShareSynchronous(bool synchronous)
{
    settings().shouldShareSynchronous = synchronous;
    CVSocialOpAnalytics::postSocialAnalytics("35");
}

void CVSocialConfig::setShouldCommentWithShare(bool withShare)
{
    settings().shouldCommentWithShare = withShare;
    CVSocialOpAnalytics::postSocialAnalytics("36");
}

void CVSocialConfig::setShouldCommentWithLocation(bool withLocation)
{
    settings().shouldCommentWithLocation = withLocation;
    CVSocialOpAnalytics::postSocialAnalytics("37");
}

void CVSocialConfig::setSupportTencentSSO(bool support)
{
    settings().supportTencentSSO = support;
    CVSocialOpAnalytics::postSocialAnalytics("42");
}

void CVSocialConfig::setTheme(int theme) { settings().setSocialTheme(theme); }

void CVSocialConfig::setShareGridViewTheme(CVSocialConfigInternal::GridViewConfig config)
{
    settings().gridViewConfig = std::move(config);
}

void CVSocialConfig::setNavigationBarConfig(CVSocialConfigInternal::NavigationBarConfig config)
{
    settings().navigationbarConfig = std::move(config);
}

void CVSocialConfig::setTableViewCellConfig(CVSocialConfigInternal::TableViewCellConfig config)
{
    settings().tableViewCellConfig = std::move(config);
}

void CVSocialConfig::showNotInstallPlatforms(std::vector<std::string> names)
{
    // Names without a platform in the table are passed over here but still stored below. The loop
    // only clears isHidden, so a later call with a shorter list does not hide platforms shown by
    // an earlier one.
    for (const auto& name : names) {
        if (auto platform = CVSocialSnsPlatformManager::sharedInstance().getSnsPlatformWithName(name))
            platform->platformInternal()->isHidden = false;
    }
    // Must follow the loop, since the move leaves names without its content.
    settings().showSnsPlatforms = std::move(names);
}

void CVSocialConfig::setFinishToastIsHidden(bool hidden, int gravity)
{
    // Both values are written on each call, so a caller that only wants to change the visibility
    // still has to pass the gravity it wants to keep.
    CVSocialToastSettings& shared = CVSocialToastSettings::getSharedSettings();
    shared.isHidden = hidden;
    shared.gravity = gravity;
}
