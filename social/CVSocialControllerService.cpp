/*
 * Makes the sharing screens, wraps most of them in a navigation controller and later takes them
 * down again. Each push-style getter records its screen type, asks the factory for the screen and
 * keeps only weak references to the result, so the caller owns what is shown. An edit screen for a
 * platform without a valid login is swapped for the login screen, with the wanted type left in
 * nextViewController. The close methods report a result to the UI delegate first, then meet in
 * closeInternal, which dismisses the screen and steps back to the previous type. Since
 * shared_from_this is used throughout, the object must be held by a shared_ptr.
 */
#include "social/CVSocialControllerService.h"

#include "platform/foundation/MainThread.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "social/CVSViewControllerFactory.h"
#include "social/CVSocialAccountManager.h"
#include "social/CVSocialConfigInternal.h"
#include "social/CVSocialData.h"
#include "social/CVSocialNavigationController.h"
#include "social/CVSocialOpAnalytics.h"
#include "social/CVSocialSnsPlatform.h"
#include "social/CVSocialSnsPlatformManager.h"
#include "social/CVUtils.h"

namespace {

// Holds the shared service. Resetting the slot drops only this reference, so a service still held
// elsewhere lives on.
std::shared_ptr<CVSocialControllerService>& defaultSlot()
{
    static std::shared_ptr<CVSocialControllerService> service;
    return service;
}

}  // namespace

std::shared_ptr<CVSocialControllerService> CVSocialControllerService::defaultControllerService()
{
    ns::requireMainThread();
    auto& service = defaultSlot();
    if (!service)
        service = createWithCVSocialData(CVSocialData::defaultData());
    return service;
}

void CVSocialControllerService::resetDefaultControllerService() { defaultSlot().reset(); }

std::shared_ptr<CVSocialControllerService> CVSocialControllerService::create()
{
    return createWithCVSocialData(CVSocialData::defaultData());
}

std::shared_ptr<CVSocialControllerService> CVSocialControllerService::createWithCVSocialData(CVSocialData& data)
{
    return std::make_shared<CVSocialControllerService>(data);
}

CVSocialControllerService::CVSocialControllerService(CVSocialData& data)
    : m_socialDataService(CVSocialDataService::createWithCVSocialData(data))
    , m_defaultColor(CVSocialConfigInternal::shareInstance().defaultColor)
{
}

CVSocialData& CVSocialControllerService::socialData() const { return m_socialDataService->socialData(); }

// Text and image go into the share record, which other services over the same CVSocialData see
// too; the delegate belongs to this service alone and is held weakly.
void CVSocialControllerService::setShareText(
    std::optional<std::string> text, CVSocialImage image, std::weak_ptr<CVSocialUIDelegate> delegate)
{
    socialData().setShareText(std::move(text));
    socialData().setShareImage(std::move(image));
    m_socialUIDelegate = std::move(delegate);
}

// The stack remembers the screens below, and the current type names the one on top. closeInternal
// pops the one and restores the other from what remains.
void CVSocialControllerService::pushType(int type)
{
    m_viewControllerTypes.push_back(type);
    m_currentViewControllerType = type;
}

// ---- Screens

std::shared_ptr<ui::NavigationController> CVSocialControllerService::getSocialShareListController()
{
    // Only this entry posts the event; the Internal variant opens the same list without it.
    CVSocialOpAnalytics::postSocialAnalytics("5");
    return getSocialShareListControllerInternal();
}

std::shared_ptr<ui::NavigationController> CVSocialControllerService::getSocialShareListControllerInternal()
{
    pushType(CVSViewControllerTypeShareList);
    auto screen = CVSViewControllerFactory::sharedInstance().createViewController(
        CVSViewControllerTypeShareList, shared_from_this());
    if (!screen)
        return nullptr;
    // The names are read at each call, so a changed platform list shows in the next list made. A
    // factory screen of another class is wrapped without them.
    if (auto list = std::dynamic_pointer_cast<CVSocialShareListScreen>(screen))
        list->setAllSnsArray(CVSocialConfigInternal::shareInstance().snsPlatformNames);
    return makeNavigationControllerWithContorller(screen);
}

std::shared_ptr<ui::ViewController> CVSocialControllerService::getSocialAccountControllerInternal()
{
    pushType(CVSViewControllerTypeAccount);
    auto screen = CVSViewControllerFactory::sharedInstance().createViewController(
        CVSViewControllerTypeAccount, shared_from_this());
    return screen ? makeNavigationControllerWithContorller(screen) : nullptr;
}

std::shared_ptr<ui::ViewController> CVSocialControllerService::getSocialShareEditController(
    const std::string& platformName)
{
    return getSocialShareEditControllerInternal(platformName, std::nullopt);
}

// Posts the event, records the type, then lets getSocialViewController choose between the edit and
// the login screen. The caller may therefore get a wrapped login screen back.
std::shared_ptr<ui::ViewController> CVSocialControllerService::getSocialShareEditControllerInternal(
    const std::string& platformName, const std::optional<std::string>& sourceOpType)
{
    CVSocialOpAnalytics::postSocialAnalyticsFromSourceOpType("9", sourceOpType, platformName);
    pushType(CVSViewControllerTypeShareEdit);
    auto screen = getSocialViewController(CVSViewControllerTypeShareEdit, platformName);
    if (!screen)
        return nullptr;
    // These two are returned bare, so the current navigation controller is not updated by this
    // call.
    if (platformName == "email" || platformName == "sms")
        return screen;
    return makeNavigationControllerWithContorller(screen);
}

std::shared_ptr<ui::ViewController> CVSocialControllerService::getSocialOauthController(const std::string& platformName)
{
    return getSocialOauthControllerInternal(platformName, std::nullopt);
}

std::shared_ptr<ui::ViewController> CVSocialControllerService::getSocialOauthControllerInternal(
    const std::string& platformName, const std::optional<std::string>& sourceOpType)
{
    CVSocialOpAnalytics::postSocialAnalyticsFromSourceOpType("7", sourceOpType, platformName);
    pushType(CVSViewControllerTypeOauth);
    auto screen = getSocialViewController(CVSViewControllerTypeOauth, platformName);
    return screen ? makeNavigationControllerWithContorller(screen) : nullptr;
}

std::shared_ptr<CVSocialIconSheet> CVSocialControllerService::getSocialIconActionSheetInController(
    std::shared_ptr<ui::ViewController> presenter)
{
    CVSocialOpAnalytics::postSocialAnalytics("6");
    return getSocialIconActionSheetInControllerInternal(std::move(presenter));
}

// Builds the sheet's two callbacks and hands them to the factory. Unlike the screen getters it
// pushes no type, so the dismiss callback names the icon sheet type itself instead of reading the
// current one.
std::shared_ptr<CVSocialIconSheet> CVSocialControllerService::getSocialIconActionSheetInControllerInternal(
    std::shared_ptr<ui::ViewController> presenter)
{
    m_currentViewController = presenter;
    // The callbacks capture the service weakly, so they do not keep it alive themselves and do
    // nothing once it is gone.
    std::weak_ptr<CVSocialControllerService> weak = shared_from_this();
    CVSViewControllerFactory::IconSheetParameters parameters;
    parameters.names = CVSocialSnsPlatformManager::sharedInstance().allSnsValuesArray();
    parameters.presenter = presenter;
    parameters.service = shared_from_this();
    parameters.tag = kIconSheetTag;
    parameters.dismissBlock = [weak] {
        if (auto self = weak.lock())
            if (auto delegate = self->socialUIDelegate())
                delegate->didCloseUIViewController(CVSViewControllerTypeIconSheet);
    };
    std::weak_ptr<ui::ViewController> weakPresenter = presenter;
    // Runs on a tap on an icon and takes one of two ways. If the delegate asks for direct sharing,
    // the post is built from the record as it stands at the tap and sent without an edit screen.
    // Otherwise the platform's own click handler takes over, if the platform is known and has one.
    parameters.buttonBlock = [weak, weakPresenter](const std::string& platformName) {
        auto self = weak.lock();
        if (!self)
            return;
        auto delegate = self->socialUIDelegate();
        auto presenting = weakPresenter.lock();
        if (delegate && delegate->isDirectShareInIconActionSheet()) {
            CVSocialData& data = self->socialData();
            auto bar = data.barEntity();
            CVSocialDataService::SnsPost post;
            post.snsType = platformName;
            // Text, image and resource are looked up by platform name, so each platform can have
            // content of its own.
            post.content.content = bar->shareTextFor(platformName);
            post.content.image = bar->shareImageFor(platformName);
            post.content.urlResource = bar->urlResourceFor(platformName);
            // A resource of type 0 is left out of the post altogether.
            if (post.content.urlResource && post.content.urlResource->resourceType() == 0)
                post.content.urlResource = nullptr;
            post.controller = presenting;
            // The post may outlast the delegate, so its completion locks a weak reference and
            // drops the response when nobody is left to hear it.
            std::weak_ptr<CVSocialUIDelegate> weakDelegate = delegate;
            post.content.completion = [weakDelegate](const CVSocialResponseEntity& response) {
                if (auto listener = weakDelegate.lock())
                    listener->didFinishGetCVSocialDataInViewController(response);
            };
            CVSocialDataService::defaultDataService()->postSnsWithDictionary(std::move(post));
            return;
        }
        if (auto platform = CVSocialSnsPlatformManager::sharedInstance().getSnsPlatformWithName(platformName))
            if (platform->snsClickHandler)
                platform->snsClickHandler(presenting, self, true);
    };
    return CVSViewControllerFactory::sharedInstance().createIconSheet(std::move(parameters));
}

std::shared_ptr<ui::ViewController> CVSocialControllerService::getSocialViewController(int viewControllerType)
{
    return getSocialViewController(viewControllerType, std::nullopt);
}

// Turns the name into a platform type, then settles which screen is really made. For an edit
// screen of type 12 without a valid login, nextViewController becomes 3 and the factory is asked
// for type 7; with a valid login it is asked for type 3. Other screen types go to the factory
// unchanged.
std::shared_ptr<ui::ViewController> CVSocialControllerService::getSocialViewController(
    int viewControllerType, const std::optional<std::string>& platformName)
{
    // A missing name counts as type 0, which lies outside both ranges below, so platformName is
    // dereferenced only when it is set.
    const int platformType = platformName ? CVSocialSnsPlatformManager::getSnsPlatformTypeInternal(*platformName) : 0;
    int type = viewControllerType;
    if (type == CVSViewControllerTypeShareEdit) {
        m_currentViewControllerType = CVSViewControllerTypeShareEdit;
        // An edit screen needs a platform type from 10 to 19, or 21. Type 5 gives null here,
        // though a login screen for it can still be made.
        if ((platformType < 10 || platformType > 19) && platformType != 21)
            return nullptr;
    }
    if ((platformType >= 1 && platformType <= 17) || platformType == 21) {
        m_currentSnsPlatformName = platformName;
        if (type == CVSViewControllerTypeShareEdit
            && !CVSocialAccountManager::isOauthAndTokenNotExpired(*platformName)) {
            // Remembers the edit screen as the one to show after the login. The current type moves
            // to login, so closing now is judged as leaving a login, while the type stack still
            // holds the edit entry pushed by the caller.
            nextViewController = CVSViewControllerTypeShareEdit;
            type = CVSViewControllerTypeOauth;
            m_currentViewControllerType = type;
        }
    }
    return CVSViewControllerFactory::sharedInstance().createViewController(type, shared_from_this());
}

// Wraps the screen and makes it the current one. Both members are weak, so the caller must keep
// the returned controller or currentNavigationController goes null again.
std::shared_ptr<ui::NavigationController> CVSocialControllerService::makeNavigationControllerWithContorller(
    std::shared_ptr<ui::ViewController> screen)
{
    auto navigation = std::make_shared<CVSocialNavigationController>(screen);
    navigation->view()->setBackgroundColor(m_defaultColor);
    if (ui::Device::current().userInterfaceIdiom() == ui::Device::Idiom::Pad)
        navigation->setModalPresentationStyle(ui::ViewController::ModalPresentationStyle::FormSheet);
    m_currentNavigationController = navigation;
    m_currentViewController = screen;
    return navigation;
}

void CVSocialControllerService::addCloseButton(ui::ViewController& screen)
{
    // The button's action captures the service weakly, so a screen that outlives the service has a
    // close button that does nothing.
    std::weak_ptr<CVSocialControllerService> weak = shared_from_this();
    screen.setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(
        CVUtils::localizedString("button_close", "关闭"), ui::BarButtonItem::Style::Plain, this, [weak] {
            if (auto self = weak.lock())
                self->closeWithCancelResponse();
        }));
    // The styling hook runs after the button is set, because it is handed the bar's left button.
    // It is skipped when the theme has no hook or the screen is not yet in a navigation
    // controller, so wrap the screen before calling this.
    const auto& config = CVSocialConfigInternal::shareInstance().navigationbarConfig;
    if (config && screen.navigationController()) {
        auto& bar = screen.navigationController()->navigationBar();
        config(bar.get(), bar->leftButton().get(), nullptr, nullptr, &screen);
    }
}

// ---- Closing

void CVSocialControllerService::close() { closeInternal(); }

// The delegate hears the response before the screen goes, and then hears of the closing separately
// through didCloseUIViewController.
void CVSocialControllerService::closeWithResponse(const std::optional<CVSocialResponseEntity>& response)
{
    if (!response) {
        closeWithCancelResponse();
        return;
    }
    if (auto delegate = socialUIDelegate())
        delegate->didFinishGetCVSocialDataInViewController(*response);
    closeInternal();
}

// Reports a cancellation only when something was really broken off: an edit screen, or a login
// that has not been completed. Closing a share list, or a login screen whose platform is
// authorised by now, gives the delegate no cancel response. The response is built before
// closeInternal, which may change the current type.
void CVSocialControllerService::closeWithCancelResponse()
{
    auto delegate = socialUIDelegate();
    CVUtils::outLog("closeWithCancelResponse delegate is %@", delegate ? "set" : "nil");
    const bool editing = m_currentViewControllerType == CVSViewControllerTypeShareEdit;
    const bool loggingIn = m_currentViewControllerType == CVSViewControllerTypeOauth
        && !CVSocialAccountManager::isOauthWithPlatform(m_currentSnsPlatformName.value_or(""));
    if ((editing || loggingIn) && delegate) {
        CVSocialResponseEntity response;
        response.responseCode = CVSocialResponseEntity::kCancelled;
        response.message = "user cancel the operation";
        response.viewControllerType = m_currentViewControllerType;
        // The platform is the key and its value stays empty: for "douban" the data is {"douban":
        // ""}. Without a current platform it is an empty object.
        response.data = m_currentSnsPlatformName ? CVJsonValue::object({ { *m_currentSnsPlatformName, "" } })
                                                 : CVJsonValue::object();
        delegate->didFinishGetCVSocialDataInViewController(response);
    }
    closeInternal();
}

// The common end of every way to close. It settles the pending requests, dismisses by the first
// route that applies, then steps the type stack back.
void CVSocialControllerService::closeInternal()
{
    // Detached before the cancel, so that nothing arriving during or after it is passed to the old
    // data delegate.
    m_socialDataService->setCVSocialDelegate(nullptr);
    // Leaving the edit screen must not abort a post sent in the background, so its requests keep
    // running unless sharing is synchronous. Any other screen's requests are cancelled.
    const bool postGoesOn = m_currentViewControllerType == CVSViewControllerTypeShareEdit
        && !CVSocialConfigInternal::shareInstance().shouldShareSynchronous;
    if (!postGoesOn)
        m_socialDataService->cancelAllRequestInQueueInternal();

    std::weak_ptr<CVSocialControllerService> weak = shared_from_this();
    auto finished = [weak] {
        if (auto self = weak.lock())
            self->didFinishedDismissViewController();
    };
    auto navigation = currentNavigationController();
    // A presented screen is dismissed by its presenter, which gets the finishing step as its
    // completion. An embedded one goes through its parent. Failing both, which includes a wrapper
    // already destroyed, the root controller of the key window or else of the first window is
    // used.
    if (navigation && navigation->presentingViewController()) {
        navigation->presentingViewController()->dismissViewController(true, finished);
    } else if (navigation && navigation->parentViewController()) {
        navigation->parentViewController()->dismissViewController(true);
        // No completion is passed on this route, so the finishing step is called by hand. The
        // stack is popped further down, so the delegate is told the type of the screen being
        // closed.
        finished();
    } else {
        auto& app = ui::Application::shared();
        auto window = app.keyWindow();
        if (!window && !app.windows().empty())
            window = app.windows().front();
        if (window && window->rootViewController()) {
            window->rootViewController()->dismissViewController(true);
            finished();
        }
    }
    // With 2 and 3 on the stack, closing the edit screen leaves 2, and the share list is current
    // again. The check keeps pop_back off an empty vector, as when only an icon sheet was opened.
    if (!m_viewControllerTypes.empty())
        m_viewControllerTypes.pop_back();
    if (!m_viewControllerTypes.empty())
        m_currentViewControllerType = m_viewControllerTypes.back();
}

// The delegate is called before the references are cleared, so it can still ask this service for
// the screen that was closed.
void CVSocialControllerService::didFinishedDismissViewController()
{
    if (auto delegate = socialUIDelegate())
        delegate->didCloseUIViewController(m_currentViewControllerType);
    m_currentNavigationController.reset();
    m_currentViewController.reset();
}
