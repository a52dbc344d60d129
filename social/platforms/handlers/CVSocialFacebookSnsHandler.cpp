/*
 * Shares a content record to Facebook or Twitter through the system's compose sheet. A row's click
 * handler logs the operation and passes the controller service to clickHandlerWithSnsName. That
 * method picks text and picture, preferring the platform's own settings over the record's general
 * ones, then checks that the sheet exists and that an account is available before presenting it.
 * The sheet's answer arrives in a callback, which reports to the UI delegate and, after a finished
 * post, to the sharing service as well.
 */
#include "social/platforms/handlers/CVSocialFacebookSnsHandler.h"

#include "platform/services/ComposeSheet.h"
#include "social/CVSocialControllerService.h"
#include "social/CVSocialData.h"
#include "social/CVSocialExtConfig.h"
#include "social/CVSocialFacebookData.h"
#include "social/CVSocialSnsPlatform.h"
#include "social/CVSocialTwitterData.h"
#include "social/CVSocialUIDelegate.h"
#include "social/CVUtils.h"
#include "social/platforms/handlers/CVSocialSharePicture.h"
#include "social/platforms/handlers/CVSocialSystemAlert.h"

namespace {

std::shared_ptr<CVSocialFacebookSnsHandler>& sharedSlot()
{
    static std::shared_ptr<CVSocialFacebookSnsHandler> handler;
    return handler;
}

std::optional<cg::Image> imageOf(const CVSocialImage& image)
{
    // A ready picture is copied and raw bytes are decoded. An unset image gives nullopt, and the
    // sheet then opens without a picture.
    if (const auto* picture = std::get_if<cg::Image>(&image))
        return *picture;
    if (const auto* data = std::get_if<ns::Data>(&image))
        return cg::Image::decode(*data);
    return std::nullopt;
}

}  // namespace

std::shared_ptr<CVSocialFacebookSnsHandler> CVSocialFacebookSnsHandler::shareInstance()
{
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<CVSocialFacebookSnsHandler>();
    return slot;
}

void CVSocialFacebookSnsHandler::resetSharedInstance() { sharedSlot().reset(); }

std::shared_ptr<CVSocialSnsPlatform> CVSocialFacebookSnsHandler::getFacebookTwitterPlatform(
    const std::string& platformName)
{
    bool facebook = platformName == CVShareToFacebook;
    if (!facebook && platformName != CVShareToTwitter)
        return nullptr;
    auto platform = std::make_shared<CVSocialSnsPlatform>(platformName);
    const std::string base = std::string("CVSocialSDKResourcesNew.bundle/SnsPlatform/CVS_") + platformName;
    platform->bigImageName = base + "_icon";
    platform->smallImageName = base + "_on.png";
    platform->smallImageOffName = base + "_off.png";
    platform->displayName = CVUtils::localizedString(platformName, facebook ? "Facebook" : "Twitter");
    platform->shareToType = facebook ? 21 : 22;
    // The row keeps the name and looks the shared instance up at click time, so a row built before
    // resetSharedInstance still works, with the new instance.
    platform->snsClickHandler = [platformName](std::shared_ptr<ui::ViewController> presenter,
                                    std::shared_ptr<CVSocialControllerService> service, bool) {
        postOpWithSnsName(platformName);
        shareInstance()->clickHandlerWithSnsName(platformName, std::move(presenter), std::move(service));
    };
    return platform;
}

std::shared_ptr<CVSocialSnsPlatform> CVSocialFacebookSnsHandler::socialSnsPlatform(const std::string& platformName)
{
    return getFacebookTwitterPlatform(platformName);
}

void CVSocialFacebookSnsHandler::clickHandlerWithSnsName(const std::string& platformName,
    std::shared_ptr<ui::ViewController>, std::shared_ptr<CVSocialControllerService> service)
{
    auto& sheet = svc::ComposeSheet::shared();
    if (!service)
        return;
    CVSocialData& content = service->socialData();
    auto config = content.extConfig();
    std::shared_ptr<CVSocialSnsData> data;
    // Without platform settings data stays null, and text, link and picture all fall back on the
    // content record below.
    if (config)
        data = platformName == CVShareToFacebook ? std::shared_ptr<CVSocialSnsData>(config->facebookData)
                                                 : std::shared_ptr<CVSocialSnsData>(config->twitterData);
    std::optional<std::string> text = data && data->shareText ? data->shareText : content.shareText();
    // A platform link of type 0 counts as unset and gives way to the record's link.
    std::shared_ptr<CVSocialUrlResource> resource =
        data && data->urlResource && data->urlResource->resourceType() != 0 ? data->urlResource : content.urlResource();
    CVSocialImage picture = data ? data->shareImage : CVSocialImage();
    // The picture is chosen in three steps: the platform's own image, then the bytes behind a
    // picture link, then the record's image. A failed fetch leaves picture unset, so the third
    // step still applies. With an own image set, the link is not fetched at all.
    if (!hasImage(picture) && CVSocialSharePicture::isPictureLink(resource))
        if (auto bytes = CVSocialSharePicture::fetch(*resource->url()))
            picture = std::move(*bytes);
    if (!hasImage(picture))
        picture = content.shareImage();

    // Where the sheet is missing the user gets an alert, but the UI delegate is not called on this
    // path.
    if (!sheet.isPresent()) {
        CVSocialSystemAlert::show("share_facebook_no_osSupport", "系统不支持", "share_facebook_no_osSupport_message",
            "您的iOS系统版本过低，不支持分享到该平台");
        return;
    }
    const char* serviceType = platformName == CVShareToFacebook ? svc::ComposeSheet::kFacebook
        : platformName == CVShareToTwitter                      ? svc::ComposeSheet::kTwitter
                                                                : nullptr;
    // A name other than the two platforms ends here without an alert or a report.
    if (!serviceType)
        return;
    auto delegate = service->socialUIDelegate();
    // A missing account is reported to the delegate before the alert is shown. The return comes
    // ahead of handleClickHandler, so that step is reached only when the sheet can be presented.
    if (!sheet.isAvailableForServiceType(serviceType)) {
        handleUIDelegate(
            delegate.get(), platformName, CVSocialResponseEntity::kNoSystemAccount, "user not login", std::nullopt);
        CVSocialSystemAlert::show(
            "share_facebook_not_login", "账号未登录", "share_facebook_not_login_message", "账号未登录");
        return;
    }
    handleClickHandler(*service, platformName);
    svc::ComposeSheet::Post post;
    post.serviceType = serviceType;
    post.initialText = text.value_or("");
    if (auto image = imageOf(picture))
        post.images.push_back(*image);
    // The callback holds the service weakly, so an open sheet does not keep it alive; if the
    // service has gone, the delegate passed on is null. The text is captured by value, so what is
    // reported is the text the sheet was opened with, even if the record changes meanwhile.
    std::weak_ptr<CVSocialControllerService> weakService = service;
    sheet.present(std::move(post), [weakService, platformName, text](svc::ComposeSheet::Result result) {
        auto service = weakService.lock();
        auto delegate = service ? service->socialUIDelegate() : nullptr;
        if (result == svc::ComposeSheet::Result::Cancelled) {
            handleUIDelegate(delegate.get(), platformName, CVSocialResponseEntity::kCancelled,
                "user cancel the operation", std::nullopt);
        } else if (result == svc::ComposeSheet::Result::Done) {
            postOpWithText(text, platformName);
            handleUIDelegate(
                delegate.get(), platformName, CVSocialResponseEntity::kSuccess, std::nullopt, std::nullopt);
        } else {
            // Any other result is passed on as its own numeric value, with no message.
            handleUIDelegate(delegate.get(), platformName, static_cast<int>(result), std::nullopt, std::nullopt);
        }
    });
}
