#pragma once
// The caller's face of the sharing settings: each operation writes one
// setting of CVSocialConfigInternal and counts the change.

#include "social/CVSocialConfigInternal.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CVSocialSnsPlatform;

class CVSocialConfig {
public:
    // Its first use puts the shared toasts at the top.
    static CVSocialConfig& shareInstance();

    static void setSnsPlatformNames(CVSocialPlatformNames names);
    static void setSupportedInterfaceOrientations(unsigned mask);
    static void setFollowBlipperUids(std::map<std::string, std::vector<std::string>> uids);
    // Descriptors already in the table (by name) are skipped; an untyped
    // one gets the next type above the highest in use. The names are not
    // added to the configured list: the caller places them.
    static void addSocialSnsPlatform(const std::vector<std::shared_ptr<CVSocialSnsPlatform>>& platforms);
    static void setDefaultColor(const ui::Color& color);
    static void setBoundsSizeForiPad(const ui::Size& size);
    static void setShouldShareSynchronous(bool synchronous);
    static void setShouldCommentWithShare(bool withShare);
    static void setShouldCommentWithLocation(bool withLocation);
    static void setSupportTencentSSO(bool support);
    static void setTheme(int theme);
    static void setShareGridViewTheme(CVSocialConfigInternal::GridViewConfig config);
    static void setNavigationBarConfig(CVSocialConfigInternal::NavigationBarConfig config);
    static void setTableViewCellConfig(CVSocialConfigInternal::TableViewCellConfig config);
    // These platforms are offered although their client is missing.
    static void showNotInstallPlatforms(std::vector<std::string> names);
    static void setFinishToastIsHidden(bool hidden, int gravity);

private:
    CVSocialConfig();
};
