#pragma once
// Makes the sharing screens by view-controller type. The screens register
// their makers (usually at start-up); a type without a maker, or a maker
// that fails, gives no screen. The icon sheet, a view, registers its own
// maker. Main thread only.

#include "social/CVSocialConfigInternal.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class View;
class ViewController;
}  // namespace ui
class CVSocialControllerService;

// What the share list screen takes from the service: the names to offer.
class CVSocialShareListScreen {
public:
    virtual ~CVSocialShareListScreen() = default;
    virtual void setAllSnsArray(CVSocialPlatformNames names) = 0;
};

// The icon sheet as the service and the facade drive it.
class CVSocialIconSheet {
public:
    virtual ~CVSocialIconSheet() = default;
    virtual void setSnsNames(std::vector<std::string> names) = 0;
    // Shows the sheet over the view (none: it has nowhere to show).
    virtual void showInView(std::shared_ptr<ui::View> view) = 0;
};

class CVSViewControllerFactory {
public:
    // The screen for the service; it keeps the service.
    using ScreenMaker = std::function<std::shared_ptr<ui::ViewController>(std::shared_ptr<CVSocialControllerService>)>;
    struct IconSheetParameters {
        std::vector<std::string> names;
        // A tap on a platform.
        std::function<void(const std::string& platformName)> buttonBlock;
        // The sheet went away.
        std::function<void()> dismissBlock;
        std::shared_ptr<ui::ViewController> presenter;
        std::shared_ptr<CVSocialControllerService> service;
        int tag { 0 };
    };
    using IconSheetMaker = std::function<std::shared_ptr<CVSocialIconSheet>(IconSheetParameters)>;

    static CVSViewControllerFactory& sharedInstance();

    // A second maker for a type replaces the first; null removes it.
    void registerScreen(int viewControllerType, ScreenMaker maker);
    void registerIconSheet(IconSheetMaker maker);
    bool hasScreen(int viewControllerType) const;

    // Null for a type without a screen (the account screen, 4, has none)
    // or when the maker fails (logged).
    std::shared_ptr<ui::ViewController> createViewController(
        int viewControllerType, std::shared_ptr<CVSocialControllerService> service) const;
    std::shared_ptr<CVSocialIconSheet> createIconSheet(IconSheetParameters parameters) const;

private:
    std::map<int, ScreenMaker> m_screenMakers;
    IconSheetMaker m_iconSheetMaker;
};
