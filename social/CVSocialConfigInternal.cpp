/*
 * Builds the sharing settings once, on first use, and hands the same object to every caller. The
 * constructor fills in the defaults and ends in setSocialTheme, which installs three styling
 * hooks. The screens' code calls these hooks later with its own widgets, so a theme is a set of
 * stored functions rather than a table of values. The two queries at the end read the settings and
 * change nothing.
 */
#include "social/CVSocialConfigInternal.h"

#include "platform/graphics/Font.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/View.h"
#include "social/CVUtils.h"

#include <algorithm>
#include <memory>

namespace {

constexpr const char* kThemeFolder = "CVSocialSDKResourcesNew.bundle/OtherTheme/";

// A function-local static exists from its first use, so other static initialisers can reach it in
// any order. resetSharedInstance empties the slot, and references handed out before that then
// dangle.
std::unique_ptr<CVSocialConfigInternal>& sharedSlot()
{
    static std::unique_ptr<CVSocialConfigInternal> instance;
    return instance;
}

void styleBarButton(ui::Button* button, const char* imageName, const char* title)
{
    // A hook may get null for a button the screen lacks: addCloseButton passes null for back and
    // post.
    if (!button)
        return;
    button->setBackgroundImage(ui::Image::named(std::string(kThemeFolder) + imageName));
    button->setTitle(title);
    button->titleLabel()->setFont(cg::Font::boldSystemFont(13));
}

void styleTitle(ui::NavigationBar* bar, const ui::Color& colour)
{
    if (!bar)
        return;
    bar->titleLabel()->setFont(cg::Font::systemFont(18));
    bar->titleLabel()->setTextColor(colour);
    bar->titleLabel()->setBackgroundColor(ui::Color());
}

}  // namespace

CVSocialConfigInternal& CVSocialConfigInternal::shareInstance()
{
    auto& instance = sharedSlot();
    if (!instance)
        instance = std::make_unique<CVSocialConfigInternal>();
    return *instance;
}

void CVSocialConfigInternal::resetSharedInstance() { sharedSlot().reset(); }

CVSocialConfigInternal::CVSocialConfigInternal()
    : snsPlatformNames { "blipper", "tencent", "qzone", "renren", "douban", "email", "sms", "facebook", "twitter" }
    , defaultColor(1, 1, 1)
    , socialInterfaceOrientations(ui::Device::current().userInterfaceIdiom() == ui::Device::Idiom::Pad ? 30u : 2u)
{
    // The member's initial value gives only the theme number; without this call all three hooks
    // would start empty.
    setSocialTheme(1);
}

// Replaces all three hooks at once, so hooks of the caller's own must be set after the theme. Any
// value but 0 installs the second set, yet is stored as given: 5 reads back as 5.
void CVSocialConfigInternal::setSocialTheme(int theme)
{
    m_socialTheme = theme;
    if (theme == 0) {
        navigationbarConfig = [](ui::NavigationBar* bar, ui::Button* close, ui::Button* back, ui::Button* post,
                                  ui::ViewController*) {
            styleBarButton(close, "CVS_nav_button_normal", "关 闭");
            styleBarButton(post, "CVS_nav_button_normal", "发 布");
            styleBarButton(back, "CVS_nav_back_button_normal", "返 回");
            if (bar)
                bar->setBarTintColor(ui::Color(0.1, 0.1, 0.1));
            styleTitle(bar, ui::Color(1, 1, 1));
        };
        gridViewConfig = [](cg::Context*, ui::View* view) {
            if (view)
                view->setBackgroundColor(ui::Color(1.0 / 3, 1.0 / 3, 1.0 / 3));
        };
        // An empty hook means no styling, so callers must test a hook before they call it.
        tableViewCellConfig = nullptr;
        return;
    }
    navigationbarConfig = [](ui::NavigationBar* bar, ui::Button*, ui::Button*, ui::Button*, ui::ViewController*) {
        styleTitle(bar, ui::Color::fromRGB255(70, 79, 97));
    };
    gridViewConfig = nullptr;
    tableViewCellConfig = [](ui::TableViewCell& cell) {
        cell.textLabel()->setTextColor(ui::Color::fromRGB255(90, 90, 90));
    };
}

bool CVSocialConfigInternal::showTheNotInstalledPlatform(std::string_view platformName)
{
    const auto& shown = shareInstance().showSnsPlatforms;
    // No list lets every name through, while an empty list lets none through.
    if (!shown)
        return true;
    return std::find(shown->begin(), shown->end(), platformName) != shown->end();
}

bool CVSocialConfigInternal::shouldAutorotateToInterfaceOrientation(int orientation) const
{
    // Shifting a 32-bit value by a negative count or by 32 and more is undefined, so such
    // orientations are refused first. Within range, orientation 3 gives bit 8: 30 & 8 is nonzero
    // and allowed, 2 & 8 is 0 and refused.
    if (orientation < 0 || orientation > 31)
        return false;
    unsigned bit = 1u << orientation;
    CVUtils::outLog("mask is %d", static_cast<int>(bit));
    return (socialInterfaceOrientations & bit) != 0;
}
