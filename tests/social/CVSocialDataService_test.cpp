/*
 * Drives shares through the data service against a fake server and checks which road each one
 * takes. A single client platform goes to its click handler, which answers later through its
 * service's delegate; a server platform, or several platforms together, become one request with
 * action 5; a platform without an account passes through the login screen first when there is a
 * controller to show it over. The fixture records the completions, the content lent to a handler
 * and the bar notifications, so that a test can tell a missing answer from a repeated one. Tests
 * that need an account call signIn() before they share.
 */
#include "social/CVSocialDataService.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Testing.h"
#include "social/CVSocialConfig.h"
#include "social/CVSocialData.h"
#include "social/CVSocialSnsPlatformInternal.h"
#include "tests/social/SharingCoreTestSupport.h"

#include <gtest/gtest.h>

namespace {

using fakes::FakeSharingServer;
using Json = FakeSharingServer::Json;
using sharingtest::SharingCoreTest;

// One share's outcome, and how often it came.
struct Outcome {
    std::vector<CVSocialResponseEntity> responses;
    CVSocialCompletion completion()
    {
        // The callback keeps this object's address, so an Outcome has to stay in place until its
        // answer has come. Responses are collected, not overwritten, so that a second call shows
        // up in the count.
        return [this](const CVSocialResponseEntity& response) { responses.push_back(response); };
    }
    // 0 means that no answer has come; otherwise the latest answer counts, which matters where one
    // Outcome serves several shares.
    int code() const { return responses.empty() ? 0 : responses.back().responseCode; }
};

class CVSocialDataServiceTest : public SharingCoreTest {
protected:
    void SetUp() override
    {
        SharingCoreTest::SetUp();
        service = CVSocialDataService::defaultDataService();
        // The observer captures the fixture, so TearDown has to remove it before the fixture goes
        // away.
        barObserver =
            ns::NotificationCenter::defaultCenter().addObserver(CVSocialDataService::kUpdateSocialBarNotification,
                nullptr, [this](const ns::Notification&) { ++barUpdates; });
    }

    void TearDown() override
    {
        ns::NotificationCenter::defaultCenter().removeObserver(barObserver);
        SharingCoreTest::TearDown();
    }

    // The bar and the user are known, and the user has a Blipper account on
    // the service and in the client.
    void signIn()
    {
        // The order matters: this request makes the uid known, the server's account is filed under
        // that uid, and the second request then brings the account to the client.
        ASSERT_EQ(
            respond([&](CVSocialCompletion done) { service->requestSocialDataWithCompletion(done); })->responseCode,
            200);
        server->addAccount(*CVSUserManager::shareInstance().uid(), "blipper", "b-42", "陈小明");
        ASSERT_EQ(
            respond([&](CVSocialCompletion done) { service->requestSocialAccountWithCompletion(done); })->responseCode,
            200);
        ASSERT_TRUE(CVSocialAccountManager::isOauthAndTokenNotExpired("blipper"));
    }

    // A client platform whose share action records what it was lent and
    // keeps the service it was given, as the Mingle handler's does.
    void addClientPlatform(const std::string& name, int type)
    {
        auto platform = std::make_shared<CVSocialSnsPlatform>(name);
        platform->shareToType = type;
        // The content is copied out here, during the call, because the service puts the record's
        // own content back once the handler returns. The service is kept so that handlerAnswers()
        // can reply later.
        platform->snsClickHandler = [this](std::shared_ptr<ui::ViewController>,
                                        std::shared_ptr<CVSocialControllerService> given, bool) {
            CVSocialData& record = given->socialData();
            lentText = record.shareText();
            lentResourceType = record.urlResource()->resourceType();
            lentURL = record.urlResource()->url();
            handlerService = given;
        };
        CVSocialConfig::addSocialSnsPlatform({ platform });
    }

    // The handler reports the share's outcome to its service's delegate.
    void handlerAnswers(int code)
    {
        // Needs a client platform's handler to have run before, since handlerService is null until
        // then.
        CVSocialResponseEntity response;
        response.responseCode = code;
        response.responseType = 5;
        handlerService->socialUIDelegate()->didFinishGetCVSocialDataInViewController(response);
    }

    // The outcome of a share, once the service or the client answered.
    Outcome share(const std::vector<std::string>& names, std::shared_ptr<ui::ViewController> controller = nullptr)
    {
        Outcome outcome;
        service->postSNSWithTypes(names, std::string("黄金周评"), CVSocialImage {}, std::nullopt, nullptr,
            std::move(controller), outcome.completion());
        testsupport::waitFor([&] { return !outcome.responses.empty(); });
        // Lets a second completion that is still queued arrive, so that a count of one response
        // means something.
        testsupport::drainMainQueue();
        return outcome;
    }

    std::optional<Json> lastShare()
    {
        const auto exchanges = server->exchanges();
        // Searches from the newest exchange back, because other requests may follow a share. The
        // sns field is itself JSON text, mapping platform names to account ids.
        for (auto it = exchanges.rbegin(); it != exchanges.rend(); ++it)
            if (it->action == 5)
                return Json::parse(it->fields["sns"].get<std::string>());
        return std::nullopt;
    }

    std::string toastText()
    {
        // An empty result stands for no toast, which is how the tests check that nothing was
        // shown.
        auto box = window->viewWithTag(CVSocialToast::kToastTag);
        if (!box)
            return "";
        // The box is a button: its own title label stays empty.
        for (const auto& label : ui::testing::findAllOfClass<ui::Label>(box))
            if (!label->text().empty())
                return label->text();
        return "";
    }

    // Shares through the edit screen's road and waits for its toast or bar
    // notification.
    Outcome editScreenShare(const std::string& name)
    {
        Outcome outcome;
        CVSocialDataService::SnsPost post;
        post.snsType = name;
        // The running number gives every post of a test a different text, such as #1 and then #2.
        post.content.content = "黄金周评 #" + std::to_string(++shares);
        post.content.completion = outcome.completion();
        post.controller = presenter;
        service->postSnsWithDictionary(std::move(post));
        testsupport::waitFor([&] { return !outcome.responses.empty(); });
        // The completion alone is not enough to wait for: the toast or the notification may still
        // be under way when it is called.
        testsupport::waitFor([&] { return idle(); });
        testsupport::drainMainQueue();
        return outcome;
    }

    std::shared_ptr<CVSocialDataService> service;
    ns::ObserverToken barObserver {};
    int barUpdates { 0 };
    int shares { 0 };
    std::optional<std::string> lentText;
    // -1 tells a handler that never ran from one that was lent a resource of type 0.
    int lentResourceType { -1 };
    std::optional<std::string> lentURL;
    // Set only by a client platform's handler, so a null value also proves that a share went
    // another way.
    std::shared_ptr<CVSocialControllerService> handlerService;
};

TEST_F(CVSocialDataServiceTest, NamesTheClientDoesNotKnowCompleteOnceWithoutARequest)
{
    signIn();
    // Taken after signIn(), whose own requests would otherwise be counted.
    const auto before = server->exchanges().size();
    // An unknown name, no name at all and two names whose platforms have not been added here must
    // end alike: one answer, 5050, and nothing sent.
    for (const std::vector<std::string>& names : { std::vector<std::string> { "nowhere" }, std::vector<std::string> {},
             std::vector<std::string> { "facebook" }, std::vector<std::string> { "mgsession" } }) {
        SCOPED_TRACE(names.empty() ? "none" : names.front());
        Outcome outcome = share(names, presenter);
        ASSERT_EQ(outcome.responses.size(), 1u);
        EXPECT_EQ(outcome.code(), 5050);
    }
    // "facebook" without its optional handler, the server's own road too.
    Outcome outcome;
    service->postSNSWithTypes({ "facebook" }, std::string("x"), {}, std::nullopt, nullptr, outcome.completion());
    EXPECT_TRUE(testsupport::waitFor([&] { return outcome.code() == 5050; }));
    EXPECT_EQ(server->exchanges().size(), before);
}

TEST_F(CVSocialDataServiceTest, AClientPlatformBorrowsTheContentAndItsAnswerIsHeardOnce)
{
    addClientPlatform("mgsession", 15);
    CVSocialData& record = CVSocialData::defaultData();
    record.setShareText("原来的文字");
    record.setUrlResource(CVSocialUrlResource::initWithSnsResourceType(2, "http://v/1"));

    Outcome outcome;
    service->postSNSWithTypes(
        { "mgsession" }, std::string("黄金周评"), {}, std::nullopt, nullptr, presenter, outcome.completion());
    EXPECT_EQ(lentText, "黄金周评");
    EXPECT_EQ(lentResourceType, 0);
    EXPECT_EQ(lentURL, std::nullopt);
    EXPECT_EQ(record.shareText(), "原来的文字");
    EXPECT_EQ(record.urlResource()->resourceType(), 2);
    EXPECT_EQ(record.urlResource()->url(), "http://v/1");
    testsupport::drainMainQueue();
    // The hand-over itself is no outcome; the caller hears nothing until the handler answers.
    EXPECT_TRUE(outcome.responses.empty());

    handlerAnswers(200);
    handlerAnswers(200);  // a late or repeated hand-back
    ASSERT_EQ(outcome.responses.size(), 1u);
    EXPECT_EQ(outcome.code(), 200);

    // A new hand-over gives up the one still waiting: its caller hears 5051.
    Outcome first, second;
    service->postSNSWithTypes(
        { "mgsession" }, std::string("一"), {}, std::nullopt, nullptr, presenter, first.completion());
    service->postSNSWithTypes(
        { "mgsession" }, std::string("二"), {}, std::nullopt, nullptr, presenter, second.completion());
    testsupport::drainMainQueue();
    EXPECT_EQ(first.code(), 5051);
    // This answer belongs to the second share only. The first already had its 5051 and must stay
    // at one response.
    handlerAnswers(5052);
    EXPECT_EQ(second.code(), 5052);
    EXPECT_EQ(first.responses.size(), 1u);
}

TEST_F(CVSocialDataServiceTest, AServerPlatformAloneOrSeveralPlatformsPostAsOneShare)
{
    signIn();
    addClientPlatform("mgsession", 15);
    // Authorised: straight to the service.
    Outcome outcome = share({ "blipper" }, presenter);
    EXPECT_EQ(outcome.code(), 200);
    EXPECT_EQ(lastShare(), (Json { { "blipper", "b-42" } }));

    // Several names, a client one among them: one multi-share of the
    // service, no handler.
    outcome = share({ "blipper", "mgsession" }, presenter);
    EXPECT_EQ(outcome.code(), 200);
    // The client platform has no account here, so it travels with an empty id beside the real one.
    EXPECT_EQ(lastShare(), (Json { { "blipper", "b-42" }, { "mgsession", "" } }));
    EXPECT_FALSE(handlerService);

    // Not authorised and no screen to log in over: sent all the same (the
    // service gets no account for it).
    auto shareCount = [&] {
        // Counts requests with action 5 alone, so that other traffic does not disturb the
        // comparison.
        const auto exchanges = server->exchanges();
        return std::count_if(exchanges.begin(), exchanges.end(), [](const auto& e) { return e.action == 5; });
    };
    const auto before = shareCount();
    outcome = share({ "douban" });
    EXPECT_EQ(outcome.responses.size(), 1u);
    EXPECT_EQ(shareCount(), before + 1);
}

TEST_F(CVSocialDataServiceTest, SeveralClientPlatformsGoStraightToTheService)
{
    signIn();
    addClientPlatform("mgsession", 15);
    addClientPlatform("mgtimeline", 16);
    // One client name would go to its handler; two make a multi-share even though no server
    // platform is among them.
    Outcome outcome = share({ "mgsession", "mgtimeline" }, presenter);
    EXPECT_EQ(outcome.responses.size(), 1u);
    EXPECT_FALSE(handlerService);
    EXPECT_EQ(lastShare(), (Json { { "mgsession", "" }, { "mgtimeline", "" } }));
}

TEST_F(CVSocialDataServiceTest, AnUnauthorisedShareLogsInFirstThenPostsFromTheLogin)
{
    signIn();
    // No login screen in the program: the login fails and the share ends.
    Outcome outcome = share({ "douban" }, presenter);
    EXPECT_EQ(outcome.code(), 5051);

    registerScreens({ 3, 7 });
    // Reuses the Outcome that already holds the failed share, which is why the wait below looks
    // for two responses.
    service->postSNSWithTypes(
        { "douban" }, std::string("黄金周评"), {}, std::nullopt, nullptr, presenter, outcome.completion());
    auto login = presentedScreen();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->type, 7);
    // The account has to exist on the server and in the client, with its id, before the login
    // reports success: the share is posted from that report and must carry d-7.
    server->addAccount(*CVSUserManager::shareInstance().uid(), "douban", "d-7", "陈小明");
    authorise("douban");
    CVSocialAccountManager::socialAccountDictionary().at("douban")->usid = "d-7";
    CVSocialResponseEntity done;
    done.responseCode = 200;
    done.viewControllerType = CVSViewControllerTypeOauth;
    login->service->socialUIDelegate()->didFinishGetCVSocialDataInViewController(done);
    presenter->dismissViewController(false);
    ASSERT_TRUE(testsupport::waitFor([&] { return outcome.responses.size() == 2; }));
    EXPECT_EQ(outcome.code(), 200);
    EXPECT_EQ(lastShare(), (Json { { "douban", "d-7" } }));
    // at() throws when the entry is missing, so an uncounted share fails here as well.
    EXPECT_EQ(CVSocialOpAnalytics::shareInstance().opDictionary().at("4+14-14"), "1");
}

// The edit screen's road shows the outcome: the toasts of a failure on the
// platform, by its own entry of the reply; the bar is refreshed after a
// success.
TEST_F(CVSocialDataServiceTest, EditScreenSharesShowTheirOutcome)
{
    signIn();
    struct Case {
        const char* name;
        int status;
        const char* toast;
    };
    // The reply's overall status stays 510 while the platform's own entry varies: 5016 shows the
    // toast for repeated text, and the unlisted 4242 falls back to the plain failure. The expired
    // case must be last, because it removes the account the others need.
    const Case cases[] = {
        { "barred", 505, "对不起，因为违反了用户协议您已被禁言" },
        { "failed", 510, "分享失败" },
        { "empty", 5007, "消息为空，分享失败" },
        { "repeated", 5016, "由于文字重复，分享失败" },
        { "not authorised", 99999, "用户没有授权，分享失败" },
        { "unknown", 4242, "分享失败" },
        { "expired", 5027, "由于授权过期，分享失败" },
    };
    // Gives a second account, which has to survive the expiry of the first and then serves the
    // share that meets a busy server.
    authorise("tencent");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Another platform's entry comes first: it must not be the one read.
        server->script(5,
            fakes::FakeHttpServer::Reply(*server->encipher(Json {
                { "st", 510 }, { "data", { { "aaa", { { "st", 200 } } }, { "blipper", { { "st", c.status } } } } } }
                                                               .dump())));
        Outcome outcome = editScreenShare("blipper");
        EXPECT_EQ(outcome.code(), 510);
        EXPECT_EQ(toastText(), c.toast);
    }
    // The expired account is gone; the others stay.
    EXPECT_FALSE(CVSocialAccountManager::socialAccountDictionary().contains("blipper"));
    EXPECT_TRUE(CVSocialAccountManager::socialAccountDictionary().contains("tencent"));

    // The body is not an enciphered reply, so the share ends with 5050 and the network toast.
    server->script(5, fakes::FakeHttpServer::Reply("<html>busy</html>", 503));
    EXPECT_EQ(editScreenShare("tencent").code(), 5050);
    EXPECT_EQ(toastText(), "网络异常，分享失败");
    // Eight shares failed in this test, and none of them may refresh the bar.
    EXPECT_EQ(barUpdates, 0);
}

TEST_F(CVSocialDataServiceTest, ASuccessRefreshesTheBarAndToastsForServerPlatformsOnly)
{
    signIn();
    EXPECT_EQ(editScreenShare("blipper").code(), 200);
    EXPECT_TRUE(testsupport::waitFor([&] { return barUpdates == 1; }));
    EXPECT_EQ(toastText(), "发送成功");
    // Clears the first toast; otherwise the empty text expected below would find it still on the
    // window.
    window->viewWithTag(CVSocialToast::kToastTag)->removeFromSuperview();

    addClientPlatform("mgsession", 15);
    Outcome outcome;
    CVSocialDataService::SnsPost post;
    post.snsType = "mgsession";
    post.content.completion = outcome.completion();
    post.controller = presenter;
    service->postSnsWithDictionary(std::move(post));
    handlerAnswers(200);
    EXPECT_TRUE(testsupport::waitFor([&] { return barUpdates == 2; }));
    EXPECT_EQ(outcome.code(), 200);
    EXPECT_EQ(toastText(), "");

    // A cancelled share shows nothing.
    CVSocialDataService::ShareContent content;
    content.completion = outcome.completion();
    service->postSnsWithDictionary({ "mgsession", content, presenter });
    // The same Outcome is used again, so code() now gives 5052 in place of the earlier 200.
    handlerAnswers(5052);
    testsupport::drainMainQueue();
    EXPECT_EQ(outcome.code(), 5052);
    EXPECT_EQ(toastText(), "");
}

}  // namespace
