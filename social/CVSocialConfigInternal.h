#pragma once
// The sharing settings: the platforms offered and their order, which are
// offered although their client application is missing, the screens' theme
// and styling hooks, colours, orientations, the iPad panel size and the
// sharing switches. Written through CVSocialConfig. Main thread only.

#include "platform/uikit/Geometry.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cg {
class Context;
}
namespace ui {
class Button;
class NavigationBar;
class TableViewCell;
class View;
class ViewController;
}  // namespace ui

// A configured entry: one platform name, or a group of names.
using CVSocialPlatformNameEntry = std::variant<std::string, std::vector<std::string>>;
using CVSocialPlatformNames = std::vector<CVSocialPlatformNameEntry>;

class CVSocialConfigInternal {
public:
    // (bar, close button, back button, post button, the screen whose title
    // the bar shows); any of them may be null.
    using NavigationBarConfig = std::function<void(
        ui::NavigationBar*, ui::Button* close, ui::Button* back, ui::Button* post, ui::ViewController* screen)>;
    // (drawing context, view) of the icon grid.
    using GridViewConfig = std::function<void(cg::Context*, ui::View*)>;
    using TableViewCellConfig = std::function<void(ui::TableViewCell&)>;

    static CVSocialConfigInternal& shareInstance();
    // Tests: the defaults again.
    static void resetSharedInstance();

    CVSocialConfigInternal();

    CVSocialPlatformNames snsPlatformNames;
    // None: every platform is offered; otherwise only these of the
    // platforms whose client is missing.
    std::optional<std::vector<std::string>> showSnsPlatforms;
    ui::Color defaultColor;
    int socialTheme() const { return m_socialTheme; }
    // Installs the theme's styling hooks.
    void setSocialTheme(int theme);
    NavigationBarConfig navigationbarConfig;
    GridViewConfig gridViewConfig;
    TableViewCellConfig tableViewCellConfig;
    // Bit n set: orientation n is supported.
    unsigned socialInterfaceOrientations { 0 };
    ui::Rect boundsForiPad { 0, 0, 533, 590 };
    bool shouldShareSynchronous { false };
    // Platform -> user ids to follow.
    std::map<std::string, std::vector<std::string>> followSnsUids;
    bool shouldCommentWithShare { true };
    bool shouldCommentWithLocation { true };
    bool supportBlipperSSO { false };
    bool supportTencentSSO { false };
    bool supportQzoneSSO { false };
    bool shareQzoneWithQQSDK { true };
    // 0 on a login click, 1 on a share click.
    int qqType { 0 };
    bool shouldShowAllPlatforms { false };

    static bool showTheNotInstalledPlatform(std::string_view platformName);
    bool shouldAutorotateToInterfaceOrientation(int orientation) const;

private:
    int m_socialTheme { 1 };
};
