/*
 * Shares a content record by mail or text message through the system's composers. A row's click
 * handler leads to clickHandlerWithSnsName, which calls the presenting method for the platform and
 * shows an alert if that method returns false. Each presenting method keeps the share text and the
 * controller service in members, because the composer answers later through a callback. That
 * callback logs a sent message with the sharing service and calls report, which tells the UI
 * delegate and then closes the sharing screens. The members hold one share at a time, so a new
 * presentation replaces the previous one's text and service.
 */
#include "social/platforms/handlers/CVSocialMailHandler.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MarkupEscape.h"
#include "platform/services/MailComposer.h"
#include "platform/services/MessageComposer.h"
#include "platform/uikit/NavigationController.h"
#include "social/CVSocialControllerService.h"
#include "social/CVSocialData.h"
#include "social/CVSocialEmailData.h"
#include "social/CVSocialExtConfig.h"
#include "social/CVSocialSnsPlatform.h"
#include "social/CVSocialUIDelegate.h"
#include "social/CVUtils.h"
#include "social/platforms/handlers/CVSocialSharePicture.h"
#include "social/platforms/handlers/CVSocialSystemAlert.h"

namespace {

std::shared_ptr<CVSocialMailHandler>& sharedSlot()
{
    static std::shared_ptr<CVSocialMailHandler> handler;
    return handler;
}

// The MIME type and file name ("Image.<extension>") of attached bytes.
std::pair<std::string, std::string> kindOf(const ns::Data& bytes)
{
    auto startsWith = [&](std::string_view magic) {
        // The length is tested first, so data shorter than the signature is not read past its end.
        return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
    };
    std::string extension = startsWith("GIF8") ? "gif" : startsWith("\x89PNG") ? "png" : "jpg";
    // Bytes beginning "GIF8" give "image/gif" and "Image.gif"; unrecognised bytes are treated as
    // JPEG. That kind needs its own case because its MIME subtype, "jpeg", differs from the
    // extension "jpg".
    return { extension == "jpg" ? "image/jpeg" : "image/" + extension, "Image." + extension };
}

// The record's platform settings; none set means all defaults.
std::shared_ptr<CVSocialExtConfig> configOf(CVSocialData& content)
{
    auto config = content.extConfig();
    return config ? config : std::make_shared<CVSocialExtConfig>();
}

}  // namespace

std::shared_ptr<CVSocialMailHandler> CVSocialMailHandler::shareInstance()
{
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<CVSocialMailHandler>();
    return slot;
}

void CVSocialMailHandler::resetSharedInstance() { sharedSlot().reset(); }

std::shared_ptr<CVSocialSnsPlatform> CVSocialMailHandler::getEmailSmsPlatform(const std::string& platformName)
{
    auto platform = std::make_shared<CVSocialSnsPlatform>(platformName);
    bool email = platformName == CVShareToEmail;
    // A name that is neither mail nor text message still gets a platform object, but without the
    // images, display name and click handler set below.
    if (!email && platformName != CVShareToSms)
        return platform;
    const std::string base = std::string("CVSocialSDKResourcesNew.bundle/SnsPlatform/CVS_") + platformName;
    platform->bigImageName = base + "_icon";
    platform->smallImageName = base + "_on";
    platform->smallImageOffName = base + "_off";
    platform->displayName = CVUtils::localizedString(platformName, email ? "邮件" : "短信");
    platform->loginName = email ? "邮箱账号" : "手机号";
    platform->shareToType = email ? 18 : 19;
    // The handler captures the name alone and asks for the shared instance when the row is
    // clicked, so it does not depend on the instance that existed when the row was built.
    platform->snsClickHandler = [platformName](std::shared_ptr<ui::ViewController> presenter,
                                    std::shared_ptr<CVSocialControllerService> service, bool) {
        postOpWithSnsName(platformName);
        shareInstance()->clickHandlerWithSnsName(platformName, std::move(presenter), std::move(service));
    };
    return platform;
}

std::shared_ptr<CVSocialSnsPlatform> CVSocialMailHandler::socialSnsPlatform(const std::string& platformName)
{
    return getEmailSmsPlatform(platformName);
}

void CVSocialMailHandler::clickHandlerWithSnsName(const std::string& platformName, std::shared_ptr<ui::ViewController>,
    std::shared_ptr<CVSocialControllerService> service)
{
    if (!service)
        return;
    // This runs before it is known whether a composer can open, so it also happens for a click
    // that ends in the alert.
    handleClickHandler(*service, platformName);
    if (platformName == CVShareToEmail) {
        // False means that the device cannot send mail and nothing was presented. Once the
        // composer is up, its outcomes go through report instead.
        if (!presentEmailComposer(service))
            CVSocialSystemAlert::show("share_email_no_osSupport", "邮件功能未开启", "share_email_no_osSupport_message",
                "U您当前的邮件服务处于未启用状态，请先前往系统设置中配置邮件服务后，再进行分享");
    } else if (platformName == CVShareToSms) {
        if (!presentSmsComposer(service))
            CVSocialSystemAlert::show("share_sms_no_osSupport", "短信功能不可用", "share_sms_no_osSupport_message",
                "您的设备当前无法发送短信，请检查设备设置后再进行分享");
    }
}

bool CVSocialMailHandler::presentEmailComposer(std::shared_ptr<CVSocialControllerService> service)
{
    auto& composer = svc::MailComposer::shared();
    // The test comes before the members are set, so a refused share leaves the previous share's
    // text and service in place.
    if (!composer.canSendMail())
        return false;
    // The strong reference keeps the service, and with it the way to its delegate, until the
    // composer answers; it lasts until a later share replaces it.
    m_socialControllerService = service;
    CVSocialData& content = service->socialData();
    // config has to stay in a local variable: data refers to an object it holds, and for a record
    // without settings nothing else owns that configuration.
    auto config = configOf(content);
    const auto& data = *config->emailData;

    // The mail's own link comes first. The record's link is used only when the mail has no image
    // of its own either, so a general link cannot displace a picture chosen for mail.
    std::shared_ptr<CVSocialUrlResource> resource;
    if (data.urlResource && data.urlResource->resourceType() != CVSocialUrlResource::CVSocialUrlResourceTypeNone)
        resource = data.urlResource;
    else if (!hasImage(data.shareImage))
        resource = content.urlResource();
    m_shareText = data.shareText ? data.shareText : content.shareText();
    CVSocialImage image = hasImage(data.shareImage) ? data.shareImage : content.shareImage();

    svc::MailComposer::Mail mail;
    // The subject is the mail's title, else the title shared by the platforms, else the default.
    mail.subject = data.title ? *data.title : config->title ? *config->title : kDefaultSubject;
    // The body is sent as HTML, so the text is escaped; a "<" in it would otherwise be read as
    // markup.
    mail.body = ns::markupEscape(m_shareText.value_or(""));
    mail.isHTML = true;
    // A picture link is embedded by address, without downloading it, and then no image is
    // attached. A link of another kind is left out of the mail, and the chosen image is attached
    // if it yields bytes.
    if (CVSocialSharePicture::isPictureLink(resource)) {
        mail.body += "<br><img src='" + ns::markupEscape(*resource->url()) + "'>";
    } else if (auto bytes = CVSocialSharePicture::bytesOf(image)) {
        // The kind is read from the bytes before they are moved into the attachment.
        auto [mimeType, fileName] = kindOf(*bytes);
        mail.attachments.push_back({ std::move(*bytes), mimeType, fileName });
    }
    // The callback reads the members of the shared instance, so this method has to run on that
    // instance, as the row's click handler does.
    std::weak_ptr<CVSocialMailHandler> weakSelf = shareInstance();
    composer.present(std::move(mail), [weakSelf](svc::MailComposer::Result result) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        switch (result) {
        case svc::MailComposer::Result::Cancelled:
            self->report(CVShareToEmail, CVSocialResponseEntity::kCancelled);
            break;
        case svc::MailComposer::Result::Sent:
            postOpWithText(self->m_shareText, CVShareToEmail);
            self->report(CVShareToEmail, CVSocialResponseEntity::kSuccess);
            break;
        // Other outcomes, such as a saved draft or a failure, reach the delegate as the composer's
        // own numeric value.
        default: self->report(CVShareToEmail, static_cast<int>(result));
        }
    });
    return true;
}

bool CVSocialMailHandler::presentSmsComposer(std::shared_ptr<CVSocialControllerService> service)
{
    auto& composer = svc::MessageComposer::shared();
    if (!composer.canSendText())
        return false;
    CVSocialData& content = service->socialData();
    const auto& data = *configOf(content)->smsData;
    m_shareText = data.shareText ? data.shareText : content.shareText();
    CVSocialImage image = hasImage(data.shareImage) ? data.shareImage : content.shareImage();
    std::shared_ptr<CVSocialUrlResource> resource;
    if (CVSocialSharePicture::isPictureLink(data.urlResource))
        resource = data.urlResource;
    else if (CVSocialSharePicture::isPictureLink(content.urlResource()))
        resource = content.urlResource();
    m_socialControllerService = service;

    svc::MessageComposer::Message message;
    message.body = m_shareText.value_or("");
    if (composer.canSendAttachments()) {
        // A picture link wins over the image, and a failed fetch does not fall back on it: the
        // message then opens with text alone. The same happens on a device that cannot send
        // attachments, where nothing is fetched.
        std::optional<ns::Data> bytes =
            resource ? CVSocialSharePicture::fetch(*resource->url()) : CVSocialSharePicture::bytesOf(image);
        if (bytes && !bytes->empty())
            message.attachments.push_back({ std::move(*bytes), "public.jpeg", std::string("picture") + ".jpg" });
    }
    std::weak_ptr<CVSocialMailHandler> weakSelf = shareInstance();
    composer.present(std::move(message), [weakSelf](svc::MessageComposer::Result result) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        switch (result) {
        case svc::MessageComposer::Result::Cancelled:
            self->report(CVShareToSms, CVSocialResponseEntity::kCancelled);
            break;
        case svc::MessageComposer::Result::Sent:
            // The text is logged with the sharing service for a sent message alone; a cancelled or
            // failed one goes straight to report.
            postOpWithText(self->m_shareText, CVShareToSms);
            self->report(CVShareToSms, CVSocialResponseEntity::kSuccess);
            break;
        default: self->report(CVShareToSms, static_cast<int>(result));
        }
    });
    return true;
}

void CVSocialMailHandler::report(const std::string& platformName, int responseCode)
{
    auto delegate = m_socialControllerService ? m_socialControllerService->socialUIDelegate() : nullptr;
    std::optional<std::string> message;
    // Cancelling is the one outcome with a message; for the others the delegate has to go by the
    // code.
    if (responseCode == CVSocialResponseEntity::kCancelled)
        message = kCancelMessage;
    // The composers give no error of their own here.
    handleUIDelegate(delegate.get(), platformName, responseCode, message, std::nullopt);
    // Closing comes last, so the delegate hears the result while the sharing screens are still up,
    // and it happens after a cancel or failure too.
    closeFromMessageOrMail();
}

void CVSocialMailHandler::closeFromMessageOrMail()
{
    // The composer has dismissed itself; the sharing screens it was chosen
    // from (the share-to list) close with it.
    auto navigation = m_socialControllerService ? m_socialControllerService->currentNavigationController() : nullptr;
    if (!navigation)
        return;
    // The dismissal is asked of the controller that presented the navigation, or of its parent
    // when it was not presented. With neither, the screens stay as they are.
    ui::ViewController* presenter = navigation->presentingViewController();
    if (!presenter)
        presenter = navigation->parentViewController();
    if (presenter)
        presenter->dismissViewController(true);
}
