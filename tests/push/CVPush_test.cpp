/*
 * Drives the push client through its public calls and through application state changes, then
 * checks the request bodies that a fake push service has recorded. A device token leads to a
 * register; later activations report launches as the policy allows and send cached message
 * actions, while tag and alias calls answer through callbacks. CVPCoreData keeps the token, the
 * policy and the message cache from step to step, so the order within a test matters. Pending work
 * has to settle before the recorded bodies are read.
 */
#include "PushTesting.h"

#include "platform/foundation/Log.h"
#include "platform/uikit/AlertView.h"
#include "push/CVPInstallation.h"
#include "push/CVPushUtils.h"
#include "social/platforms/ConsoleLog.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using namespace pushtesting;

TEST_F(PushTest, RegistersOnceThenReportsAtMostOneLaunchADay)
{
    launch(token(1));
    ASSERT_EQ(service.bodies("/register").size(), 1u);
    const auto body = service.bodies("/register")[0];
    // The token is sent as two lowercase hex digits a byte. The test token starts at 1 and rises
    // by 7, so its 32nd byte is 1 + 31 × 7 = 218, or da.
    EXPECT_EQ(body["device_token"], "01080f161d242b323940474e555c636a71787f868d949ba2a9b0b7bec5ccd3da");
    EXPECT_EQ(body["header"]["appkey"], kAppKey);
    EXPECT_EQ(body["header"]["sdk_version"], "1.2.2(7d89f60.idfa)");
    EXPECT_EQ(body["header"]["idfa"], "");
    EXPECT_EQ(body["header"]["channel"], "App Store");
    EXPECT_EQ(CVPCoreData::sharedInstance().token(), token(1));

    // The same day: nothing, also after coming back to the foreground.
    ui::Application::shared().resignActive();
    ui::Application::shared().becomeActive();
    settle();
    // The register already counts as this day's report, which is why no launch follows it.
    EXPECT_EQ(service.bodies("/launch").size(), 0u);

    // The next day: one launch.
    ui::Application::shared().resignActive();
    // The day changes while the application is inactive, so the next activation is the first of
    // the new day. The second round below falls on that same day and must add nothing.
    nextDay();
    ui::Application::shared().becomeActive();
    settle();
    ui::Application::shared().resignActive();
    ui::Application::shared().becomeActive();
    settle();
    EXPECT_EQ(service.bodies("/launch").size(), 1u);
    EXPECT_EQ(service.bodies("/register").size(), 1u);

    // Any token is sent whole; no token sends and stores nothing.
    CVPush::registerDeviceToken({});
    CVPush::registerDeviceToken(token(3, 8));
    settle();
    // Only the 8-byte token accounts for the second register. Had the empty one been sent too,
    // there would be three.
    ASSERT_EQ(service.bodies("/register").size(), 2u);
    EXPECT_EQ(service.bodies("/register")[1]["device_token"], "030a11181f262d34");
    EXPECT_EQ(CVPCoreData::sharedInstance().token(), token(3, 8));
}

TEST_F(PushTest, LaunchPoliciesAndAChangedToken)
{
    // The client learns the policy from the service's replies, so it has to be set before the
    // launch whose register brings it back.
    service.setLaunchPolicy(2);
    launch(token(1));
    EXPECT_EQ(CVPCoreData::sharedInstance().reportPolicy(), 2);
    // The day does not change between these rounds, so the daily rule would allow no launch at
    // all. Policy 2 sends one for each activation.
    for (int i = 0; i < 2; ++i) {
        ui::Application::shared().resignActive();
        ui::Application::shared().becomeActive();
        settle();
    }
    EXPECT_EQ(service.bodies("/launch").size(), 2u);  // every activation

    // The client still follows policy 2 when it becomes active, so this activation sends the third
    // launch, and the reply to it brings policy 1.
    service.setLaunchPolicy(1);
    ui::Application::shared().resignActive();
    ui::Application::shared().becomeActive();
    settle();
    EXPECT_EQ(CVPCoreData::sharedInstance().reportPolicy(), 1);
    nextDay();
    ui::Application::shared().resignActive();
    ui::Application::shared().becomeActive();
    settle();
    EXPECT_EQ(service.bodies("/launch").size(), 3u);  // never again under policy 1

    CVPush::registerDeviceToken(token(9));  // a new token registers even so
    settle();
    EXPECT_EQ(service.bodies("/register").size(), 2u);
    EXPECT_EQ(CVPCoreData::sharedInstance().token(), token(9));

    // A policy the client does not know leaves its own in place.
    service.setLaunchPolicy("5");
    // Activations send no launch under policy 1, so a new token is used to force a request whose
    // reply carries the "5".
    CVPush::registerDeviceToken(token(10));
    settle();
    EXPECT_EQ(CVPCoreData::sharedInstance().reportPolicy(), 1);
}

TEST_F(PushTest, AFailedRegisterIsRetriedAtTheNextActivation)
{
    // One way for a register to fail. The setup is kept as a function because it changes the
    // shared fake service and may take effect only in its own round.
    struct Failure {
        const char* name;
        std::function<void()> arrange;
    };
    // The three cases fail at different depths: a well-formed reply that reports an error, a
    // request that the server fails, and a connection that is cut.
    const Failure failures[] = {
        { "errors", [&] { service.script("/register", fakes::FakeHttpServer::Reply(R"({"errors":"busy"})").type("application/json")); } },
        { "500", [&] { service.setFault(fakes::FakePeer::Fault::Fail); } },
        { "cut", [&] { service.setFault(fakes::FakePeer::Fault::Cut); } },
    };
    CVPush::startWithAppkey(kAppKey, ns::Value::object());
    ui::Application::shared().launch();
    std::size_t registers = 0;
    for (const Failure& failure : failures) {
        failure.arrange();
        // Only the first round hands over the token. The later ones merely activate, so the client
        // must still hold it for the retry although CVPCoreData shows none.
        if (registers == 0)
            CVPush::registerDeviceToken(token(1));
        else
            ui::Application::shared().becomeActive();  // the retry
        settle();
        // The count rises by exactly one a round, so a failure is not retried until the next
        // activation.
        EXPECT_EQ(service.bodies("/register").size(), ++registers) << failure.name;
        // The token is stored only once a register has succeeded. Storing it earlier would make
        // the device look registered and end the retries.
        EXPECT_EQ(CVPCoreData::sharedInstance().token(), std::nullopt) << failure.name;
        EXPECT_FALSE(CVPCoreData::sharedInstance().launchDailySended()) << failure.name;
        // The fault is lifted and the application made inactive, so that the next round starts
        // from a working service and its activation is a real change of state.
        service.script("/register", std::nullopt);
        service.setFault(fakes::FakePeer::Fault::None);
        ui::Application::shared().resignActive();
    }
    ui::Application::shared().becomeActive();
    settle();
    EXPECT_EQ(service.bodies("/register").size(), registers + 1);
    // The successful retry is itself the day's report, so no launch goes out beside it.
    EXPECT_EQ(service.bodies("/launch").size(), 0u);
    EXPECT_EQ(CVPCoreData::sharedInstance().token(), token(1));
}

// Builds a notification with its id in "d" and its click policy in "p". The policy is a Value so
// that a test can send it as a number or as text.
ns::Value payload(const char* msgId, ns::Value policy, const char* alert = "Gold is up")
{
    return { { "aps", { { "alert", alert }, { "badge", 1 } } }, { "d", msgId }, { "p", std::move(policy) } };
}

TEST_F(PushTest, OpenedNotificationsByClickPolicy)
{
    // Opened before the device has a token: kept for a later report.
    CVPush::startWithAppkey(kAppKey, { { CVPush::kLaunchOptionsRemoteNotificationKey, payload("m0", 0) } });
    ui::Application::shared().launch();
    settle();
    // Without a token there is no device to report for, so the message that opened the program
    // goes into the cache.
    EXPECT_EQ(CVPCoreData::sharedInstance().cachedMessageCount(), 1u);
    CVPush::registerDeviceToken(token(1));
    settle();
    ui::Application::shared().enterBackground();
    // Drops the m0 cached above, which would otherwise travel with the reports counted below.
    CVPCoreData::sharedInstance().clearCacheMsgs();

    // Policy 0: reported when the application becomes active, then its time.
    CVPush::didReceiveRemoteNotification(payload("m0", 0));
    ui::Application::shared().enterForeground();
    settle();
    auto logs = service.bodies("/push_logs");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0]["actions"].size(), 1u);
    EXPECT_EQ(logs[0]["actions"][0]["msg_id"], "m0");
    // The virtual clock stands still while the report is made, so both times are equal.
    EXPECT_EQ(logs[0]["header"]["req_time"], logs[0]["actions"][0]["ts"]);
    clock.clock().advance(90);
    ui::Application::shared().resignActive();
    settle();
    // Leaving the foreground ends the timing of m0 and caches the 90 seconds. They are not sent
    // until a later activation.
    EXPECT_EQ(CVPCoreData::sharedInstance().cachedMessageCount(), 1u);

    // Policy 1: deferred; the next report carries it along with the time.
    ui::Application::shared().enterBackground();
    // The policy is given as text here and must act like the number 1.
    CVPush::didReceiveRemoteNotification(payload("m1", "1"));
    ui::Application::shared().enterForeground();
    settle();
    logs = service.bodies("/push_logs");
    ASSERT_EQ(logs.size(), 2u);  // the cached time of m0 went out
    ASSERT_EQ(logs[1]["actions"].size(), 1u);
    EXPECT_EQ(logs[1]["actions"][0]["msg_id"], "m0");
    EXPECT_EQ(logs[1]["actions"][0]["duration"], 90);
    // m1's click is cached but left out of the report made on this same activation; it goes out
    // with a later one.
    EXPECT_EQ(CVPCoreData::sharedInstance().cachedMessageCount(), 1u);  // m1 waits

    // Policy 2: never reported, not timed; the cache goes out as it is.
    ui::Application::shared().enterBackground();
    CVPush::didReceiveRemoteNotification(payload("m2", 2));
    ui::Application::shared().enterForeground();
    settle();
    // This extra round must not add a body beyond the third: m1 has gone out by then, and m2 has
    // put nothing into the cache.
    ui::Application::shared().resignActive();
    ui::Application::shared().becomeActive();
    settle();
    logs = service.bodies("/push_logs");
    ASSERT_EQ(logs.size(), 3u);
    // m1's click, then its time, newest first.
    ASSERT_EQ(logs[2]["actions"].size(), 1u);
    EXPECT_EQ(logs[2]["actions"][0]["msg_id"], "m1");
    for (const auto& body : logs) {
        for (const auto& action : body["actions"])
            EXPECT_NE(action["msg_id"], "m2");
    }
}

TEST_F(PushTest, AFailedClickStaysCachedForTheNextReport)
{
    launch(token(1));
    // The scripted reply stays in force until it is replaced by nullopt, so the click sent below
    // meets an error.
    service.script("/push_logs", fakes::FakeHttpServer::Reply(R"({"errors":{"code":1}})").type("application/json"));
    CVPush::sendClickReportForRemoteNotification(payload("m7", 0));
    CVPush::sendClickReportForRemoteNotification(payload("m7", 0));  // once only
    settle();
    EXPECT_EQ(service.bodies("/push_logs").size(), 1u);
    // The click was sent at once, and the error keeps it in the cache. The repeated call for the
    // same id adds neither a request nor a second entry.
    EXPECT_EQ(CVPCoreData::sharedInstance().cachedMessageCount(), 1u);

    service.script("/push_logs", std::nullopt);
    // Becoming active sends the cache again, and this time the accepted report empties it.
    ui::Application::shared().resignActive();
    ui::Application::shared().becomeActive();
    settle();
    const auto logs = service.bodies("/push_logs");
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[1]["actions"][0]["msg_id"], "m7");
    EXPECT_EQ(CVPCoreData::sharedInstance().cachedMessageCount(), 0u);
}

TEST_F(PushTest, ForegroundNotificationShowsAnAlertWhoseTapReports)
{
    launch(token(1));
    // This payload has no "p" and is still reported as soon as the alert is tapped, as under
    // policy 0. Its text comes from the "body" of a nested alert.
    CVPush::didReceiveRemoteNotification({ { "aps", { { "alert", { { "body", "Silver" } } } } }, { "d", "m3" } });
    auto alert = std::dynamic_pointer_cast<ui::AlertView>(ui::Dialog::shownDialogs().back());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "Silver");
    alert->clickButtonAtIndex(0);
    settle();
    ASSERT_EQ(service.bodies("/push_logs").size(), 1u);
    EXPECT_EQ(service.bodies("/push_logs")[0]["actions"][0]["msg_id"], "m3");

    // Without the automatic alert: no alert and no report.
    ui::Dialog::clearShownDialogs();
    CVPush::setAutoAlert(false);
    CVPush::didReceiveRemoteNotification(payload("m4", 0));
    settle();
    EXPECT_TRUE(ui::Dialog::shownDialogs().empty());
    EXPECT_EQ(service.bodies("/push_logs").size(), 1u);
}

TEST_F(PushTest, TagsAndAliasesAnswerEveryErrorCode)
{
    using Result = std::optional<long>;  // the error code, nullopt for none
    // Runs a tag call and waits on the main run loop for its answer. The outer optional says
    // whether an answer came, the inner one holds the error code, so success is an engaged outer
    // around an empty inner. If no answer comes, -99 is returned, which no check expects.
    auto tagResult = [&](auto call) {
        std::optional<Result> result;
        call([&](const auto&, long long, const std::optional<ns::Error>& error) {
            // Tests only the outer optional, so a second answer is caught even when the first was
            // a success.
            EXPECT_FALSE(result) << "called twice";
            result = error ? Result(error->code()) : Result();
        });
        EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return result.has_value(); }, 20));
        return result.value_or(Result(-99));
    };
    auto addTag = [&](ns::Value tags) { return tagResult([&](auto cb) { CVPush::addTag(tags, cb); }); };
    auto alias = [&](std::string name) {
        std::optional<Result> result;
        CVPush::addAlias(name, "", [&](const auto&, const std::optional<ns::Error>& error) {
            result = error ? Result(error->code()) : Result();
        });
        EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return result.has_value(); }, 20));
        return result.value_or(Result(-99));
    };

    CVPush::startWithAppkey(kAppKey, ns::Value::object());
    // Code 4 stands for a missing token, for tags and aliases alike.
    EXPECT_EQ(addTag("gold"), 4);  // no token yet
    EXPECT_EQ(alias("me"), 4);
    launch(token(1));

    EXPECT_EQ(addTag(ns::Value::array({ "gold", 3, "silver" })), Result());
    std::set<std::string> tags;
    tagResult([&](auto cb) {
        // The callback may run after this lambda has returned, so cb is captured by value. The
        // locals taken by reference outlive it because tagResult waits for the answer.
        CVPush::getTags([&, cb](const auto& got, long long remain, const auto& error) {
            tags = got.value_or(std::set<std::string>());
            // Two tags are stored, and 62 is what they leave of 64.
            EXPECT_EQ(remain, 62);
            cb(got, remain, error);
        });
    });
    EXPECT_EQ(tags, (std::set<std::string> { "gold", "silver" }));
    EXPECT_EQ(service.bodies("/tag/add").back()["tags"], "gold,silver");

    // No text is left once the numbers are dropped, so there is nothing to send, and the answer is
    // 3 as for an empty alias.
    EXPECT_EQ(addTag(ns::Value::array({ 1, 2 })), 3);
    EXPECT_EQ(addTag("a,b"), 3);  // a comma would split the tag
    EXPECT_EQ(alias(""), 3);
    EXPECT_EQ(alias("me"), Result());
    // The alias was added with an empty type, which is sent as "NONE".
    EXPECT_EQ(service.bodies("/alias").back()["type"], "NONE");

    // The scripted replies run through the remaining codes: 2 for a stated refusal, "fail" or
    // "errors", 1 for a reply that is not understood, and 0 for an empty body.
    service.script("/tag/add", fakes::FakeHttpServer::Reply(R"({"success":"fail","remain":"0"})").type("application/json"));
    EXPECT_EQ(addTag("x"), 2);
    service.script("/tag/add", fakes::FakeHttpServer::Reply(R"({"errors":"over quota"})").type("application/json"));
    EXPECT_EQ(addTag("x"), 2);
    service.script("/tag/add", fakes::FakeHttpServer::Reply(R"({"success":"maybe"})").type("application/json"));
    EXPECT_EQ(addTag("x"), 1);
    service.script("/tag/add", fakes::FakeHttpServer::Reply("[1]").type("application/json"));
    EXPECT_EQ(addTag("x"), 1);
    service.script("/tag/add", fakes::FakeHttpServer::Reply(""));
    EXPECT_EQ(addTag("x"), 0);
    service.script("/tag/add", std::nullopt);

    service.setTagPolicy(1);
    // The tag policy reaches the client with a register reply, so a new token is needed before the
    // client knows that tags are refused.
    CVPush::registerDeviceToken(token(2));
    settle();
    const std::size_t before = service.bodies("/tag/add").size();
    EXPECT_EQ(addTag("x"), 5);
    EXPECT_EQ(tagResult([&](auto cb) { CVPush::removeAllTags(cb); }), 5);
    EXPECT_EQ(service.bodies("/tag/add").size(), before);  // the service was not asked
    EXPECT_EQ(alias("me"), Result());  // aliases are not tags
}

TEST_F(PushTest, EachTagOperationLogsItsRefusalInItsOwnWords)
{
    std::vector<std::string> lines;
    // The sink refers to the local lines, so it has to be removed before the test ends.
    ConsoleLog::setSink([&](std::string_view line) { lines.emplace_back(line); });
    CVPush::setLogEnabled(true);
    CVPush::startWithAppkey(kAppKey, ns::Value::object());
    struct Case {
        std::function<void(CVPNetworkLogic::TagResponse)> call;
        const char* begins;  // the line's text, around the tags shown
        const char* ends;
    };
    // No token was registered, so valid tags end in "token nil". An array without text reports its
    // tags instead, which shows that the tags are checked before the token.
    const Case cases[] = {
        { [](auto done) { CVPush::addTag(ns::Value::array({ 1 }), done); }, "add tag[", "] error tag error" },
        { [](auto done) { CVPush::addTag("gold", done); }, "add tag[", "] error token nil" },
        { [](auto done) { CVPush::removeTag(ns::Value::array({ 1 }), done); }, "removeTag tag[", "] error" },
        { [](auto done) { CVPush::removeTag("gold", done); }, "removeTag tag[", "] error token nil" },
        { [](auto done) { CVPush::removeAllTags(done); }, "removeAllTags error token nil", "" },
    };
    for (const Case& c : cases) {
        lines.clear();
        bool answered = false;
        c.call([&](const auto&, long long, const std::optional<ns::Error>&) { answered = true; });
        // The run loop is not turned here, so a refusal must be answered before the call returns.
        EXPECT_TRUE(answered) << c.begins << c.ends;
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
            [&](const std::string& line) {
                // The ending is searched only after the beginning, in the same line, so the tags
                // shown between them may be printed in any form. An empty ending matches at once.
                const std::size_t at = line.find(c.begins);
                return at != std::string::npos && line.find(c.ends, at + std::strlen(c.begins)) != std::string::npos;
            }))
            << c.begins << c.ends;
    }
    CVPush::setLogEnabled(false);
    ConsoleLog::setSink(nullptr);
}

TEST_F(PushTest, HeaderCarriesInstallationAndLocationAndTheLogHidesIdentifiers)
{
    std::vector<std::string> lines;
    ConsoleLog::setSink([&](std::string_view line) { lines.emplace_back(line); });
    CVPush::setLogEnabled(true);
    CVPush::startWithAppkey(kAppKey, ns::Value::object());
    CVPush::setChannel("");
    CVPush::setUniqueID("user-1");
    // An empty id does not erase the one set before; the header is expected to carry "user-1".
    CVPush::setUniqueID("");
    CVPush::setLocation(CVPLocation(31.23, 121.47, 1'699'999'000));
    // The settings above come before the launch and the token, because the header of the first
    // register has to carry them already.
    ui::Application::shared().launch();
    CVPush::registerDeviceToken(token(1));
    settle();
    CVPush::setLogEnabled(false);
    ConsoleLog::setSink(nullptr);

    const auto header = service.bodies("/register").at(0)["header"];
    std::vector<std::string> keys;
    for (const auto& [key, value] : header.items())
        keys.push_back(key);
    std::vector<std::string> expected = fakes::FakePushService::headerKeys();
    expected.insert(expected.end(), { "unique_id", "req_time", "lng", "lat", "gps_time" });
    // Compares the order of the keys as well as their names: the optional fields follow the fixed
    // ones.
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(header["channel"], "App Store");
    EXPECT_EQ(header["unique_id"], "user-1");
    EXPECT_EQ(header["lat"], 31.23);
    EXPECT_EQ(header["gps_time"], 1'699'999'000);
    EXPECT_EQ(header["req_time"], 1'700'000'000);
    EXPECT_FALSE(CVPCoreData::sharedInstance().location());  // cleared once reported

    const std::string hex = service.bodies("/register").at(0)["device_token"];
    const std::string oid = header["oid"];
    bool sawRegister = false;
    // Neither the device token nor the oid may appear in any line. The search for "register param"
    // proves that the request was logged at all; with nothing logged, the two checks would pass
    // without testing anything.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(hex), std::string::npos) << line;
        EXPECT_EQ(line.find(oid), std::string::npos) << line;
        sawRegister = sawRegister || line.find("register param") != std::string::npos;
    }
    EXPECT_TRUE(sawRegister);
}

}  // namespace

namespace {

using namespace pushtesting;

TEST_F(PushTest, NotificationRegistrationFollowsTheSystemVersion)
{
    ui::Application& app = ui::Application::shared();
    CVPush::registerRemoteNotificationAndUserNotificationSettings({ { "types", 7 } });
    EXPECT_FALSE(app.isRegisteredForRemoteNotifications());  // 7.1 has no user-notification settings
    CVPush::registerForRemoteNotificationTypes(7);
    EXPECT_TRUE(app.isRegisteredForRemoteNotifications());
    // The requested types are also kept by the installation, where they can be read back later.
    EXPECT_EQ(CVPInstallation::currentInstallation().registerRemoteNotificationTypes(), 7u);
    CVPush::unregisterForRemoteNotifications();
    EXPECT_FALSE(app.isRegisteredForRemoteNotifications());

    // The version changes while the program runs, and the call refused above must now work, so the
    // client has to read the version on each call instead of remembering it.
    ns::Configuration::shared().set("device.systemVersion", "8.1");
    CVPush::registerRemoteNotificationAndUserNotificationSettings({ { "types", 7 } });
    EXPECT_TRUE(app.isRegisteredForRemoteNotifications());
    EXPECT_EQ(app.userNotificationSettings()["types"], 7);
}

}  // namespace
