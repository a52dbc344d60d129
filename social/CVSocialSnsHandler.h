#pragma once
// The shared base of the platform handlers: the sharing application key,
// the platforms' application information from the service, the one handler
// waiting for an open-URL hand-back, the routing of a platform name to its
// handler (through CVSocialHandlerRegistry), the application's URL schemes,
// the upload of a newly authorised account, the counters of client-side
// shares, the UI-delegate reports and image and text helpers.
//
// Handlers derive from it; the shared instance of this class is the base
// itself (shareInstance). Main thread only.

#include "platform/graphics/Image.h"
#include "social/CVSocialAppInfoReceiver.h"
#include "social/CVSocialImage.h"
#include "social/CVSocialResponseEntity.h"
#include "social/CVSocialSnsHandlerDelegate.h"
#include "social/platforms/CVJsonBase.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {
class ViewController;
}
class CVSocialAccountEntity;
class CVSocialControllerService;
class CVSocialData;
class CVSocialSnsPlatform;
class CVSocialToast;
class CVSocialUIDelegate;

class CVSocialSnsHandler : public CVSocialSnsHandlerDelegate,
                           public CVSocialAppInfoReceiver,
                           public std::enable_shared_from_this<CVSocialSnsHandler> {
public:
    static constexpr const char* kAppInfoCacheName = "appInfo";

    // Made on first call; it then receives the application key and
    // information from CVSocialData.
    static std::shared_ptr<CVSocialSnsHandler> shareInstance();
    // Tests: forgets the shared instance and what it held in memory.
    static void resetSharedInstance();

    CVSocialSnsHandler();
    ~CVSocialSnsHandler() override;

    // ---- Key and application information --------------------------------
    static const std::string& appkey();
    void setAppKey(const std::string& appKey) override;
    // Asks the service (action 16); the data layer hands the reply on.
    void requestAppInfo(CVSocialCompletion completion);
    // A null value is ignored; otherwise kept and cached under "appInfo".
    void setAppInfo(const CVJsonValue& appInfo) override;
    // Platform name -> its credentials; from the cache when not held; an
    // empty object when there is none.
    CVJsonValue appInfo();
    std::optional<std::string> qqAppId;

    // ---- Hand-back of an open URL ----------------------------------------
    // Not owned: the handler that waits for another application's answer.
    static std::shared_ptr<CVSocialSnsHandlerDelegate> currentSnsHandler();
    static void setCurrentSnsHandler(std::shared_ptr<CVSocialSnsHandlerDelegate> handler);
    // False when no handler waits; else the waiting handler's answer, and
    // the handler waits no more (a second call answers false).
    bool handleOpenURL(const std::string& url) override;

    // ---- URL schemes of the application (Info "CFBundleURLTypes") -------
    static bool searchForURLSchemeWithURLName(std::string_view urlName);
    static bool searchForURLSchemeWithPrefix(std::string_view prefix);
    // "<scheme>://" of the last URL type with a scheme of that prefix.
    static std::optional<std::string> getUrlSchemeWithPrefix(std::string_view prefix);
    // The same among the given URL types (an Info "CFBundleURLTypes" array).
    static std::optional<std::string> getUrlSchemeWithPrefix(std::string_view prefix, const ns::Value& types);

    // ---- Routing to the platform handlers --------------------------------
    // The registered handler of a platform name, or null.
    static std::shared_ptr<CVSocialSnsHandler> getSocialSnsHandler(std::string_view platformName);
    // The platform's share action. The base forwards to the platform's
    // handler; with none nothing happens. Handlers override it.
    virtual void clickHandlerWithSnsName(const std::string& platformName, std::shared_ptr<ui::ViewController> presenter,
        std::shared_ptr<CVSocialControllerService> service);
    // The descriptor a handler makes for one of its platforms; the base has
    // none.
    virtual std::shared_ptr<CVSocialSnsPlatform> socialSnsPlatform(const std::string& platformName);
    // A share to the platform without the server (optional system handlers
    // of "facebook" and "twitter"); the base reports a hand-over failure.
    virtual void clickShareButton(const std::optional<std::string>& text, const CVSocialImage& image,
        std::shared_ptr<ui::ViewController> presenter, CVSocialCompletion completion);
    // Ends an authorisation the handler keeps with its site itself (the
    // optional "facebook" handler) and answers the completion; the base
    // keeps none and reports a hand-over failure.
    virtual void unOauth(CVSocialCompletion completion);
    // Forgets the handler's own authorisation before the service forgets
    // its account (the optional "tencent" handler); the base keeps none.
    virtual void cancelAuth() { }

    // ---- Reports and counters --------------------------------------------
    // Tells the service's UI delegate of the choice.
    static void handleClickHandler(CVSocialControllerService& service, const std::string& platformName);
    // ... and counts "3" with the source and the name.
    static void handleClickHandler(CVSocialControllerService& service, const std::string& platformName,
        const std::optional<std::string>& sourceOpType);
    static void postOpWithSnsName(const std::string& platformName);
    // Records a share made outside the service (multi-share, source "3").
    static void postOpWithText(const std::optional<std::string>& text, const std::string& platformName);
    // A response (type 5, screen 3, data {name: ""}) to the delegate.
    static void handleUIDelegate(CVSocialUIDelegate* delegate, const std::string& platformName, int responseCode,
        const std::optional<std::string>& message, const std::optional<ns::Error>& error);

    // ---- Accounts ----------------------------------------------------------
    // Uploads an account a client login brought, with the busy overlay on
    // the first window; the completion hears the outcome once.
    void upLoadSnsAccount(std::shared_ptr<CVSocialAccountEntity> account, CVSocialCompletion completion);
    void removeMaskView();

    // ---- Helpers -------------------------------------------------------------
    // The image as it is when it fits; else scaled to fit, aspect kept.
    static cg::Image scaleImage(const cg::Image& image, double width, double height);
    // The scaled image as JPEG of quality 0.8.
    static ns::Data scaleAndComplessImage(const cg::Image& image, double width, double height);
    // At most `bytesLength` bytes of UTF-8, cut at whole characters; none
    // for an empty text; the text itself for a limit of 0.
    static std::optional<std::string> subString(std::string_view text, std::size_t bytesLength);
    // The picture to send to a platform: its own resource or image, else
    // the record's.
    static CVSocialImage getShareImage(CVSocialData& data, const std::string& platformName);

private:
    std::optional<CVJsonValue> m_appInfo;
    std::shared_ptr<CVSocialToast> m_toast;
};
