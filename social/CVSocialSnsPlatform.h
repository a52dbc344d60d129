#pragma once
// One share platform: its name (the key everywhere), type number, texts,
// icons, OAuth paths, and the two actions: share (snsClickHandler) and log
// in (loginClickHandler). The platform table makes the descriptors of the
// platforms the service posts to itself; handlers make their own.

#include "social/CVSocialResponseEntity.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class ViewController;
}
class CVSocialControllerService;
class CVSocialSnsPlatformInternal;

// The names of the platforms.
inline constexpr const char* CVShareToQzone = "qzone";
inline constexpr const char* CVShareToBlipper = "blipper";
inline constexpr const char* CVShareToTencent = "tencent";
inline constexpr const char* CVShareToRenren = "renren";
inline constexpr const char* CVShareToDouban = "douban";
inline constexpr const char* CVShareToMGSession = "mgsession";
inline constexpr const char* CVShareToMGTimeline = "mgtimeline";
inline constexpr const char* CVShareToMGFavorite = "mgfavorite";
inline constexpr const char* CVShareToEmail = "email";
inline constexpr const char* CVShareToSms = "sms";
inline constexpr const char* CVShareToFacebook = "facebook";
inline constexpr const char* CVShareToTwitter = "twitter";

class CVSocialSnsPlatform {
public:
    // (presenting screen or null, controller service, present modally)
    using ClickHandler =
        std::function<void(std::shared_ptr<ui::ViewController>, std::shared_ptr<CVSocialControllerService>, bool)>;
    // ... and the completion of the login.
    using LoginHandler = std::function<void(
        std::shared_ptr<ui::ViewController>, std::shared_ptr<CVSocialControllerService>, bool, CVSocialCompletion)>;

    // Type 0 and a login action that only says the platform cannot log in
    // (and reports 5051 to the completion).
    explicit CVSocialSnsPlatform(std::string platformName);
    virtual ~CVSocialSnsPlatform();

    std::string platformName;
    std::string displayName;
    std::string loginName;
    int shareToType { 0 };
    std::string bigImageName;
    std::string smallImageName;
    std::string smallImageOffName;
    std::string oauthBaseURLString;
    std::string oauthCallBackPath;
    bool needLogin { false };
    bool haveWebViewAuth { false };
    ClickHandler snsClickHandler;
    LoginHandler loginClickHandler;

    // The working object, made on first use.
    std::shared_ptr<CVSocialSnsPlatformInternal> platformInternal();

private:
    std::shared_ptr<CVSocialSnsPlatformInternal> m_platformInternal;
};
