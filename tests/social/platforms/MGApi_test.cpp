/*
 * Exercises the Mingle client from the application's side, with the test itself playing Mingle. A
 * request goes out as an opened URL, with its message on the general pasteboard for sendReq; the
 * test then stores an answer there or puts it into the URL, and passes that URL to handleOpenURL.
 * Whether an answer is accepted depends on what the client is waiting for, so the order of sends
 * and answers matters in these tests. The client, the application object, the pasteboards and the
 * configuration are shared state, which the fixture resets around each test. Registration comes
 * before any send, because the app id names both the URLs and the pasteboard entry.
 */
#include "platform/foundation/Clock.h"
#include "platform/uikit/Application.h"
#include "social/platforms/MMApiRegister.h"
#include "social/platforms/NSStringURLArgumentsAdditions.h"
#include "tests/social/platforms/MingleTestSupport.h"

#include <gtest/gtest.h>

namespace {

using mingletest::kAppId;
using mingletest::RecordingDelegate;

class MGApiTest : public testsupport::MainLoopTest {
protected:
    void SetUp() override
    {
        mingletest::resetMingle();
        ui::Application::resetShared();
        // Makes "mingle" count as an openable scheme, so the sends succeed although no second
        // program runs.
        ns::Configuration::shared().set("application.openableURLSchemes", ns::Value::array({ "mingle" }));
    }
    void TearDown() override
    {
        // Null takes the override out again, so later tests see the configured schemes.
        ns::Configuration::shared().set("application.openableURLSchemes", nullptr);
        ui::Application::resetShared();
        mingletest::resetMingle();
        MainLoopTest::TearDown();
    }

    // Leaves the client waiting for a share answer. A failed ASSERT in here ends this helper but
    // not the calling test, which carries on with its next line.
    static void sendShare()
    {
        SendMessageToMGReq request;
        request.bText = true;
        request.text = "hello";
        ASSERT_TRUE(MGApi::sendReq(&request));
    }

    // Leaves the client waiting for a login answer that carries this state.
    static void sendLogin(const char* state)
    {
        SendAuthReq login;
        login.scope = "snsapi_userinfo";
        login.state = state;
        ASSERT_TRUE(MGApi::sendReq(&login));
    }

    // Plays Mingle's half of the hand-over: the message is stored under our app id, and the test
    // must still call handleOpenURL to have it read.
    static void mingleAnswers(ns::Value message)
    {
        mingletest::putOnGeneralPasteboard({ { kAppId, std::move(message) } });
    }

    RecordingDelegate delegate;
};

TEST_F(MGApiTest, UrlFormsAndEscaping)
{
    EXPECT_FALSE(MGApi::isMGAppInstalled());  // no app id yet
    EXPECT_FALSE(MGApi::registerApp(""));
    ASSERT_TRUE(MGApi::registerApp(kAppId));
    EXPECT_TRUE(MGApi::isMGAppInstalled());
    EXPECT_TRUE(MGApi::isMGAppSupportApi());
    EXPECT_EQ(MingleApiUtil::getMingleUrl(kAppId, ""), "mingle://app/mg7e3b90a4c51d2f68/");
    EXPECT_EQ(MingleApiUtil::getAppUrlWithPlatformId("mgx"), "mgx://platformId=mingle");
    EXPECT_EQ(MingleApiUtil::getAppUrlWithPlatformId("mgx", "a=1"), "mgx://platformId=mingle/a=1");
    EXPECT_FALSE(MingleApiUtil::getMingleUrl(""));
    EXPECT_TRUE(MingleApiUtil::isAppOpenUrl("mg7e3b90a4c51d2f68://x", kAppId));
    // The scheme alone is not enough; the full "://" has to follow the app id.
    EXPECT_FALSE(MingleApiUtil::isAppOpenUrl("mg7e3b90a4c51d2f68:/x", kAppId));

    using namespace NSStringURLArgumentsAdditions;
    // Escaping works on UTF-8 bytes, so the one Chinese character becomes three escapes, and a
    // space becomes %20 rather than a plus.
    EXPECT_EQ(gtm_stringByEscapingForURLArgument("a&b=c+d e/中"), "a%26b%3Dc%2Bd%20e%2F%E4%B8%AD");
    // A literal plus turns into a space while %2B stays a plus, so the plus signs must be replaced
    // before the percent escapes are decoded.
    EXPECT_EQ(gtm_stringByUnescapingFromURLArgument("a+b%2Bc"), "a b+c");
    // "\x" and "\X" both act as a percent sign here: \x41 becomes A, the plus a space, and \X42
    // becomes B.
    EXPECT_EQ(gtm_stringByEncodeByJsonAndUrlEncode("\\x41+\\X42"), "A B");
    // E4 opens a three-byte UTF-8 sequence that never continues, so there is no value instead of a
    // broken text.
    EXPECT_FALSE(gtm_stringByUnescapingFromURLArgument("%E4"));

    // Login through the URL, state escaped (empty when none).
    SendAuthReq login;
    login.scope = "snsapi_userinfo";
    ASSERT_TRUE(MGApi::auth(&login));
    login.state = "a&b";
    ASSERT_TRUE(MGApi::auth(&login));
    login.scope = "";
    EXPECT_FALSE(MGApi::auth(&login));
    PayReq payment;
    payment.package = "p";
    payment.partnerId = "1";
    payment.prepayId = "2";
    payment.nonceStr = "n";
    payment.sign = "";
    EXPECT_FALSE(MGApi::pay(&payment));
    payment.sign = "s=1";
    payment.timeStamp = 1700000000;
    ASSERT_TRUE(MGApi::pay(&payment));
    const auto& opened = ui::Application::shared().openedURLs();
    // Five calls, three URLs: the login with an empty scope and the payment with an empty sign are
    // refused before anything is opened.
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], "mingle://app/mg7e3b90a4c51d2f68/auth/?scope=snsapi_userinfo&state=");
    EXPECT_EQ(opened[1], "mingle://app/mg7e3b90a4c51d2f68/auth/?scope=snsapi_userinfo&state=a%26b");
    // The sign is escaped like any other value, so "s=1" travels as s%3D1 and cannot be split at
    // its own equals sign.
    EXPECT_EQ(opened[2],
        "mingle://app/mg7e3b90a4c51d2f68/pay/?nonceStr=n&package=p&partnerId=1&prepayId=2"
        "&timeStamp=1700000000&sign=s%3D1&signType=SHA1");

    // Parameters: "&", then the first "=", then percent-decoded.
    auto params = MGApi::parseURLParams("code=a%3Db==c&state=x%26y&bare&state2=&code2=%ZZ");
    EXPECT_EQ(params["code"], "a=b==c");
    EXPECT_EQ(params["state"], "x&y");
    EXPECT_EQ(params["state2"], "");
    EXPECT_FALSE(params.contains("bare"));
    EXPECT_FALSE(params.contains("code2"));
}

TEST_F(MGApiTest, ShareAnswersAreTakenOnlyWhileAShareWaits)
{
    ASSERT_TRUE(MGApi::registerApp(kAppId));
    const std::string url = std::string(kAppId) + "://platformId=mingle";
    ns::Value answer = { { "command", "2020" }, { "result", "0" }, { "account", "acc1" } };

    // No hand-over of ours: a forged answer is refused.
    mingleAnswers(answer);
    EXPECT_FALSE(MGApi::handleOpenURL(url, &delegate));
    EXPECT_TRUE(delegate.responses.empty());

    sendShare();
    EXPECT_EQ(ui::Application::shared().openedURLs().back(), "mingle://app/mg7e3b90a4c51d2f68/sendreq/?");
    EXPECT_TRUE(MGApi::isAwaitingAnswer());
    // Not Mingle's answer, or no delegate: nothing read.
    mingleAnswers(answer);
    // Both calls return before the pasteboard is touched; the check below would find it empty if
    // the message had been taken first.
    EXPECT_FALSE(MGApi::handleOpenURL("other://x", &delegate));
    EXPECT_FALSE(MGApi::handleOpenURL(url, nullptr));
    EXPECT_TRUE(mingletest::storedOnGeneralPasteboard());
    // A login answer is not what a share waits for.
    mingleAnswers({ { "command", "2030" }, { "result", "0" } });
    // Neither form of login answer ends the wait: the share answer further down is still accepted.
    EXPECT_FALSE(MGApi::handleOpenURL(url, &delegate));
    EXPECT_FALSE(MGApi::handleOpenURL(std::string(kAppId) + "://oauth?code=c1", &delegate));
    EXPECT_TRUE(delegate.responses.empty());

    // A share may be answered with command 2010 as well as 2020. The result arrives as text, and
    // "-2" becomes the user-cancel code.
    mingleAnswers({ { "command", "2010" }, { "result", "-2" }, { "account", "acc1" }, { "language", "zh_CN" } });
    EXPECT_TRUE(MGApi::handleOpenURL(url, &delegate));
    ASSERT_EQ(delegate.responses.size(), 1u);
    auto response = std::dynamic_pointer_cast<SendMessageToMGResp>(delegate.responses[0]);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->errCode, MGErrCodeUserCancel);
    EXPECT_EQ(response->lang, "zh_CN");
    EXPECT_EQ(MGApi::conversationAccount(), "acc1");
    // Accepting the answer ends the wait, which is why the repeated answer below is refused.
    EXPECT_FALSE(MGApi::isAwaitingAnswer());
    EXPECT_FALSE(mingletest::storedOnGeneralPasteboard());  // taken

    // Answered once: the same answer again is refused.
    mingleAnswers(answer);
    EXPECT_FALSE(MGApi::handleOpenURL(url, &delegate));
    EXPECT_EQ(delegate.responses.size(), 1u);

    // The account rides on the next message and is then dropped.
    sendShare();
    EXPECT_EQ(mingletest::storedOnGeneralPasteboard()->at(kAppId).value("account", ""), "acc1");
    EXPECT_FALSE(MGApi::conversationAccount());
}

TEST_F(MGApiTest, LoginAnswersMustBringBackTheStateSent)
{
    ASSERT_TRUE(MGApi::registerApp(kAppId));
    const std::string oauth = std::string(kAppId) + "://oauth";
    EXPECT_FALSE(MGApi::handleOpenURL(oauth + "?code=c1&state=s1", &delegate));  // nothing waits

    sendLogin("s1");
    EXPECT_EQ(mingletest::storedOnGeneralPasteboard()->at(kAppId).value("command", ""), "1030");
    // A missing state, a different one and one that differs in case alone all fail, so the
    // comparison is exact. These refusals keep the login waiting, or the right answer after them
    // would fail too.
    for (const char* forged : { "?code=c1", "?code=c1&state=s2", "?code=c1&state=S1" })
        EXPECT_FALSE(MGApi::handleOpenURL(oauth + forged, &delegate)) << forged;
    EXPECT_TRUE(delegate.responses.empty());
    EXPECT_TRUE(MGApi::handleOpenURL(oauth + "?code=c%2B1&state=s1&lang=zh_CN&country=CN", &delegate));
    ASSERT_EQ(delegate.responses.size(), 1u);
    auto auth = std::dynamic_pointer_cast<SendAuthResp>(delegate.responses[0]);
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->errCode, 0);
    // The code is percent-decoded once: c%2B1 becomes c+1, and the plus is not turned into a
    // space.
    EXPECT_EQ(auth->code, "c+1");
    EXPECT_EQ(auth->state, "s1");
    EXPECT_EQ(auth->lang, "zh_CN");

    struct Case {
        const char* query;
        int errCode;
    };
    // Both count as handled and reach the delegate as errors without a code: "authdeny" in place
    // of a code means denied, and no code at all is the common error. The login is sent again in
    // each round because an answer ends the wait.
    for (Case c : { Case { "?code=authdeny&state=s1", MGErrCodeAuthDeny }, Case { "?state=s1", MGErrCodeCommon } }) {
        delegate.responses.clear();
        sendLogin("s1");
        EXPECT_TRUE(MGApi::handleOpenURL(oauth + c.query, &delegate));
        ASSERT_EQ(delegate.responses.size(), 1u);
        auto answer = std::dynamic_pointer_cast<SendAuthResp>(delegate.responses[0]);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->errCode, c.errCode);
        EXPECT_FALSE(answer->code);
    }

    // A stored 2030 answer counts only with the same state.
    delegate.responses.clear();
    sendLogin("s9");
    const std::string url = std::string(kAppId) + "://x";
    // Without a state the stored answer is refused, yet the login keeps waiting, so the next
    // message with "s9" is accepted.
    mingleAnswers({ { "command", "2030" }, { "result", "0" } });
    EXPECT_FALSE(MGApi::handleOpenURL(url, &delegate));
    mingleAnswers({ { "command", "2030" }, { "result", "0" }, { "state", "s9" } });
    EXPECT_TRUE(MGApi::handleOpenURL(url, &delegate));
    EXPECT_EQ(delegate.responses.size(), 1u);
}

TEST_F(MGApiTest, MingleRequestsAndUnknownCommands)
{
    ASSERT_TRUE(MGApi::registerApp(kAppId));
    const std::string url = std::string(kAppId) + "://x";
    // Command 2000 is a request from Mingle and not an answer, so it is taken although nothing was
    // sent before.
    mingleAnswers({ { "command", "2000" }, { "openID", "o1" }, { "language", "en" } });
    EXPECT_TRUE(MGApi::handleOpenURL(url, &delegate));
    ASSERT_EQ(delegate.requests.size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<GetMessageFromMGReq>(delegate.requests[0]));
    // Commands nobody dispatches are swallowed; a message without a
    // command likewise; no message at all is NO.
    for (const char* command : { "1020", "1030" }) {
        mingleAnswers({ { "command", command } });
        EXPECT_TRUE(MGApi::handleOpenURL(url, &delegate)) << command;
    }
    // The first call takes the message off the pasteboard, so the second finds none and returns
    // false.
    mingleAnswers({ { "result", "0" } });
    EXPECT_TRUE(MGApi::handleOpenURL(url, &delegate));
    EXPECT_FALSE(MGApi::handleOpenURL(url, &delegate));
    // Unreadable data stays where it is and is no message.
    ui::Pasteboard::generalPasteboard()->setData({ 'b', 'p', 'l', 'i', 's', 't', '0', '0', 1 }, "content");
    EXPECT_FALSE(MGApi::handleOpenURL(url, &delegate));
    EXPECT_EQ(ui::Pasteboard::generalPasteboard()->dataForPasteboardType("content")->size(), 9u);
    // Exactly the payment prefix is not a payment answer.
    mingleAnswers({ { "command", "1020" } });
    EXPECT_TRUE(MGApi::handleOpenURL(std::string(kAppId) + "://pay/", &delegate));
    EXPECT_EQ(delegate.requests.size(), 1u);
    EXPECT_TRUE(delegate.responses.empty());
    // Only the entry of our own app id is read, also when another sorts first.
    mingletest::putOnGeneralPasteboard(
        { { "mg0another", { { "command", "2010" } } }, { kAppId, { { "command", "2000" } } } });
    EXPECT_TRUE(MGApi::handleOpenURL(url, &delegate));
    EXPECT_EQ(delegate.requests.size(), 2u);
    EXPECT_TRUE(delegate.responses.empty());
}

TEST_F(MGApiTest, RegistrationKeepsFirstLaunchTimeAndOtherApps)
{
    // Time stands still at 1700000000 until advanced, so the launch times can be compared exactly.
    ns::ScopedVirtualClock clock(1700000000);
    auto board = ui::Pasteboard::pasteboardWithName("mingle_register", true);
    // An entry of another app is there before ours; registering has to merge into the dictionary
    // rather than overwrite it.
    board->setData(*MingleApiUtil::dataFromPropertyList({ { "mgOther", { { "appID", "mgOther" } } } }), "content");
    // The description counts characters: 1,024 are kept, 1,025 are left out.
    const auto description = [&]() -> ns::Value {
        std::optional<ns::Value> stored = MMApiRegister::getRegisterDictionary(board);
        const ns::Value* entry = stored ? ns::find(*stored, kAppId) : nullptr;
        const ns::Value* text = entry ? ns::find(*entry, "appDescriptionSDK") : nullptr;
        return text ? *text : ns::Value();
    };
    std::string longest;
    // Each character takes three bytes in UTF-8, so this text has 3,072 bytes; a limit that
    // counted bytes would drop it.
    for (int i = 0; i < 1024; ++i)
        longest += "简";
    ASSERT_TRUE(MGApi::registerApp(kAppId, longest));
    EXPECT_EQ(description(), longest);
    // One character too many leaves out the description but does not fail the registration, and
    // the earlier description does not linger in the entry.
    ASSERT_TRUE(MGApi::registerApp(kAppId, std::string(1025, 'd')));
    EXPECT_TRUE(description().is_null());
    clock.clock().advance(3600);
    ASSERT_TRUE(MGApi::registerApp(kAppId, std::string("简介")));
    std::optional<ns::Value> all = MMApiRegister::getRegisterDictionary(board);
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->contains("mgOther"));
    const ns::Value& entry = all->at(kAppId);
    // Three registrations happened, the last one an hour later: the first launch time keeps its
    // value while the last one moves on by 3,600 seconds.
    EXPECT_EQ(entry.value("firstLaunchTime", ""), "1700000000");
    EXPECT_EQ(entry.value("laststLaunchTime", ""), "1700003600");
    EXPECT_EQ(entry.value("appID", ""), kAppId);
    EXPECT_EQ(entry.value("appDescriptionSDK", ""), "简介");
    EXPECT_FALSE(entry.value("appIdentifier", "").empty());
    EXPECT_TRUE(entry.contains("appIcon"));  // the icon file the bundle names
    // A register pasteboard that is no dictionary is replaced.
    board->setData({ 1, 2, 3 }, "content");
    ASSERT_TRUE(MGApi::registerApp(kAppId, std::string()));
    all = MMApiRegister::getRegisterDictionary(board);
    ASSERT_TRUE(all);
    // The unreadable content is replaced as a whole, so just our entry is left and "mgOther" is
    // gone.
    EXPECT_EQ(all->size(), 1u);
    // An empty description is left out instead of being stored as an empty text.
    EXPECT_FALSE(all->at(kAppId).contains("appDescriptionSDK"));
}

TEST(MMApiRegisterIcon, TheIconFileFollowsTheScreenScale)
{
    const ns::Value plainThen2x = { { "CFBundleIconFiles", { "Icon-60.png", "Icon-60@2x.png" } } };
    const ns::Value only2x = { { "CFBundleIconFiles", { "A@2x.png", "B@2x.png" } } };
    const ns::Value empty = { { "CFBundleIconFiles", ns::Value::array() } };
    const ns::Value single = { { "CFBundleIconFile", "Old.png" } };
    const ns::Value none = ns::Value::object();
    // Holds the dictionary by reference, so the values above must outlive the table.
    struct Case {
        const ns::Value& info;
        bool twoX;
        const char* expected;
    };
    // The list is searched for a name that fits the scale, and the last name is used when none
    // does. An empty list falls back to "Icon" with the suffix for the scale, the single-file key
    // is used as it stands, and with neither key the name is "Icon.png".
    const Case cases[] = {
        { plainThen2x, true, "Icon-60@2x.png" },
        { plainThen2x, false, "Icon-60.png" },
        { only2x, false, "B@2x.png" },  // none fits: the last
        { empty, true, "Icon@2x.png" },
        { single, false, "Old.png" },
        { none, false, "Icon.png" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MMApiRegister::iconFileName(c.info, c.twoX), c.expected) << c.info.dump() << " 2x " << c.twoX;
}

TEST_F(MGApiTest, VersionProbeAndCachedSystemTests)
{
    EXPECT_EQ(MingleApiUtil::getSDKVersion(), "1.0");  // Mingle answers, no information
    // With no openable scheme and no version information the text is empty, so "1.0" above came
    // from the scheme alone.
    ns::Configuration::shared().set("application.openableURLSchemes", ns::Value::array());
    EXPECT_EQ(MingleApiUtil::getSDKVersion(), "");
    auto info = ui::Pasteboard::pasteboardWithName("mingle_sdk_infomation", true);
    info->setData(*MingleApiUtil::dataFromPropertyList({ { "version", 6 } }), "content");
    EXPECT_EQ(MingleApiUtil::getSDKVersion(), "");  // not text
    info->setData(*MingleApiUtil::dataFromPropertyList({ { "version", "6.0.1" } }), "content");
    // The stored version counts even though the scheme still cannot be opened at this point.
    EXPECT_EQ(MingleApiUtil::getSDKVersion(), "6.0.1");

    mingletest::resetMingle("6.1.3");
    EXPECT_FALSE(MingleApiUtil::isiOS7plus());
    ns::Configuration::shared().set("device.systemVersion", "7.0");
    // The system version is cached at the first question, so a changed configuration shows after
    // resetCaches.
    EXPECT_FALSE(MingleApiUtil::isiOS7plus());  // read once
    MingleApiUtil::resetCaches();
    EXPECT_TRUE(MingleApiUtil::isiOS7plus());
    // The scale must be exactly 2; a 3x screen does not count as 2x. The cache is cleared in each
    // round, or the first result would repeat.
    for (auto [scale, twoX] : std::vector<std::pair<double, bool>> { { 2, true }, { 3, false }, { 1, false } }) {
        ns::Configuration::shared().set("device.scale", scale);
        MingleApiUtil::resetCaches();
        EXPECT_EQ(MingleApiUtil::is2xScreen(), twoX) << scale;
    }
    ns::Configuration::shared().set("device.scale", nullptr);
}

// A refused answer sets no account: the forger's account would otherwise
// ride on our next message to Mingle.
TEST_F(MGApiTest, RefusedAnswersLeaveTheConversationAccountAlone)
{
    ASSERT_TRUE(MGApi::registerApp(kAppId));
    const std::string url = std::string(kAppId) + "://x";
    // A request from Mingle sets the account without any send of ours, which makes it the simplest
    // way to have one in place.
    mingleAnswers({ { "command", "2000" }, { "account", "mingle" } });
    ASSERT_TRUE(MGApi::handleOpenURL(url, &delegate));
    ASSERT_EQ(MGApi::conversationAccount(), "mingle");

    sendLogin("s1");  // the account rides on it and is dropped
    mingleAnswers({ { "command", "2000" }, { "account", "mingle" } });
    ASSERT_TRUE(MGApi::handleOpenURL(url, &delegate));
    // Now a login with state "s1" waits. The first message answers a share, the second brings
    // another state and the third none, so each is refused for a different reason.
    const ns::Value forgeries[] = {
        { { "command", "2020" }, { "result", "0" }, { "account", "forged-share" } },  // no share waits
        { { "command", "2030" }, { "result", "0" }, { "state", "s2" }, { "account", "forged-login" } },
        { { "command", "2030" }, { "result", "0" }, { "account", "no-state" } },
    };
    for (const ns::Value& forged : forgeries) {
        mingleAnswers(forged);
        EXPECT_FALSE(MGApi::handleOpenURL(url, &delegate)) << forged.dump();
        EXPECT_EQ(MGApi::conversationAccount(), "mingle") << forged.dump();
    }
    // Looks at the account from the other side: the next message sent still carries the one from
    // the accepted request.
    sendShare();
    EXPECT_EQ(mingletest::storedOnGeneralPasteboard()->at(kAppId).value("account", ""), "mingle");
}

}  // namespace
