#pragma once
// What the share screens (icon sheet, share-to list, edit screen, login
// page, friend picker) need from the sharing core around them: the platform
// rows, the configuration they read, the controller service that shows and
// closes them, its UI delegate, the platforms' click and login roads, the
// data service's requests and the toast. Every operation has a working
// default over the data layer, the platform table and the configuration, so
// a screen runs on its own; the controller service's host (CVSControllerServiceHost)
// overrides what it owns.
// Main thread only.

#include "platform/uikit/Geometry.h"
#include "social/CVSocialImage.h"
#include "social/CVSocialResponseEntity.h"
#include "social/CVSocialUrlResource.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CVSocialUIDelegate;

namespace ui {
class Button;
class NavigationController;
class TableViewCell;
class View;
class ViewController;
}  // namespace ui

// What a screen shows of one platform.
struct CVSSharePlatformRow {
    std::string platformName;
    std::string displayName;
    int shareToType { 0 };
    // The sheet's and list's icon.
    std::string bigImageName;
    // The path the login page returns to, "" without web login.
    std::string oauthCallBackPath;
    bool isHidden { false };
};

// One share as the edit screen sends it.
struct CVSShareContent {
    std::optional<std::string> content;
    CVSocialImage image;
    std::shared_ptr<CVSocialUrlResource> urlResource;
    std::optional<std::string> sourceOpType;
};

class CVSShareScreenHost : public std::enable_shared_from_this<CVSShareScreenHost> {
public:
    // Screen kinds, as the controller service names them.
    static constexpr int kNoScreen = -1;
    static constexpr int kShareListScreen = 2;
    static constexpr int kShareEditScreen = 3;
    static constexpr int kOauthScreen = 7;
    static constexpr int kFriendScreen = 9;
    static constexpr int kIconSheet = 10;

    virtual ~CVSShareScreenHost() = default;

    // The text of a key of the string table "CVSocialLocalizable", else the
    // fallback.
    static std::string text(std::string_view key, std::string_view fallback);

    // ---- Platform table ------------------------------------------------
    // None for a name without a descriptor.
    virtual std::optional<CVSSharePlatformRow> platform(std::string_view platformName) const;
    // "" for a type without a descriptor.
    virtual std::string platformNameOfType(int shareToType) const;
    // The configured names, flattened.
    virtual std::vector<std::string> configuredPlatformNames() const;
    virtual std::string currentSnsPlatformName() const { return m_currentSnsPlatformName; }
    virtual void setCurrentSnsPlatformName(std::string name) { m_currentSnsPlatformName = std::move(name); }

    // ---- Configuration -------------------------------------------------
    // 1 the light theme, anything else the dark one.
    virtual int socialTheme() const;
    // The platform's official account offered to follow, if configured.
    virtual std::optional<std::string> followSnsUid(std::string_view platformName) const;
    virtual bool shouldShareSynchronous() const;
    // The panel the screens sit in on a tablet.
    virtual ui::Rect boundsForiPad() const;
    // The configured orientations (the platform's numbers).
    virtual bool shouldAutorotateToInterfaceOrientation(int orientation) const;
    // The configured bar hook: with the screen whose title the bar shows,
    // or, given one, with the screen's back button alone.
    virtual void runNavigationBarConfig(ui::ViewController& screen, ui::Button* backButton);
    // The configured grid hook, with the icon sheet's background; the
    // configured cell hook, with a new cell of the share-to list.
    virtual void runGridViewConfig(ui::View& background);
    virtual void runTableViewCellConfig(ui::TableViewCell& cell);

    // ---- Controller service --------------------------------------------
    // The navigation controller the screens are shown in (not retained).
    virtual std::shared_ptr<ui::NavigationController> navigationController() const
    {
        return m_navigationController.lock();
    }
    void setNavigationController(std::weak_ptr<ui::NavigationController> controller)
    {
        m_navigationController = std::move(controller);
    }
    // Closes the screens: the navigation controller is dismissed when it was
    // presented, else popped to its root.
    virtual void close();
    // Closes and hands the response to the UI delegate.
    virtual void closeWithResponse(const CVSocialResponseEntity& response);
    // The same with 5052 "user cancel the operation".
    virtual void closeWithCancelResponse();
    virtual void addCloseButton(ui::ViewController& screen);
    virtual int nextViewController() const { return m_nextViewController; }
    virtual void setNextViewController(int kind) { m_nextViewController = kind; }
    // A screen of a kind for the current platform; none when that kind has
    // no screen here.
    virtual std::shared_ptr<ui::ViewController> makeScreen(int kind);

    // ---- UI delegate ---------------------------------------------------
    virtual void didFinishGetCVSocialData(const CVSocialResponseEntity&) { }
    // YES when the delegate closed the login page itself.
    virtual bool closeOauthWebViewController() { return false; }
    virtual bool isDirectShareInIconActionSheet() const { return false; }
    // The controller service's UI delegate, which a login road stands in
    // for while it runs; a screen that starts one hands it back after.
    virtual std::weak_ptr<CVSocialUIDelegate> socialUIDelegate() const { return {}; }
    virtual void setSocialUIDelegate(std::weak_ptr<CVSocialUIDelegate>) { }

    // ---- Platform roads ------------------------------------------------
    // The platform's click: a login when needed, then the edit screen.
    virtual void runClickHandler(const std::string& platformName, ui::ViewController& presenting);
    virtual void runLoginHandler(
        const std::string& platformName, ui::ViewController& presenting, CVSocialCompletion completion);
    // The share-to list's direct share (with its result toasts).
    virtual void postSnsWithDictionary(const std::string& platformName, CVSShareContent content,
        ui::ViewController& presenting, CVSocialCompletion completion);

    // ---- Data service --------------------------------------------------
    virtual void postShare(const std::string& platformName, CVSShareContent content, CVSocialCompletion completion);
    virtual void requestSocialData(CVSocialCompletion completion);
    virtual void requestSocialAccount(CVSocialCompletion completion);
    virtual void requestAddFollow(
        const std::string& platformName, const std::vector<std::string>& usids, CVSocialCompletion completion);
    virtual void requestSnsFriends(const std::string& platformName, CVSocialCompletion completion);

    // ---- Toast ---------------------------------------------------------
    virtual void showToast(const std::string& text);

private:
    std::string m_currentSnsPlatformName;
    std::weak_ptr<ui::NavigationController> m_navigationController;
    int m_nextViewController { kShareEditScreen };
};
