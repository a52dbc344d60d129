// The share edit screen: the counter as a table, the send checks, the
// follow offer, deleting the preview, and the toasts of the service's
// answers, against the fake sharing service over loopback.

#include "social/CVShareEditViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/Window.h"
#include "social/CVSocialAccountManager.h"
#include "social/CVSocialConfig.h"
#include "social/CVSocialData.h"
#include "social/CVSocialUIDelegate.h"
#include "tests/social/ShareScreenTest.h"
#include "tests/support/PngPath.h"

#include <gtest/gtest.h>

namespace {

namespace uitest = ui::testing;
using Edit = CVShareEditViewController;

// The count is of pieces, not bytes: 141 times "汉" is 423 bytes of UTF-8. A count of zero gives an
// empty text.
std::string repeated(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

TEST(CVShareEditCounter, ChineseCountsTwiceLatinAndALinkIsAFixedLength)
{
    struct Case {
        const char* what;
        std::string text;
        const char* platform;
        int left;
    };
    const Case cases[] = {
        { "empty", "", "tencent", 140 },
        { "280 Latin letters", repeated("a", 280), "tencent", 0 },
        { "281 Latin letters round up", repeated("a", 281), "tencent", -1 },
        { "141 Chinese characters", repeated("汉", 141), "tencent", -1 },
        { "a link alone", "http://www.example.com/abcdefghijklmnopqrstuvwxyz0123456789", "tencent", 129 },
        { "a link alone on blipper", "https://quotes.example.cn/gold/2026/XAU%E4%BB%B7", "blipper", 130 },
        { "a link between words", "金价 http://a.cn/x 看涨", "tencent", 140 - 2 - 11 - 2 - 1 },
        { "a link glued to text counts its bytes", "金价http://a.cn", "tencent", 140 - 8 },
        { "a path with other characters counts its bytes", "http://a.cn/a-b", "tencent", 140 - 8 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Edit::remainingCharacters(c.text, c.platform), c.left) << c.what;
}

class CVShareEditViewControllerTest : public sharingtest::ShareScreenTest {
protected:
    void SetUp() override
    {
        ShareScreenTest::SetUp();
        // The first test leaves this flag set in the standard defaults, and a set flag hides the
        // follow button, so each test starts without it.
        ns::UserDefaults::standard().removeObjectForKey(Edit::followDefaultsKey("blipper"));
        record = shareRecord("edit-1");
        // The base fixture must have set a user id by now, since the optional is read without a
        // check.
        uid = *CVSUserManager::shareInstance().uid();
    }
    // The user has a Blipper account on the service and in the client.
    void logIn()
    {
        // The id and name given to the service match those stored in the client below; both sides
        // have to know the same account.
        server->addAccount(uid, "blipper", "b200", "老李");
        auto account = CVSocialAccountEntity::initWithPlatformName("blipper");
        account->usid = "b200";
        account->userName = "老李";
        account->accessToken = "tok";
        CVSocialAccountManager::setSnsAccount(account);
    }
    // Each call makes a new screen on the same host, so a test fills the record first and then
    // opens.
    std::shared_ptr<Edit> open()
    {
        auto screen = std::make_shared<Edit>(host);
        show(screen);
        return screen;
    }
    void send(Edit& screen) { screen.pressSend(); }
    // Picks the share requests, action 5, out of everything the server has received, follows and
    // other calls included. The result is a snapshot: call it again after another send.
    std::vector<fakes::FakeSharingServer::Exchange> shares()
    {
        std::vector<fakes::FakeSharingServer::Exchange> found;
        for (auto& exchange : server->exchanges())
            if (exchange.action == 5)
                found.push_back(exchange);
        return found;
    }
    // Empty when nothing is on top or when the top one is not an alert view, such as an action
    // sheet, so a missing alert fails the comparison instead of crashing.
    std::string alertMessage()
    {
        auto alert = std::dynamic_pointer_cast<ui::AlertView>(uitest::topAlert());
        return alert ? alert->message() : std::string();
    }

    std::unique_ptr<CVSocialData> record;
    std::string uid;
};

// Follows one share from the opened screen to the request the service received, then opens a
// second screen to see that the follow is offered only once.
TEST_F(CVShareEditViewControllerTest, SendsTheTextWithThePictureAndFollowsOnce)
{
    logIn();
    record->setShareText("伦敦金收涨 http://q.example.cn/xau");
    auto picture = ui::Image::named("alarmClock");
    // The image is dereferenced on the next line, so a missing one has to end the test here.
    ASSERT_TRUE(picture.cgImage());
    record->setShareImage(*picture.cgImage());
    // The follow button shows because the host names an account to follow for the platform;
    // without an entry it stays hidden, as the next test sees.
    host->follows["blipper"] = "official-1";
    auto screen = open();
    EXPECT_EQ(screen->title(), "分享至Blipper");
    // 5 Chinese characters, a blank and a link (10 on Blipper).
    EXPECT_EQ(screen->countLabel()->text(), "125");
    ASSERT_TRUE(screen->shareImageButton());
    EXPECT_FALSE(screen->followButton()->isHidden());
    EXPECT_EQ(screen->followButton()->tag(), Edit::kFollowOn);
    EXPECT_EQ(screen->snsNameLabel()->text(), "老李");
    ASSERT_TRUE(uitest::writePNG(*window, testsupport::pngPath("share-edit.png")));

    // A friend picked in the picker lands in the text.
    screen->itemClicked("@laowang");
    // The name is set between blanks, and the one behind it must survive: the text the service
    // receives below ends with it too.
    EXPECT_TRUE(screen->textView()->text().ends_with(" @laowang "));

    // Owned by the test: a test that ends early leaves no observer behind.
    auto updates = std::make_shared<int>(0);
    ns::NotificationCenter::defaultCenter().addObserver(
        updates, Edit::kUpdateSocialBarNotification, nullptr, [](int& count, const ns::Notification&) { ++count; });
    send(*screen);
    // Checked without waiting: the screen closes as soon as the text is sent, and the toast
    // follows when the answer arrives.
    EXPECT_EQ(host->closes, 1);
    ASSERT_TRUE(testsupport::waitFor([&] { return !host->toasts.empty(); }));
    EXPECT_EQ(host->toasts, (std::vector<std::string> { "发送成功" }));
    EXPECT_EQ(*updates, 1);
    ASSERT_EQ(host->results.size(), 1u);
    EXPECT_EQ(host->results[0].responseCode, 200);
    EXPECT_EQ(host->results[0].viewControllerType, 3);
    auto sent = shares();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fields["ct"], "伦敦金收涨 http://q.example.cn/xau @laowang ");
    EXPECT_TRUE(sent[0].pictureFileName);
    // The follow is a request of its own and may still be under way when the toast shows, so
    // everything has to settle before the exchanges are searched.
    ASSERT_TRUE(testsupport::waitFor([&] { return idle(); }));
    // The follow went to the service and is not offered again.
    bool followed = false;
    for (auto& exchange : server->exchanges())
        followed = followed || (exchange.action == 13 && exchange.fields["fusid"] == "official-1");
    EXPECT_TRUE(followed);
    // This stored flag is what a later screen goes by, so it has to be set before the next open.
    EXPECT_TRUE(ns::UserDefaults::standard().boolForKey(Edit::followDefaultsKey("blipper")));
    EXPECT_TRUE(open()->followButton()->isHidden());
}

TEST_F(CVShareEditViewControllerTest, SendChecksAndADeletedPreviewSendsNoPicture)
{
    logIn();
    // Blanks and line breaks alone count as empty when there is no picture.
    record->setShareText("  \n ");
    auto screen = open();
    EXPECT_FALSE(screen->shareImageButton());
    EXPECT_TRUE(screen->followButton()->isHidden());
    send(*screen);
    EXPECT_EQ(alertMessage(), "分享内容为空");
    // One character over the limit leaves -1. The empty check no longer applies, so the alert must
    // change to the one about length.
    screen->textView()->setText(repeated("汉", 141));
    send(*screen);
    EXPECT_EQ(alertMessage(), "分享内容超过长度限制");
    // A refused send keeps the screen open, so the user can correct the text.
    EXPECT_EQ(host->closes, 0);

    // Blank text with a picture still goes; deleting the picture first
    // sends neither picture nor link.
    record->setShareImage(*ui::Image::named("alarmClock").cgImage());
    // A new screen, since the first was opened before the record had a picture.
    auto withPicture = open();
    withPicture->textView()->setText(" ");
    ASSERT_TRUE(withPicture->shareImageButton());
    withPicture->selectImage();
    // The sheet asking about the picture is found the same way as an alert, then checked for its
    // kind.
    auto sheet = std::dynamic_pointer_cast<ui::ActionSheet>(uitest::topAlert());
    ASSERT_TRUE(sheet);
    // Calls the sheet's answer by hand, as if the user had chosen the destructive button, which
    // takes the preview away.
    withPicture->actionSheetClickedButtonAtIndex(*sheet, sheet->destructiveButtonIndex());
    EXPECT_FALSE(withPicture->shareImageButton());
    // With the picture gone a blank text would be refused again, so the text has to hold
    // something.
    withPicture->textView()->setText("删掉图片再发");
    send(*withPicture);
    ASSERT_TRUE(testsupport::waitFor([&] { return !host->toasts.empty(); }));
    // One request in all: the two refused sends above never reached the service.
    ASSERT_EQ(shares().size(), 1u);
    EXPECT_FALSE(shares()[0].pictureFileName);
    EXPECT_FALSE(shares()[0].fields.contains("furl"));

    // Exactly no character left still goes.
    auto full = open();
    // 140 characters leave 0, and only a negative rest is refused; 141 was turned away above.
    full->textView()->setText(repeated("汉", 140));
    send(*full);
    // The toasts pile up on the host, so the second send is finished when there are two of them.
    ASSERT_TRUE(testsupport::waitFor([&] { return host->toasts.size() == 2; }));
    ASSERT_EQ(shares().size(), 2u);
    EXPECT_EQ(shares()[1].fields["ct"], repeated("汉", 140));
}

TEST_F(CVShareEditViewControllerTest, RefusalsEndInTheirToasts)
{
    logIn();
    record->setShareText("黄金");
    struct Case {
        std::optional<nlohmann::json> data;
        int status;
        const char* toast;
    };
    // The toast comes from the status under the platform's own name, as a number or as a string,
    // and not from the outer one. A status without a text of its own gives the general failure; a
    // reply that holds only another platform, or no data at all, reads as a network failure. The
    // expired authorisation has to stay last, because it removes the account that the other cases
    // need.
    const Case cases[] = {
        { nlohmann::json { { "blipper", { { "st", 5016 } } } }, 510, "文字内容重复" },
        { nlohmann::json { { "blipper", { { "st", "505" } } } }, 510, "对不起，因为违反了用户协议您已被禁言" },
        { nlohmann::json { { "blipper", { { "st", 510 } } } }, 510, "分享失败" },
        { nlohmann::json { { "douban", { { "st", 5016 } } } }, 510, "网络不给力" },
        { std::nullopt, 500, "网络不给力" },
        { nlohmann::json { { "blipper", { { "st", 5027 } } } }, 510, "授权过期" },
    };
    for (const Case& c : cases) {
        nlohmann::json reply = { { "st", c.status }, { "msg", "refused" } };
        if (c.data)
            reply["data"] = *c.data;
        // The client expects an enciphered body, so the reply is enciphered before it takes the
        // place of the server's normal answer to action 5.
        server->script(5, fakes::FakeHttpServer::Reply(*server->encipher(reply.dump())).type("text/html"));
        // Cleared before the send, so that the front toast belongs to this case and not to the one
        // before.
        host->toasts.clear();
        send(*open());
        ASSERT_TRUE(testsupport::waitFor([&] { return !host->toasts.empty(); })) << c.toast;
        EXPECT_EQ(host->toasts.front(), c.toast);
    }
    // An expired authorisation forgets the account: the next share logs in.
    EXPECT_FALSE(CVSocialAccountManager::isOauthWithPlatform("blipper"));
    // Takes the scripted answer away again.
    server->script(5, std::nullopt);
}

TEST_F(CVShareEditViewControllerTest, OnATabletTheSheetTakesTheSetSizeAndTheKeyboardStaysThroughTurns)
{
    logIn();
    record->setShareText("伦敦金 夜盘收涨");
    // The device and the size are set before the screen is made, as the layout is chosen for the
    // device.
    useTablet();
    CVSocialConfig::setBoundsSizeForiPad({ 500, 600 });
    auto screen = std::make_shared<Edit>(host);
    auto sheet = presentInSheet(screen);
    EXPECT_EQ(screen->layoutName(), "CVShareEditViewControlleriPad");
    EXPECT_EQ(panel(*sheet).bounds(), ui::Rect(0, 0, 500, 600));
    EXPECT_EQ(panel(*sheet).center(), window->bounds().mid());
    // The screen reaches the lower edge of the 600 high sheet, leaving no gap there.
    EXPECT_EQ(screen->view()->frame().maxY(), 600);
    ASSERT_TRUE(uitest::writePNG(*window, testsupport::pngPath("share-edit-tablet.png")));
    // The account panel is always in view: the keyboard does not toggle it.
    ASSERT_TRUE(screen->textView()->isFirstResponder());
    screen->changeAccount();
    EXPECT_TRUE(screen->textView()->isFirstResponder());

    // An allowed turn brings the keyboard back; the sheet stays in the middle.
    screen->textView()->resignFirstResponder();
    // Device and interface name the landscape sides the other way round: a device turned left
    // shows an interface turned right.
    ui::Device::setOrientation(ui::DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(ui::Application::shared().statusBarOrientation(), ui::InterfaceOrientation::LandscapeRight);
    EXPECT_TRUE(screen->textView()->isFirstResponder());
    EXPECT_EQ(panel(*sheet).center(), window->bounds().mid());
    EXPECT_EQ(panel(*sheet).bounds(), ui::Rect(0, 0, 500, 600));

    // A turn the settings refuse changes nothing.
    CVSocialConfigInternal::shareInstance().socialInterfaceOrientations = 1u << 3;
    screen->textView()->resignFirstResponder();
    // Portrait is not in the mask set above, so the status bar stays as the earlier turn left it,
    // and the keyboard put away just before stays away.
    ui::Device::setOrientation(ui::DeviceOrientation::Portrait);
    EXPECT_EQ(ui::Application::shared().statusBarOrientation(), ui::InterfaceOrientation::LandscapeRight);
    EXPECT_FALSE(screen->textView()->isFirstResponder());
}

// The host puts its own delegate in place while the login runs. The caller's has to return on both
// ways out: on the phone through the login's completion, on the tablet when the page is popped
// without one.
TEST_F(CVShareEditViewControllerTest, ALoginToAnotherAccountGivesTheCallersUIDelegateBack)
{
    // Adds nothing to the interface, since the test only compares which object is the delegate.
    class Caller : public CVSocialUIDelegate { };
    auto caller = std::make_shared<Caller>();
    host->loginStandIn = std::make_shared<Caller>();
    logIn();
    // The phone goes first because the switch to the tablet is not undone inside the loop.
    for (bool tablet : { false, true }) {
        if (tablet)
            useTablet();
        // Set again in each round and before the screen is made, so both rounds start from the
        // caller's delegate.
        host->uiDelegate = caller;
        auto screen = std::make_shared<Edit>(host);
        auto sheet = tablet ? presentInSheet(screen) : nullptr;
        if (!tablet)
            show(screen);
        screen->oauthToSns();
        // The host holds the delegate weakly, hence the lock(); the test itself keeps the caller
        // alive.
        EXPECT_EQ(host->uiDelegate.lock(), host->loginStandIn);
        if (tablet) {
            // The login page comes and goes without finishing.
            sheet->pushViewController(std::make_shared<ui::ViewController>(), false);
            // Popping shows the edit screen again, and this alone has to bring the caller's
            // delegate back, as no completion has run.
            sheet->popViewController(false);
            // The page took its completion with it.
            host->pendingLogin = nullptr;
        } else {
            // The completion is moved out of the host before it runs, so the slot is already empty
            // during the call and it cannot be run a second time from there.
            std::exchange(host->pendingLogin, nullptr)(CVSocialResponseEntity());
        }
        EXPECT_EQ(host->uiDelegate.lock(), caller) << (tablet ? "tablet" : "phone");
        ASSERT_TRUE(testsupport::waitFor([&] { return idle(); }));
        if (tablet)
            navigation->dismissViewController(false);
    }
}

// The tool bar rests on the keyboard the view kit reports, whatever its
// depth, and the account panel takes the keyboard's place.
TEST_F(CVShareEditViewControllerTest, TheToolBarRestsOnTheKeyboardTheViewKitReports)
{
    auto screen = open();
    const double height = screen->view()->bounds().height();
    // Before any notification the screen goes by the resting frame. The text view gets what is
    // left of the height after the 44 of the tool bar and the depth of the keyboard.
    EXPECT_DOUBLE_EQ(screen->textView()->frame().height(), height - 44 - ui::Keyboard::restingFrame().height());
    for (double depth : { 253.0, 180.0 }) {
        // Where the keyboard comes from is another depth: only its end counts.
        const ui::Rect begin { 0, 568, 320, 300 };
        // The frame ends at the bottom of a 568 high window: a depth of 253 starts at 315, and one
        // of 180 at 388.
        const ui::Rect end { 0, 568 - depth, 320, depth };
        ns::NotificationCenter::defaultCenter().post(
            ui::Keyboard::kWillShowNotification, nullptr, ui::Keyboard::userInfo(begin, end));
        EXPECT_DOUBLE_EQ(screen->textView()->frame().height(), height - 44 - depth) << depth;
    }
    // Gone from view, the screen leaves another screen's keyboard alone.
    screen->viewWillDisappear(false);
    // 300 differs from both depths above, so a screen that still listened would change its height
    // and fail the check.
    const ui::Rect other { 0, 568 - 300, 320, 300 };
    ns::NotificationCenter::defaultCenter().post(
        ui::Keyboard::kWillShowNotification, nullptr, ui::Keyboard::userInfo(other, other));
    // 180 is the last depth the screen took while it was in view.
    EXPECT_DOUBLE_EQ(screen->textView()->frame().height(), height - 44 - 180);
}

TEST(CVShareEditURLDecoding, EscapesAreReplacedAndBrokenOnesKept)
{
    // Three escapes in a row can be the bytes of one character: %E4%BB%B7 becomes 价. A plus stays
    // a plus, unlike in form decoding. A percent sign without two hex digits behind it is kept as
    // it stands, whether the text ends there ("100%") or other letters follow ("%zz").
    struct Case {
        const char* text;
        const char* decoded;
    } cases[] = {
        { "a%20b", "a b" },
        { "XAU%E4%BB%B7", "XAU价" },
        { "http%3A%2F%2Fq.cn", "http://q.cn" },
        { "a+b", "a+b" },
        { "100%", "100%" },
        { "%zz", "%zz" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Edit::URLDecodedString(c.text), c.decoded) << c.text;
}

}  // namespace
