#include "social/CVSocialControllerService.h"

#include "platform/foundation/Configuration.h"
#include "platform/uikit/BarButtonItem.h"
#include "social/CVSControllerServiceHost.h"
#include "social/CVSocialDataService.h"
#include "social/CVSocialNavigationController.h"
#include "social/CVSocialSnsService.h"
#include "tests/social/SharingCoreTestSupport.h"

#include <gtest/gtest.h>

namespace {

using sharingtest::RecordingUIDelegate;
using sharingtest::SharingCoreTest;

class CVSocialControllerServiceTest : public SharingCoreTest {
protected:
    void SetUp() override
    {
        SharingCoreTest::SetUp();
        registerScreens({ 2, 3, 7, 9 });
        // A service of the test's own, separate from the one behind CVSocialSnsService.
        service = CVSocialControllerService::create();
        service->setSocialUIDelegate(delegate);
    }

    std::shared_ptr<RecordingUIDelegate> delegate = std::make_shared<RecordingUIDelegate>();
    std::shared_ptr<CVSocialControllerService> service;
};

// The icon sheet as the factory made it: what it was given.
class RecordedSheet : public CVSocialIconSheet {
public:
    // Keeps the callbacks too, so a test can press a button or dismiss the sheet by calling the
    // block itself.
    explicit RecordedSheet(CVSViewControllerFactory::IconSheetParameters given)
        : parameters(std::move(given))
    {
    }
    // Overwrites the names from the constructor, so parameters.names is the list that a user would
    // see last.
    void setSnsNames(std::vector<std::string> names) override { parameters.names = std::move(names); }
    void showInView(std::shared_ptr<ui::View> view) override { host = std::move(view); }
    CVSViewControllerFactory::IconSheetParameters parameters;
    std::shared_ptr<ui::View> host;
};

// The share-to list as the factory made it: every name list it was given.
class RecordedList : public ui::ViewController, public CVSocialShareListScreen {
public:
    // Appends instead of replacing, so a test can see how often the names were set and in which
    // order.
    void setAllSnsArray(CVSocialPlatformNames names) override { given.push_back(std::move(names)); }
    std::vector<CVSocialPlatformNames> given;
};

// Makes the icon sheet post at once; the plain recording delegate leads to the edit screen
// instead.
class DirectSharer : public RecordingUIDelegate {
public:
    bool isDirectShareInIconActionSheet() override { return true; }
};

TEST_F(CVSocialControllerServiceTest, TheEditScreenIsMadeOnlyForPlatformsThatHaveOne)
{
    EXPECT_FALSE(service->getSocialShareEditController("twitter"));
    EXPECT_FALSE(service->getSocialShareEditController("nowhere"));

    // Not authorised: the login screen comes first, the edit screen waits.
    auto wrapped =
        std::dynamic_pointer_cast<ui::NavigationController>(service->getSocialShareEditController("blipper"));
    ASSERT_TRUE(wrapped);
    auto login = std::dynamic_pointer_cast<sharingtest::RecordedScreen>(wrapped->topViewController());
    ASSERT_TRUE(login);
    EXPECT_EQ(login->type, 7);
    // The login is on top while the edit screen's type is kept for when the login is done.
    EXPECT_EQ(service->nextViewController, 3);
    EXPECT_EQ(service->currentViewControllerType(), 7);
    EXPECT_EQ(service->currentNavigationController(), wrapped);

    authorise("blipper");
    // The first request left 3 here. Cleared, so that the check for -1 below shows that an
    // authorised platform sets nothing to wait.
    service->nextViewController = CVSViewControllerTypeNone;
    wrapped = std::dynamic_pointer_cast<ui::NavigationController>(service->getSocialShareEditController("blipper"));
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(std::dynamic_pointer_cast<sharingtest::RecordedScreen>(wrapped->topViewController())->type, 3);
    EXPECT_EQ(service->nextViewController, -1);
    EXPECT_EQ(service->viewControllerTypes().back(), 3);
    // Counts are kept as strings. Four edit screens were asked for, and 2 matches the two requests
    // that returned one; the refused names added nothing.
    EXPECT_EQ(CVSocialOpAnalytics::shareInstance().opDictionary().at("9-11"), "2");
    // No account screen exists.
    EXPECT_FALSE(service->getSocialAccountControllerInternal());
}

// Three ways to close: no response on an edit screen, which reports a cancel; the close button of
// a login that is no longer needed, which reports nothing; and a response from the screen, which
// is passed on.
TEST_F(CVSocialControllerServiceTest, ClosingReportsACancelOnlyWhereTheUserGaveSomethingUp)
{
    authorise("blipper");
    presenter->presentViewController(service->getSocialShareEditController("blipper"), false);
    // Without a response the service makes one itself, naming the screen that was closed.
    service->closeWithResponse(std::nullopt);
    ASSERT_EQ(delegate->responses.size(), 1u);
    EXPECT_EQ(delegate->responses[0].responseCode, 5052);
    EXPECT_EQ(delegate->responses[0].message, "user cancel the operation");
    EXPECT_EQ(delegate->responses[0].viewControllerType, 3);
    EXPECT_EQ((*delegate->responses[0].data)["blipper"], "");
    // The delegate's response is there at once, but the dismissal and the closed message come
    // later and have to be waited for.
    ASSERT_TRUE(testsupport::waitFor([&] { return !presenter->presentedViewController(); }));
    ASSERT_TRUE(testsupport::waitFor([&] { return !delegate->closed.empty(); }));
    EXPECT_FALSE(service->currentNavigationController());

    // The close button of a login screen of a platform already authorised:
    // no cancel to report.
    auto login = service->getSocialOauthController("blipper");
    presenter->presentViewController(login, false);
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(login);
    ASSERT_TRUE(navigation);
    auto screen = navigation->topViewController();
    ASSERT_TRUE(screen);
    // The button is added by hand here, because the recorded screen does not ask for one.
    service->addCloseButton(*screen);
    ASSERT_TRUE(screen->leftBarButtonItem());
    EXPECT_EQ(screen->leftBarButtonItem()->title(), "关闭");
    screen->leftBarButtonItem()->activate();
    // Still the one response from the first close. No wait is needed, as the cancel above was also
    // reported within the call.
    EXPECT_EQ(delegate->responses.size(), 1u);
    ASSERT_TRUE(testsupport::waitFor([&] { return !presenter->presentedViewController(); }));

    // A response of the screen goes to the delegate as it is.
    CVSocialResponseEntity done;
    done.responseCode = 200;
    presenter->presentViewController(service->getSocialShareEditController("blipper"), false);
    service->closeWithResponse(done);
    // The 200 is neither replaced by a cancel nor changed on the way.
    EXPECT_EQ(delegate->responses.back().responseCode, 200);
}

TEST_F(CVSocialControllerServiceTest, TheIconSheetPostsAtOnceOrRunsThePlatformsShare)
{
    std::shared_ptr<RecordedSheet> sheet;
    CVSViewControllerFactory::sharedInstance().registerIconSheet(
        [&](CVSViewControllerFactory::IconSheetParameters parameters) {
            // Kept outside the factory function as well, so the test can reach the sheet that the
            // service was given.
            sheet = std::make_shared<RecordedSheet>(std::move(parameters));
            return sheet;
        });
    authorise("blipper");
    // This goes through the shared sns service and not the fixture's own service, so the delegate
    // is passed along here and exchanged on that shared service further down.
    CVSocialSnsService::presentSnsIconSheetView(
        presenter, std::nullopt, std::string("金价"), {}, std::vector<std::string> { "blipper", "douban" }, delegate);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->parameters.names, (std::vector<std::string> { "blipper", "douban" }));
    EXPECT_EQ(sheet->parameters.tag, 1013);
    EXPECT_EQ(sheet->host, presenter->view());
    EXPECT_EQ(CVSocialOpAnalytics::shareInstance().opDictionary().at("2"), "1");

    // Not direct: the platform's share opens the edit screen.
    sheet->parameters.buttonBlock("blipper");
    ASSERT_TRUE(presentedScreen());
    EXPECT_EQ(presentedScreen()->type, 3);
    // The edit screen has to go before the direct share, or the last check would find it still
    // presented.
    presenter->dismissViewController(false);
    sheet->parameters.dismissBlock();
    // The sheet reports its closing under its own number, 10, and not under that of the edit
    // screen it opened.
    EXPECT_EQ(delegate->closed, std::vector<int> { 10 });

    // Direct: posted to the service at once, the answer to the delegate.
    auto direct = std::make_shared<DirectSharer>();
    // The blocks of the same sheet are used again, so the choice between the two ways is made at
    // the tap and not when the sheet was made.
    CVSocialSnsService::sharedInstance().socialControllerService()->setSocialUIDelegate(direct);
    sheet->parameters.buttonBlock("blipper");
    ASSERT_TRUE(testsupport::waitFor([&] { return !direct->responses.empty(); }));
    // The answer has arrived without a screen ever being put up.
    EXPECT_FALSE(presentedScreen());
}

TEST_F(CVSocialControllerServiceTest, TheShareListShowsTheCallersNamesOrElseTheConfiguredOnes)
{
    std::shared_ptr<RecordedList> list;
    CVSViewControllerFactory::sharedInstance().registerScreen(2, [&](std::shared_ptr<CVSocialControllerService>) {
        list = std::make_shared<RecordedList>();
        return list;
    });
    // Copied before the call, to compare with what the list is given.
    const CVSocialPlatformNames configured = CVSocialConfigInternal::shareInstance().snsPlatformNames;

    CVSocialSnsService::presentSnsController(
        presenter, std::nullopt, std::string("金价"), {}, std::vector<std::string> { "douban", "blipper" }, delegate);
    ASSERT_TRUE(list);
    // Two lists in this order: the configured names when the list is made, then the caller's over
    // them. The other order would leave the caller's choice overwritten.
    EXPECT_EQ(list->given, (std::vector<CVSocialPlatformNames> { configured, { "douban", "blipper" } }));
    auto shown = std::dynamic_pointer_cast<ui::NavigationController>(presenter->presentedViewController());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->topViewController(), list);
    EXPECT_EQ(CVSocialSnsService::sharedInstance().socialControllerService()->socialData().shareText(), "金价");
    EXPECT_EQ(CVSocialOpAnalytics::shareInstance().opDictionary().at("1"), "1");

    // Without names the list keeps the configured platforms.
    presenter->dismissViewController(false);
    // Emptied so that the next check proves a new list was made and does not find the first one.
    list.reset();
    CVSocialSnsService::presentSnsController(presenter, std::nullopt, std::string("金价"), {}, std::nullopt, delegate);
    ASSERT_TRUE(list);
    // One entry only: a caller without names must not send an empty list after the configured one.
    EXPECT_EQ(list->given, std::vector<CVSocialPlatformNames> { configured });
    EXPECT_TRUE(presenter->presentedViewController());
}

TEST_F(CVSocialControllerServiceTest, OnATabletTheScreensComeInAFormSheetThatTurnsAsTheSettingsSay)
{
    using Style = ui::ViewController::ModalPresentationStyle;
    struct Case {
        const char* idiom;
        Style style;
        unsigned orientations;
    };
    // The orientations are a bit mask: 2 has a single bit set, while 30 is 2 + 4 + 8 + 16, four
    // orientations.
    for (const Case& c : { Case { "phone", Style::FullScreen, 2u }, Case { "pad", Style::FormSheet, 30u } }) {
        ns::Configuration::shared().set("device.idiom", c.idiom);
        // The settings are dropped after the idiom changes, so that they are built again for the
        // new device and not carried over from the round before.
        CVSocialConfigInternal::resetSharedInstance();
        auto wrapped = std::dynamic_pointer_cast<CVSocialNavigationController>(
            service->makeNavigationControllerWithContorller(std::make_shared<ui::ViewController>()));
        ASSERT_TRUE(wrapped) << c.idiom;
        EXPECT_EQ(wrapped->modalPresentationStyle(), c.style) << c.idiom;
        EXPECT_TRUE(wrapped->shouldAutorotate());
        EXPECT_EQ(wrapped->supportedInterfaceOrientations(), c.orientations) << c.idiom;
    }
    // An empty value takes the override away, and the second reset keeps the tablet settings from
    // reaching later tests.
    ns::Configuration::shared().set("device.idiom", ns::Value());
    CVSocialConfigInternal::resetSharedInstance();
}

// The share screens follow and fetch friends on the uncounted road; the
// public operations count them.
TEST_F(CVSocialControllerServiceTest, ScreensFollowAndFetchFriendsWithoutCounting)
{
    auto data = service->socialDataService();
    ASSERT_TRUE(respond([&](CVSocialCompletion done) { data->requestSocialDataWithCompletionInternal(done); }));
    authorise("blipper");
    // The host is what the share screens talk to; it is built on the same service, so both roads
    // end in the same counters.
    CVSControllerServiceHost host(service);
    EXPECT_TRUE(respond([&](CVSocialCompletion done) { host.requestAddFollow("blipper", { "u-1" }, done); }));
    EXPECT_TRUE(respond([&](CVSocialCompletion done) { host.requestSnsFriends("blipper", done); }));
    // A reference to the live counters, so the two checks at the end see the later calls without
    // asking again.
    const auto& counts = CVSocialOpAnalytics::shareInstance().opDictionary();
    EXPECT_FALSE(counts.contains("26"));
    EXPECT_FALSE(counts.contains("25"));

    // The same two operations, now called on the data service directly. Each count is 1 and not 2,
    // so the calls through the host were not added afterwards either.
    EXPECT_TRUE(respond([&](CVSocialCompletion done) { data->requestAddFollow("blipper", { "u-1" }, done); }));
    EXPECT_TRUE(respond([&](CVSocialCompletion done) { data->requestSnsFriends("blipper", done); }));
    EXPECT_EQ(counts.at("26"), "1");
    EXPECT_EQ(counts.at("25"), "1");
}

}  // namespace
