/*
 * Registers the Mingle platforms and carries shares and logins to the Mingle app and back. A share
 * runs from clickHandlerWithSnsName through MGApi::sendReq, and its answer returns later through
 * onResp to onShareResp, which tells the UI delegate. A login runs from loginWithController the
 * same way to onLoginResp, then exchangeCode trades the code for a token and hands the account to
 * upLoadSnsAccount. What an answer does not carry waits in members: shareToMGType for both paths,
 * socialControllerService and shareText for a share, completion for a login. setMGAppId has to run
 * first, because readyToHandOver refuses both paths without an id and secret.
 */
#include "social/platforms/handlers/CVSocialMingleHandler.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/JpegEncoder.h"
#include "platform/net/URL.h"
#include "platform/uikit/AlertView.h"
#include "social/CVSocialAccountEntity.h"
#include "social/CVSocialAccountManager.h"
#include "social/CVSocialConfig.h"
#include "social/CVSocialConfigInternal.h"
#include "social/CVSocialControllerService.h"
#include "social/CVSocialData.h"
#include "social/CVSocialExtConfig.h"
#include "social/CVSocialOpAnalytics.h"
#include "social/CVSocialSnsPlatform.h"
#include "social/CVSocialSnsPlatformInternal.h"
#include "social/CVSocialSnsPlatformManager.h"
#include "social/CVUtils.h"
#include "social/platforms/AppCommunicateData.h"
#include "social/platforms/CVSocialQLHTTPClient.h"
#include "social/platforms/CVSocialToast.h"
#include "social/platforms/MGApi.h"
#include "social/platforms/NSStringURLArgumentsAdditions.h"
#include "social/platforms/handlers/MingleTokenReply.h"

#include <algorithm>
#include <array>
#include <random>

namespace {

constexpr const char* kImageFolder = "CVSocialSDKResourcesNew.bundle/SnsPlatform/";
constexpr const char* kCancelText = "user cancel the operation";
// Applies only to a title made from the share text; a title set by the caller skips this cut and
// meets only the kMaxTitle one.
constexpr std::size_t kTitleBytes = 70;
constexpr double kThumbSide = 200;

// What getMinglePlatform needs to build one platform. An empty smallImageOff means there is no
// "off" picture, and canLogin decides whether the platform gets a login handler.
struct MingleRow {
    const char* name;
    const char* bigImage;
    const char* smallImage;
    const char* smallImageOff;
    const char* displayKey;
    const char* displayDefault;
    int shareToType;
    bool canLogin;
};

// The order counts: setMGAppId inserts missing names into the platform list in this order.
constexpr std::array<MingleRow, 3> kRows { {
    { CVShareToMGSession, "CVS_mingle_session_icon", "CVS_mingle_on", "CVS_mingle_off", "mingle_session", "觅聊好友",
        15, true },
    { CVShareToMGTimeline, "CVS_mingle_timeline_icon", "CVS_mingle_timeline_on", "CVS_mingle_timeline_off",
        "mingle_timeline", "觅聊朋友圈", 16, true },
    { CVShareToMGFavorite, "CVS_mingle_favorite_icon", "CVS_mingle_favorite_icon", "", "mingle_favorite", "觅聊收藏",
        17, false },
} };

// Returned by reference so that shareInstance can fill the slot and resetSharedInstance can empty
// it. The static lives inside the function, so it is built on first use and not in some start-up
// order.
std::shared_ptr<CVSocialMingleHandler>& sharedSlot()
{
    static std::shared_ptr<CVSocialMingleHandler> handler;
    return handler;
}

// Hex text of 16 random bytes (four 32-bit words), drawn anew for each login.
std::string randomState()
{
    std::random_device device;
    std::array<std::uint32_t, 4> words {};
    for (auto& word : words)
        word = device();
    return ns::hexEncode(words.data(), sizeof words);
}

// A null decoded image counts as no image, just like bytes that do not decode, so the caller needs
// one test before falling back to the icon.
std::optional<cg::Image> imageOf(const CVSocialImage& image)
{
    if (auto* decoded = std::get_if<cg::Image>(&image))
        return decoded->isNull() ? std::nullopt : std::optional(*decoded);
    if (auto* bytes = std::get_if<ns::Data>(&image))
        return cg::Image::decode(*bytes);
    return std::nullopt;
}

// The thumb Mingle takes: the scaled JPEG, compressed harder and then made
// smaller until it fits the limit.
ns::Data fittingThumb(const cg::Image& image)
{
    ns::Data thumb = CVSocialSnsHandler::scaleAndComplessImage(image, kThumbSide, kThumbSide);
    double side = kThumbSide;
    // Each pass scales the original image again, not the last thumb, so losses do not add up. The
    // sides tried are 200, 100, 50, 25 and 12.5; the next, 6.25, is below 8 and ends the loop.
    while (thumb.size() > AppCommunicateData::kMaxThumbBytes && side >= 8) {
        cg::Image scaled = CVSocialSnsHandler::scaleImage(image, side, side);
        // Tries qualities 0.6, 0.4 and 0.2. The bound is 0.05 rather than 0 because repeated
        // subtraction of 0.2 does not land exactly on zero. A failed encoding gives empty data,
        // which is under the limit and so ends both loops.
        for (double quality = 0.6; quality > 0.05 && thumb.size() > AppCommunicateData::kMaxThumbBytes; quality -= 0.2)
            thumb = cg::JpegEncoder::encode(scaled, quality).value_or(ns::Data {});
        side /= 2;
    }
    return thumb;
}

// std::any matches only the exact stored type, so the value must hold a shared_ptr to Object
// itself or to MGMediaObject, which is then cast down. A shared_ptr to some other derived class
// gives null, as does an empty value; the pointer form of any_cast does not throw.
template <class Object>
std::shared_ptr<Object> objectIn(const std::any& value)
{
    if (auto* object = std::any_cast<std::shared_ptr<Object>>(&value))
        return *object;
    if (auto* media = std::any_cast<std::shared_ptr<MGMediaObject>>(&value))
        return std::dynamic_pointer_cast<Object>(*media);
    return nullptr;
}

void showMingleMissingAlert()
{
    std::make_shared<ui::AlertView>(CVUtils::localizedString("share_mingle_no_title", "温馨提示"),
        CVUtils::localizedString("share_mingle_no_message", "您的设备没有安装觅聊"),
        std::weak_ptr<ui::AlertViewDelegate>(), CVUtils::localizedString("button_ok", "好"))
        ->show();
}

}  // namespace

std::shared_ptr<CVSocialMingleHandler> CVSocialMingleHandler::shareInstance()
{
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<CVSocialMingleHandler>();
    return slot;
}

// The next shareInstance call makes a new handler with an empty id and secret, so setMGAppId must
// run again before a share or login can pass readyToHandOver.
void CVSocialMingleHandler::resetSharedInstance() { sharedSlot().reset(); }

// ---- Configuration -------------------------------------------------------------

void CVSocialMingleHandler::setMGAppId(
    const std::string& appId, const std::string& appSecret, const std::optional<std::string>& url)
{
    // Static, but all settings land on the shared instance, the one that the click handlers look
    // up later.
    auto handler = shareInstance();
    handler->mgAppId = appId;
    handler->mgAppSecrete = appSecret;
    // An empty id is logged and not registered, yet the platforms are still added below;
    // readyToHandOver then turns away each share and login.
    if (!appId.empty())
        MGApi::registerApp(appId);
    else
        CVUtils::outLog("请传入觅聊app_Id");
    // A call without a link goes back to the default and does not keep the link of an earlier
    // call. An empty string is stored as it is; clickHandlerWithSnsName replaces it with the
    // default when it builds the message.
    handler->mgUrl = url.value_or(kDefaultLink);
    if (!appId.empty()) {
        CVJsonValue info = CVSocialSnsHandler::shareInstance()->appInfo();
        // The id and secret are posted only when appInfo does not already hold this same pair. A
        // missing key reads as a null value, which equals no string, so an incomplete record is
        // posted again too.
        const CVJsonValue* mingle = info.is_object() && info.contains("mingle") ? &info["mingle"] : nullptr;
        bool known = mingle && mingle->is_object() && mingle->value("id", CVJsonValue()) == appId
            && mingle->value("secret", CVJsonValue()) == appSecret;
        if (!known)
            CVSocialAccountManager::postAppInfo(
                { { "mgsession_key", appId }, { "mgsession_secret", appSecret } }, nullptr);
    }
    std::vector<std::shared_ptr<CVSocialSnsPlatform>> platforms;
    for (const MingleRow& row : kRows)
        platforms.push_back(handler->getMinglePlatform(row.name));
    // Added before the loops further down fetch these platforms by name to set their delegate and
    // visibility.
    CVSocialConfig::addSocialSnsPlatform(platforms);

    // A later call (a game's share with its own link) finds the names in
    // the list already: they are offered once.
    std::vector<std::string> names = CVSocialSnsPlatformManager::sharedInstance().allSnsValuesArray();
    // New names go in after the first two, or at the front of a list shorter than three. With A,
    // B, C and no Mingle names the result is A, B, session, timeline, favorite, C. The index moves
    // on only after an insertion, which keeps the table order and never passes the end of the
    // list.
    std::size_t at = names.size() < 3 ? 0 : 2;
    for (const MingleRow& row : kRows)
        if (std::find(names.begin(), names.end(), row.name) == names.end())
            names.insert(names.begin() + static_cast<std::ptrdiff_t>(at++), row.name);
    CVSocialPlatformNames entries(names.begin(), names.end());
    CVSocialConfig::setSnsPlatformNames(entries);

    // Only the two platforms whose rows allow a login get a login delegate.
    for (const char* name : { CVShareToMGSession, CVShareToMGTimeline })
        if (auto platform = CVSocialSnsPlatformManager::getSocialPlatformWithName(name))
            platform->platformInternal()->socialLoginDelegate = handler;
    // Hides the platforms when Mingle cannot take a message, except those set to show regardless.
    // This is decided once per setMGAppId call; readyToHandOver asks again at each share and
    // login, so a platform that stays visible still meets the check.
    if (!(MGApi::isMGAppInstalled() && MGApi::isMGAppSupportApi())) {
        for (const MingleRow& row : kRows)
            if (!CVSocialConfigInternal::showTheNotInstalledPlatform(row.name))
                if (auto platform = CVSocialSnsPlatformManager::getSocialPlatformWithName(row.name))
                    platform->platformInternal()->isHidden = true;
    }
    CVSocialOpAnalytics::postSocialAnalytics("45");
}

// Builds a new platform on each call. Its click handlers hold only the name and ask for the shared
// instance when clicked, so they neither keep a handler alive nor point to one that was reset.
std::shared_ptr<CVSocialSnsPlatform> CVSocialMingleHandler::getMinglePlatform(const std::string& platformName)
{
    auto row = std::find_if(kRows.begin(), kRows.end(), [&](const MingleRow& r) { return platformName == r.name; });
    if (row == kRows.end())
        return nullptr;
    auto platform = std::make_shared<CVSocialSnsPlatform>(platformName);
    platform->bigImageName = std::string(kImageFolder) + row->bigImage;
    platform->smallImageName = std::string(kImageFolder) + row->smallImage;
    // Without this test a row with no "off" picture would get the bare folder path as its image
    // name.
    if (*row->smallImageOff)
        platform->smallImageOffName = std::string(kImageFolder) + row->smallImageOff;
    platform->displayName = CVUtils::localizedString(row->displayKey, row->displayDefault);
    platform->shareToType = row->shareToType;
    platform->snsClickHandler = [platformName](std::shared_ptr<ui::ViewController> presenter,
                                    std::shared_ptr<CVSocialControllerService> service, bool) {
        // Runs before the checks in clickHandlerWithSnsName, so it also happens for a share that
        // is then refused.
        CVSocialSnsHandler::postOpWithSnsName(platformName);
        CVSocialMingleHandler::shareInstance()->clickHandlerWithSnsName(
            platformName, std::move(presenter), std::move(service));
    };
    if (row->canLogin)
        platform->loginClickHandler = [platformName](std::shared_ptr<ui::ViewController> presenter,
                                          std::shared_ptr<CVSocialControllerService>, bool,
                                          CVSocialCompletion completion) {
            CVSocialMingleHandler::shareInstance()->loginWithController(
                std::move(presenter), std::move(completion), platformName);
        };
    return platform;
}

// The name does not matter: one app serves all three platforms.
bool CVSocialMingleHandler::isClientInstall(const std::string&)
{
    return MGApi::isMGAppInstalled() && MGApi::isMGAppSupportApi();
}

bool CVSocialMingleHandler::checkUrlSchema() { return CVSocialSnsHandler::searchForURLSchemeWithPrefix("mg"); }

// Checks the application's own setup before the device, so the user sees the alert only when
// Mingle itself is what is lacking. Both callers ask before they store anything, so a refusal
// leaves the state of an earlier share or login untouched.
bool CVSocialMingleHandler::readyToHandOver()
{
    if (!checkUrlSchema())
        return false;
    if (mgAppId.empty() || mgAppSecrete.empty()) {
        CVUtils::outLog("You must set Mingle Appkey and AppSecret");
        return false;
    }
    if (!isClientInstall({})) {
        showMingleMissingAlert();
        return false;
    }
    return true;
}

// ---- Share -----------------------------------------------------------------------

void CVSocialMingleHandler::clickHandlerWithSnsName(const std::string& platformName,
    std::shared_ptr<ui::ViewController>, std::shared_ptr<CVSocialControllerService> service)
{
    // Without a service there is no UI delegate to report to either.
    if (!service)
        return;
    if (!readyToHandOver()) {
        // Nothing went to Mingle: the share ends here, with an error.
        CVSocialSnsHandler::handleUIDelegate(service->socialUIDelegate().get(), platformName,
            CVSocialResponseEntity::kHandOverFailure, std::string("the share could not be handed to Mingle"),
            std::nullopt);
        return;
    }
    // Kept because the answer arrives long after this method returns, and onShareResp finds the UI
    // delegate through it.
    socialControllerService = service;
    if (service->currentNavigationController())
        service->close();
    CVSocialSnsHandler::handleClickHandler(*service, platformName);

    CVSocialData& data = service->socialData();
    auto config = data.extConfig();
    // Two views of the same platform data: own for the fields shared with other platforms (text,
    // picture, link), fields for those special to Mingle. Both stay null when there is no
    // extConfig or no entry for this platform, so each use tests them first.
    const CVSocialSnsData* own = nullptr;
    const CVSocialMingleFields* fields = nullptr;
    if (config) {
        if (platformName == CVShareToMGSession) {
            own = config->mingleSessionData.get();
            fields = config->mingleSessionData.get();
        } else if (platformName == CVShareToMGTimeline) {
            own = config->mingleTimelineData.get();
            fields = config->mingleTimelineData.get();
        } else if (platformName == CVShareToMGFavorite) {
            own = config->mingleFavoriteData.get();
            fields = config->mingleFavoriteData.get();
        }
    }
    SendMessageToMGReq request;
    request.bText = true;
    auto message = MGMediaMessage::message();

    // Text set for this platform wins over the general share text. The member copy is for
    // onShareResp, which reports the text once Mingle confirms the send.
    std::optional<std::string> text = own && own->shareText ? own->shareText : data.shareText();
    request.text = text;
    shareText = text;

    // Title and description within what Mingle takes.
    std::optional<std::string> title = fields && fields->title ? fields->title
        : config && config->title                              ? config->title
                                  : CVSocialSnsHandler::subString(text.value_or(""), kTitleBytes);
    // This limit holds for each source of the title: the platform's own, the general one, or the
    // start of the text.
    if (title)
        title = ns::utf16SubstringTo(*title, AppCommunicateData::kMaxTitle);
    message->title = title;
    if (text)
        message->description = ns::utf16SubstringTo(*text, AppCommunicateData::kMaxDescription);

    // A platform resource of type 0 counts as not set. If it has type 0 and the general resource
    // is a video, the video is used.
    std::shared_ptr<CVSocialUrlResource> resource =
        own && own->urlResource && own->urlResource->resourceType() != 0 ? own->urlResource : data.urlResource();
    const int resourceType = resource ? resource->resourceType() : 0;
    const std::optional<std::string> resourceURL = resource ? resource->url() : std::nullopt;

    // Falls back to the application's icon.png. This also steers the kind chosen below: a plain
    // text share for which the icon loads has an image, and so becomes a web page (4) and not a
    // text (0).
    std::optional<cg::Image> image = imageOf(CVSocialSnsHandler::getShareImage(data, platformName));
    if (!image)
        if (auto icon = ns::Bundle::main().contentsOfResource("icon", "png"))
            image = cg::Image::decode(*icon);
    if (image)
        message->thumbData = fittingThumb(*image);

    // The first match wins: the platform's type, the general type, then a guess from the resource
    // and image, where 0 means not set. A share with only a picture thus becomes a web page with
    // that picture as its thumb; sending the picture itself takes an explicit 2.
    int kind = fields && fields->mgMessageType                              ? fields->mgMessageType
        : config && config->mgMessageType                                   ? config->mgMessageType
        : resourceType == CVSocialUrlResource::CVSocialUrlResourceTypeVideo ? 6
        : resourceType == CVSocialUrlResource::CVSocialUrlResourceTypeMusic ? 5
        : image                                                             ? 4
                                                                            : 0;
    // Used by web-page and application messages. Music and video messages take the resource's
    // address instead.
    std::string link = fields && fields->url ? *fields->url : !mgUrl.empty() ? mgUrl : kDefaultLink;

    // Handled ahead of the switch because favorites change it to kind 4, whose case then replaces
    // the application object with a web page. For the other platforms kind 3 matches no case and
    // keeps the object set here. An object supplied in mgMediaObject is sent as it is, without
    // link, fileData or extInfo being filled in.
    if (kind == 3) {
        std::shared_ptr<MGAppExtendObject> app = config ? objectIn<MGAppExtendObject>(config->mgMediaObject) : nullptr;
        if (!app) {
            app = MGAppExtendObject::object();
            app->url = link;
            app->fileData = fields && fields->fileData ? *fields->fileData : ns::Data(10, 0);
            if (fields && fields->extInfo)
                app->extInfo = fields->extInfo;
        }
        message->mediaObject = app;
        request.message = message;
        request.bText = false;
        if (platformName == CVShareToMGFavorite)
            kind = 4;
    }
    // Encodes the full picture, not the thumb, and only when a case calls it, so the other kinds
    // do not pay for it. Gives nothing when there is no image.
    auto jpeg = [&](double quality) { return image ? cg::JpegEncoder::encode(*image, quality) : std::nullopt; };
    switch (kind) {
    // Still a text, but with the message (title, description, thumb) attached. Kind 0 leaves the
    // message off and sends the text alone.
    case 1:
        request.message = message;
        request.bText = true;
        break;
    case 2: {
        auto object = MGImageObject::object();
        object->imageData = jpeg(0.9);
        // An image link is sent as an address in place of the bytes, unless this platform has a
        // picture of its own. A picture from the general share data does not prevent this, since
        // only own is tested.
        if (resourceType == CVSocialUrlResource::CVSocialUrlResourceTypeImage && !(own && hasImage(own->shareImage))) {
            object->imageUrl = resourceURL;
            object->imageData.reset();
        }
        message->mediaObject = object;
        break;
    }
    case 4: {
        auto object = MGWebpageObject::object();
        object->webpageUrl = link;
        message->mediaObject = object;
        break;
    }
    case 5: {
        auto object = MGMusicObject::object();
        // The resource gives a single address, so it serves both as the music's page and as its
        // data.
        object->musicUrl = resourceURL;
        object->musicDataUrl = resourceURL;
        message->mediaObject = object;
        break;
    }
    case 6: {
        auto object = MGVideoObject::object();
        object->videoUrl = resourceURL;
        message->mediaObject = object;
        break;
    }
    case 7: {
        auto object = MGEmoticonObject::object();
        object->emoticonData = jpeg(0.9);
        message->mediaObject = object;
        break;
    }
    // The caller's own media object; it must be stored as a shared_ptr to MGMediaObject for
    // objectIn to find it.
    case 8:
        if (config)
            if (auto custom = objectIn<MGMediaObject>(config->mgMediaObject))
                message->mediaObject = custom;
        break;
    default: break;
    }
    // Kinds above 1 are media messages, so the text flag set at the start is taken back. Kinds 0
    // and 1 keep it.
    if (kind > 1) {
        request.message = message;
        request.bText = false;
    }

    // Stored before the send because onShareResp reads the platform name from here.
    shareToMGType = platformName;
    request.scene = platformName == CVShareToMGSession ? MGSceneSession
        : platformName == CVShareToMGTimeline          ? MGSceneTimeline
                                                       : MGSceneFavorite;
    // Set before the send so that the handler is in place when Mingle answers, and cleared again
    // below if the send fails, as no answer will follow then.
    CVSocialSnsHandler::setCurrentSnsHandler(shareInstance());
    if (!MGApi::sendReq(&request)) {
        // Mingle refused the message (a limit, no content) or could not be
        // opened: the share ends with an error instead of waiting.
        CVSocialSnsHandler::setCurrentSnsHandler(nullptr);
        CVSocialSnsHandler::handleUIDelegate(service->socialUIDelegate().get(), shareToMGType,
            CVSocialResponseEntity::kHandOverFailure, std::string("the message could not be handed to Mingle"),
            std::nullopt);
    }
}

// Translates success and cancel into the sharing client's codes. Any other Mingle code goes to the
// delegate unchanged, together with Mingle's own error text.
void CVSocialMingleHandler::onShareResp(const BaseResp& response)
{
    int code = response.errCode;
    std::optional<std::string> errStr = response.errStr;
    if (response.errCode == MGSuccess) {
        CVSocialSnsHandler::postOpWithText(shareText, shareToMGType);
        CVSocialToast::makeText(CVUtils::localizedString("shareEdit_post_finish", "发送成功"))->show();
        code = CVSocialResponseEntity::kSuccess;
    } else if (response.errCode == MGErrCodeUserCancel) {
        errStr = kCancelText;
        code = CVSocialResponseEntity::kCancelled;
    }
    // The local variable holds the delegate for the length of the call below, which receives only
    // a bare pointer.
    auto delegate = socialControllerService ? socialControllerService->socialUIDelegate() : nullptr;
    CVSocialSnsHandler::handleUIDelegate(delegate.get(), shareToMGType, code, errStr, std::nullopt);
}

// ---- Login -----------------------------------------------------------------------

void CVSocialMingleHandler::loginWithController(
    std::shared_ptr<ui::ViewController>, CVSocialCompletion loginCompletion, const std::string& snsName)
{
    // Answers through the parameter and not through finishLogin: the completion member may still
    // belong to an earlier login, and finishLogin would end that one instead. The values match
    // those finishLogin sends.
    if (!readyToHandOver()) {
        CVSocialResponseEntity failure;
        failure.responseType = 9;
        failure.viewControllerType = CVSViewControllerTypeOauth;
        failure.responseCode = CVSocialResponseEntity::kHandOverFailure;
        failure.message = "post sns info fail!";
        if (loginCompletion)
            loginCompletion(failure);
        return;
    }
    // exchangeCode names the new account after this platform, long after snsName is gone.
    shareToMGType = snsName;
    CVSocialOpAnalytics::postSocialAnalytics("4", snsName);
    CVSocialSnsHandler::setCurrentSnsHandler(shareInstance());
    // Stored before the send, since both the answer and the failure branch below reach the caller
    // through this member.
    completion = std::move(loginCompletion);
    SendAuthReq request;
    request.scope = "snsapi_userinfo";
    // A state of our own that the answer must bring back (MGApi refuses an
    // answer to a login we did not start).
    request.state = randomState();
    if (!MGApi::sendReq(&request)) {
        CVSocialSnsHandler::setCurrentSnsHandler(nullptr);
        finishLogin(CVSocialResponseEntity::kHandOverFailure, "post sns info fail!");
    }
}

// Cancel is tested first so that it keeps its own result code. A success without a code counts as
// a failure, because there is nothing to exchange.
void CVSocialMingleHandler::onLoginResp(const SendAuthResp& response)
{
    if (response.errCode == MGErrCodeUserCancel) {
        finishLogin(CVSocialResponseEntity::kCancelled, kCancelText);
        return;
    }
    if (response.errCode != MGSuccess || !response.code) {
        finishLogin(CVSocialResponseEntity::kHandOverFailure, "post sns info fail!");
        return;
    }
    // Checked again although readyToHandOver did so: setMGAppId may have stored an empty secret
    // while the user was in Mingle.
    if (mgAppSecrete.empty()) {
        CVUtils::outLog("you must set mingle app secrete");
        finishLogin(CVSocialResponseEntity::kHandOverFailure, "post sns info fail!");
        return;
    }
    exchangeCode(*response.code);
}

void CVSocialMingleHandler::exchangeCode(const std::string& code)
{
    // Each value escaped whole: a code from outside cannot add parameters.
    auto escape = NSStringURLArgumentsAdditions::gtm_stringByEscapingForURLArgument;
    std::string path = "sns/oauth2/access_token?appid=" + escape(mgAppId) + "&secret=" + escape(mgAppSecrete)
        + "&code=" + escape(code) + "&grant_type=authorization_code";
    // Made at the first exchange and then kept, so a later change of the base URL setting has no
    // effect on this handler. A client already placed in httpClient is used as it is.
    if (!httpClient) {
        std::string base = ns::Configuration::shared().string("sharing.mingleOpenPlatformUrl", kOpenPlatformBaseURL);
        httpClient = CVSocialQLHTTPClient::clientWithBaseURL(net::URL::fromString(base));
    }
    // The method as HTTP spells it: a server may refuse "get".
    auto operation =
        CVSocialQLHTTPRequestOperation::initWithRequest(httpClient->requestWithMethod("GET", path, nullptr));
    // Weak, so a pending request does not keep the handler alive; if it is gone when the reply
    // comes, the reply is dropped.
    std::weak_ptr<CVSocialMingleHandler> weak = shareInstance();
    operation->setCompletionBlockWithSuccess(
        [weak](CVSocialQLHTTPRequestOperation&, const ns::Data& body) {
            auto self = weak.lock();
            if (!self)
                return;
            std::optional<MingleTokenReply> reply =
                MingleTokenReply::read(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
            // An error reply (errcode, errmsg) is no account.
            if (!reply) {
                self->finishLogin(CVSocialResponseEntity::kHandOverFailure, "post sns info fail!");
                return;
            }
            // shareToMGType still holds the platform name that loginWithController stored.
            auto account = CVSocialAccountEntity::initWithPlatformName(self->shareToMGType);
            account->accessToken = reply->accessToken;
            account->openId = reply->openId;
            account->refreshToken = reply->refreshToken;
            // The reply gives a duration, the account keeps a point in time: at 1000 with
            // expiresIn 7200 the token ends at 8200.
            account->expirationDate = ns::Clock::current().now() + static_cast<double>(reply->expiresIn);
            // From here the upload owns the completion and reports the result. With the member
            // empty, a later finishLogin finds nothing to call.
            CVSocialCompletion done = std::move(self->completion);
            self->completion = nullptr;
            self->upLoadSnsAccount(account, std::move(done));
        },
        [weak](CVSocialQLHTTPRequestOperation&, const ns::Error&) {
            if (auto self = weak.lock())
                self->finishLogin(CVSocialResponseEntity::kHandOverFailure, "post sns info fail!");
        });
    httpClient->enqueueHTTPRequestOperation(operation);
}

// Ends the pending login with a result that carries no account. Without a stored completion it
// does nothing, so a second call for the same login is harmless.
void CVSocialMingleHandler::finishLogin(int responseCode, const std::string& message)
{
    // Emptied before the call, because the callback may start a new login; clearing the member
    // afterwards would erase that login's completion. The explicit nullptr is needed since a
    // moved-from function need not be empty.
    CVSocialCompletion done = std::move(completion);
    completion = nullptr;
    if (!done)
        return;
    CVSocialResponseEntity response;
    response.responseType = 9;
    response.viewControllerType = CVSViewControllerTypeOauth;
    response.responseCode = responseCode;
    response.message = message;
    done(response);
}

// ---- Answers -----------------------------------------------------------------------

bool CVSocialMingleHandler::handleOpenURL(const std::string& url) { return MGApi::handleOpenURL(url, this); }

// Answers go to the given delegate instead of this handler; null means this handler.
bool CVSocialMingleHandler::handleOpenURL(const std::string& url, MGApiDelegate* delegate)
{
    return MGApi::handleOpenURL(url, delegate ? delegate : this);
}

// Sorts answers by their dynamic type. A login needs its own fields, such as the code, while a
// share is read through the base class alone. A null answer or one of another type is ignored.
void CVSocialMingleHandler::onResp(const std::shared_ptr<BaseResp>& response)
{
    if (!response)
        return;
    if (auto* login = dynamic_cast<const SendAuthResp*>(response.get()))
        onLoginResp(*login);
    else if (dynamic_cast<const SendMessageToMGResp*>(response.get()))
        onShareResp(*response);
}

// The trip through JPEG is deliberate: the result shows the same losses as the bytes
// scaleAndComplessImage gives. If they do not decode, a default-constructed image comes back.
cg::Image CVSocialMingleHandler::scaleAndComplessImageToImage(const cg::Image& image, double width, double height)
{
    ns::Data jpeg = CVSocialSnsHandler::scaleAndComplessImage(image, width, height);
    return cg::Image::decode(jpeg).value_or(cg::Image());
}
