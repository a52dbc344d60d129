#pragma once
// The social-sharing core and its platform handlers as the app uses them.
// Platform keys: "blipper", "mgsession" (Mingle chat), "mgtimeline"
// (Mingle moments).

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Image;
class ViewController;
}

class SharingService {
public:
    // A share's outcome: the sharing response's code, 200 on success.
    using Completion = std::function<void(int responseCode)>;
    static constexpr int kResponseSuccess = 200;
    // The Mingle message kind of a web page.
    static constexpr int kMingleMessageWebPage = 4;

    virtual ~SharingService() = default;

    // ---- Set-up at start-up ----------------------------------------------
    // Stores the sharing key and asks for the platforms' settings.
    virtual void setAppKey(const std::string& appKey) = 0;
    // Registers the Mingle application (default page URL may be empty) and
    // adds the Mingle platforms.
    virtual void setMingleApp(const std::string& appId, const std::string& appSecret, const std::string& url) = 0;
    // Single sign-on through the Blipper app, returning to the redirect URL.
    virtual void openBlipperSSO(const std::string& redirectURL) = 0;

    // ---- Application life cycle ------------------------------------------
    virtual void applicationDidBecomeActive() = 0;
    // A URL handed back by another app; true when a hand-over took it.
    virtual bool handleOpenURL(const std::string& url) = 0;

    // ---- Sharing -----------------------------------------------------------
    // Text and image (or none) of the next share.
    virtual void setShareContent(const std::string& text, const ui::Image* image) = 0;
    // The Mingle message of the next share: kind, title and the page URLs
    // of the chat and moments messages.
    virtual void setMingleMessage(int messageType, const std::string& title, const std::string& sessionURL,
        const std::string& timelineURL) = 0;
    // Runs the platform's share action for the current share content over
    // the presenting screen.
    virtual void shareOnPlatform(const std::string& platformKey, ui::ViewController& presenter) = 0;
    // Posts content to the platforms; the Mingle keys hand over to Mingle.
    virtual void postSNS(const std::vector<std::string>& platformKeys, const std::string& content,
        const ui::Image* image, const std::string& urlResource, ui::ViewController& presenter,
        Completion completion) = 0;
};
