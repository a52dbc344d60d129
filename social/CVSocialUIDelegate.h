#pragma once
// What a caller of the sharing screens hears: the results and closings of
// the screens, the platform chosen, and whether the icon sheet posts at
// once. Every operation is optional: the defaults do nothing.

#include "social/CVSocialResponseEntity.h"

#include <optional>
#include <string>

namespace ui {
class NavigationController;
}
class CVSocialControllerService;
class CVSocialData;

class CVSocialUIDelegate {
public:
    virtual ~CVSocialUIDelegate() = default;

    // True: the delegate took over the closing of the OAuth screen; none:
    // the delegate leaves it to the sharing client.
    virtual std::optional<bool> closeOauthWebViewController(ui::NavigationController&, CVSocialControllerService&)
    {
        return std::nullopt;
    }
    virtual void didCloseUIViewController(int /*viewControllerType*/) { }
    virtual void didFinishGetCVSocialDataInViewController(const CVSocialResponseEntity&) { }
    virtual void didSelectSocialPlatform(const std::string& /*platformName*/, CVSocialData&) { }
    // True: a tap in the icon sheet posts at once, without the edit screen.
    virtual bool isDirectShareInIconActionSheet() { return false; }
};
