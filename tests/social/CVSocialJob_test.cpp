/*
 * Sends sharing jobs over the HTTP client to a fake sharing service and compares the answer a
 * completion gets, the exchange the service recorded, and the state kept by the data, user and
 * account managers. Requests start at the two managers, or straight at the job factory where only
 * the built path matters. The managers' state is shared, so order counts: the bar reply brings the
 * user id and entity key that later paths and fields are built from, and signIn() asks for it
 * first. Tests that leave signIn() out start with both unset.
 */
#include "social/CVSocialJob.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"
#include "social/CVSocialAccountManager.h"
#include "social/CVSocialData.h"
#include "social/CVSocialHandlerRegistry.h"
#include "social/CVSocialHttpClient.h"
#include "social/CVSocialJobFactory.h"
#include "social/CVSocialSnsHandler.h"
#include "tests/social/SharingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace {

using fakes::FakeSharingServer;
using Json = FakeSharingServer::Json;

// respond() starts a request with a completion and hands back the answer that completion got;
// idle() tells whether jobs are still under way. A test that changes the bar entity or the stored
// accounts changes what the next job is built from.
class CVSocialJobTest : public sharingtest::SharingTest {
protected:
    CVSDataManager& data() { return *CVSDataManager::currentDataManager(); }
    CVSUserManager& users() { return CVSUserManager::shareInstance(); }

    // The bar is known, a user id is known, and the user has a Blipper
    // account on the service and in the client.
    void signIn()
    {
        // The order matters: the bar reply sets the user id, the service's account is added under
        // that id, and only then can requestSnsAccount() fetch it into the client. The function
        // returns void because the ASSERT macros leave it with a plain return.
        ASSERT_EQ(respond([&](CVSocialCompletion done) { data().requestBarInfo(done); })->responseCode, 200);
        ASSERT_TRUE(users().uid());
        server->addAccount(*users().uid(), "blipper", "b:42", "陈小明");
        ASSERT_EQ(respond([&](CVSocialCompletion done) { users().requestSnsAccount(done); })->responseCode, 200);
        ASSERT_EQ(CVSocialAccountManager::socialAccountDictionary().at("blipper")->usid, "b:42");
    }

    // Needs at least one recorded exchange, since back() on an empty list is undefined. The fields
    // come back as a copy, so indexing them changes nothing on the service.
    Json lastFields() { return server->exchanges().back().fields; }
};

// Every action goes to its path with its method and plain fields, and the
// service accepts it (its checks are strict: any unknown or missing field,
// a wrong key or id in the path is refused).
TEST_F(CVSocialJobTest, EveryActionRoundTripsWithItsPathMethodAndFields)
{
    // Without the sign-in the paths below could not hold "b:42" or the user id, and the action 3
    // case would miss its "uid" field.
    signIn();
    const std::string ak = sharingtest::appKey();
    const std::string ek = *data().barEntity()->entityKey;
    const std::string uid = *users().uid();
    const std::string sid = *data().barEntity()->sessionId;
    auto account = CVSocialAccountEntity::initWithPlatformName("tencent");
    // The two ids differ so that the action 15 case can tell them apart: it wants "open-7" in both
    // "usid" and "openid", so the open id goes out in place of "t-7".
    account->usid = "t-7";
    account->accessToken = "secret-token";
    account->openId = "open-7";
    auto custom = std::make_shared<CVSocialCustomAccount>("小王");
    // Both values change form on the way: "female" is sent as gender "0", and the custom data as
    // the JSON text {"level":3} in "extend".
    custom->gender = "female";
    custom->customData = CVJsonValue { { "level", 3 } };

    // The action number is matched twice, against the answer's type and against the recorded
    // exchange. The fields are the pairs that must be present with these values; further pairs in
    // the request are not compared here.
    struct Case {
        int action;
        const char* method;
        std::string path;
        std::map<std::string, std::string> fields;
        std::function<void(CVSocialCompletion)> start;
    };
    // The cases run in this order on one shared state. Ending the Blipper login (action 8) has to
    // stay last, because the paths of actions 11, 12 and 13 and the share fields of 4 and 5 take
    // "b:42" from the stored account. Action 9 is not in the table, as it sends no request of its
    // own; it is handled after the loop.
    const Case cases[] = {
        { 3, "GET", "/bar/get/" + ak + "/",
            { { "dc", "CVSocialDefault" }, { "opid", "1" }, { "uid", uid }, { "ek", ek } },
            [&](CVSocialCompletion done) { data().requestBarInfo(done); } },
        { 0, "POST", "/comment/add/" + ak + "/" + ek + "/", { { "ct", "金价又涨了" }, { "opid", "5" } },
            [&](CVSocialCompletion done) { data().postCommentForDeveloperWithContent("金价又涨了", done); } },
        { 1, "POST", "/like/update/" + ak + "/" + ek + "/",
            { { "st", "1" }, { "sid", sid }, { "uid", uid }, { "opid", "6" } },
            [&](CVSocialCompletion done) { data().requestAddlikeOrDislike(1, done); } },
        { 2, "GET", "/comment/get/" + ak + "/" + ek + "/",
            { { "lct", "1700000000123" }, { "sid", sid }, { "opid", "2" } },
            [&](CVSocialCompletion done) { data().requestCommentList(1700000000123, done); } },
        { 4, "POST", "/share/add/" + ak + "/" + ek + "/",
            { { "to", "blipper" }, { "usid", "b:42" }, { "ct", "看行情" }, { "opid", "9" } },
            [&](CVSocialCompletion done) {
                // The share's text is stored here first, because the parameters below carry just
                // the platform and the completion. The job then takes "ct" from the stored entity
                // and "usid" from the stored Blipper account.
                data().setSnsEntity(11, "看行情", {}, std::nullopt, nullptr);
                CVSocialJobParameters parameters;
                parameters.snsType = "blipper";
                parameters.completion = done;
                data().doActionWithType(4, parameters);
            } },
        { 5, "POST", "/share/multi_add/" + ak + "/" + ek + "/",
            { { "sns", "{\"blipper\":\"b:42\"}" }, { "type", "common" }, { "ct", "看行情" }, { "opid", "17" },
                { "lc", "(121.470000,31.230000)" } },
            [&](CVSocialCompletion done) {
                // The location's members go out swapped and with six decimals: { 31.23, 121.47 }
                // becomes "(121.470000,31.230000)". The platform list becomes a JSON object from
                // name to account id, {"blipper":"b:42"}.
                data().postSNSWithTypes(
                    { "blipper" }, "看行情", {}, CVSocialLocation { 31.23, 121.47 }, nullptr, done, std::nullopt);
            } },
        { 6, "POST", "/comment/binding/" + ak + "/", { { "sns", "blipper" }, { "uid", uid }, { "opid", "13" } },
            [&](CVSocialCompletion done) { users().requestBindingSNSWithTye("blipper", done); } },
        { 10, "GET", "/user/profile/get/" + ak + "/" + uid + "/", { { "uid", uid } },
            [&](CVSocialCompletion done) { users().requestSnsAccount(done); } },
        { 7, "POST", "/comment/unbinding/" + ak + "/", { { "uid", uid }, { "opid", "16" } },
            [&](CVSocialCompletion done) { users().requestUnBindingSNS(done); } },
        { 11, "GET", "/share/userinfo/" + ak + "/b:42/", { { "sns", "blipper" }, { "opid", "12" } },
            [&](CVSocialCompletion done) { users().requestSnsInformation("blipper", done); } },
        { 12, "GET", "/share/friends/" + ak + "/b:42/", { { "to", "blipper" } },
            [&](CVSocialCompletion done) { users().requestGetFriends("blipper", done); } },
        { 13, "POST", "/share/follow/" + ak + "/b:42/", { { "fusid", "f1,f2" }, { "to", "blipper" } },
            [&](CVSocialCompletion done) {
                // The list of users to follow is joined with a comma into the single field
                // "fusid": { "f1", "f2" } becomes "f1,f2".
                users().requestAddFollow("blipper", { "f1", "f2" }, done);
            } },
        { 14, "POST", "/user/custom_account/" + ak + "/" + uid + "/",
            { { "username", "小王" }, { "gender", "0" }, { "extend", "{\"level\":3}" } },
            [&](CVSocialCompletion done) { users().requestAddCustomAccount(custom, done); } },
        { 15, "POST", "/share/token/" + ak + "/",
            { { "to", "tencent" }, { "access_token", "secret-token" }, { "usid", "open-7" }, { "openid", "open-7" } },
            [&](CVSocialCompletion done) { users().requestAddSnsAccount(account, done); } },
        { 16, "GET", "/share/keysecret/" + ak + "/", {},
            [&](CVSocialCompletion done) { users().requestAppInfo(done); } },
        { 17, "GET", "/share/validate_token/" + ak + "/", { { "platforms", "blipper,tencent" } },
            [&](CVSocialCompletion done) {
                users().requestIsTokenValid({ "blipper", "tencent" }, done);
            } },
        { 18, "POST", "/app/oper/" + ak + "/", { { "param", "{\"14-11\":\"2\"}" }, { "uid", uid } },
            [&](CVSocialCompletion done) {
                // The dictionary travels as one JSON text in "param". The service reads the text
                // "2" as a number, which is why its counter is compared with 2 after the loop.
                data().postOpAnalyticsWithDictionary({ { "14-11", "2" } }, done);
            } },
        { 19, "POST", "/share/keysecret/" + ak + "/",
            { { "mgsession_key", "mg-id" }, { "corvane_secret", std::string(ak.rbegin(), ak.rend()) } },
            [&](CVSocialCompletion done) {
                // One pair is passed in, yet two are expected: "corvane_secret" is added on the
                // way and holds the application key reversed, as "abc" would give "cba".
                data().postAppInfo({ { "mgsession_key", "mg-id" } }, done);
            } },
        { 8, "POST", "/share/auth_delete/" + ak + "/", { { "via", "blipper" }, { "uid", uid }, { "opid", "15" } },
            [&](CVSocialCompletion done) { users().requestUnOauthToPlatform("blipper", done); } },
    };
    // Request times ("dt", also a comment's own) are milliseconds since 1970.
    const auto milliseconds = [] { return static_cast<long long>(ns::Clock::current().now() * 1000); };
    // A case starts its request, waits for the answer, lets the queue run empty and then looks up
    // what the service recorded.
    for (const Case& c : cases) {
        SCOPED_TRACE("action " + std::to_string(c.action));
        // Taken before the request starts, so it is the lower bound for the request's "dt". Both
        // bounds drop the fraction of a millisecond, so a request sent within the same millisecond
        // still passes.
        const long long sentAfter = milliseconds();
        std::optional<CVSocialResponseEntity> response = respond(c.start);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->responseCode, 200);
        EXPECT_EQ(response->responseType, c.action);
        // The answer can come while a follow-up request is still running. Waiting here keeps that
        // request out of the next case and completes the list read below.
        ASSERT_TRUE(testsupport::waitFor([&] { return idle(); }));
        // The binding also asks for the accounts: find the action's own exchange.
        std::vector<FakeSharingServer::Exchange> sent = server->exchanges();
        // Searching from the end finds the latest exchange of this action. Actions 3 and 10 were
        // already sent by signIn(), and that first bar request went out before a user id or an
        // entity key was known, so its fields would not match the case.
        auto exchange = std::find_if(sent.rbegin(), sent.rend(), [&](const auto& e) { return e.action == c.action; });
        // Must be an ASSERT, as the lines below dereference the iterator.
        ASSERT_NE(exchange, sent.rend());
        EXPECT_EQ(exchange->method, c.method);
        EXPECT_EQ(exchange->path, c.path);
        for (const auto& [name, value] : c.fields)
            EXPECT_EQ(exchange->fields.value(name, "<none>"), value) << name;
        // Action 18 is left out of the checks on the common fields. For the others a missing "dt"
        // reads as "0", which fails against the lower bound.
        if (c.action != 18) {
            EXPECT_EQ(exchange->fields.value("ak", ""), ak);
            EXPECT_EQ(exchange->fields.value("sdkv", ""), "4.2.1");
            const long long dt = std::stoll(exchange->fields.value("dt", "0"));
            EXPECT_GE(dt, sentAfter);
            EXPECT_LE(dt, milliseconds());
        }
    }
    // The service now holds what the jobs told it.
    EXPECT_FALSE(server->accounts(uid).contains("blipper"));
    EXPECT_EQ(server->accounts(uid)["tencent"]["access_token"], "secret-token");
    EXPECT_EQ(server->counters().at("14-11"), 2);
    EXPECT_EQ(server->appInfo()["mgsession_key"], "mg-id");
    EXPECT_FALSE(CVSocialAccountManager::socialAccountDictionary().contains("blipper"));

    // The web login loads the authorisation page itself: the job only makes
    // its address.
    CVSocialJobParameters parameters;
    // The platform is passed as the display name and reaches the service as "via".
    parameters.displayName = "blipper";
    auto page = CVSocialJobFactory::createSocialJob(9, parameters);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->networkType, CVSocialJob::NoRequest);
    // The job's path is plain and relative, so it takes the same two steps as a sent job: the
    // query is enciphered, then the path is resolved against the client's base address.
    auto url = net::URL::resolve(
        CVSocialJob::encryPathString(page->pathString), *CVSocialHttpClient::sharedClient()->baseURL());
    ASSERT_TRUE(url);
    auto operation = CVSocialQLHTTPRequestOperation::initWithRequest(net::URLRequest(url));
    bool loaded = false;
    // Only success is handled. A failed load leaves the flag unset, and the wait below then runs
    // out and fails the test.
    operation->setCompletionBlockWithSuccess([&](auto&, const ns::Data&) { loaded = true; }, nullptr);
    CVSocialHttpClient::sharedClient()->enqueueHTTPRequestOperation(operation);
    ASSERT_TRUE(testsupport::waitFor([&] { return loaded; }));
    EXPECT_EQ(server->exchanges().back().action, 9);
    EXPECT_EQ(server->exchanges().back().fields["via"], "blipper");
}

// The pairs the factory adds and the ids of its paths go in as
// they are, as the common parameters do (the service refuses an escaped
// one; its ids hold a ":" and the platform list a ","). A value that would
// break the query is left out by the common parameters' rule, logged; an
// id that would break the path makes no request, logged.
TEST_F(CVSocialJobTest, TheFactorysPairsAndPathIdsGoAsTheyAre)
{
    signIn();
    const std::string ak = sharingtest::appKey();
    const std::string ek = *data().barEntity()->entityKey;
    const std::string sid = *data().barEntity()->sessionId;
    // Checks the ground the test stands on: if neither id held a ":", finding them unescaped in
    // path and query would prove nothing.
    ASSERT_NE(ek.find(':'), std::string::npos);
    ASSERT_NE(sid.find(':'), std::string::npos);
    // Returns the text after the "?". With no "?" in the path, find() gives npos, npos + 1 wraps
    // to 0, and the whole path comes back. A null job yields a marker text, so a comparison fails
    // with a readable message instead of a crash.
    auto plainQuery = [](const std::shared_ptr<CVSocialJob>& job) {
        return job ? job->pathString.substr(job->pathString.find('?') + 1) : std::string("<no job>");
    };
    // Drops the first nine pairs and keeps what follows. A query of twelve pairs gives the last
    // three; one of four gives an empty list, because min() stops the start from running past the
    // end.
    auto pairs = [&](const std::shared_ptr<CVSocialJob>& job) {
        std::vector<std::string> all = ns::split(plainQuery(job), "&");
        return std::vector<std::string>(all.begin() + std::min<std::size_t>(all.size(), 9), all.end());
    };

    CVSocialJobParameters list;
    list.lastCommentTime = "1700000000123";
    auto comments = CVSocialJobFactory::createSocialJob(2, list);
    ASSERT_TRUE(comments);
    EXPECT_EQ(comments->pathString.substr(0, comments->pathString.find('?')), "comment/get/" + ak + "/" + ek + "/");
    // Matching one unbroken piece checks order and spelling together: session id, comment time and
    // operation id follow each other, with the ":" of the session id left as it is.
    EXPECT_NE(plainQuery(comments).find("&sid=" + sid + "&lct=1700000000123&opid=2"), std::string::npos)
        << plainQuery(comments);
    CVSocialJobParameters platforms;
    platforms.platforms = "blipper,tencent";
    auto check = CVSocialJobFactory::createSocialJob(17, platforms);
    EXPECT_TRUE(plainQuery(check).ends_with("&platforms=blipper,tencent")) << plainQuery(check);
    CVSocialJobParameters blipper;
    blipper.displayName = "blipper";
    auto profile = CVSocialJobFactory::createSocialJob(11, blipper);
    ASSERT_TRUE(profile);
    // The caller names the platform only. The "b:42" in the path is looked up in the account that
    // signIn() stored.
    EXPECT_EQ(profile->pathString.substr(0, profile->pathString.find('?')), "share/userinfo/" + ak + "/b:42/");
    EXPECT_TRUE(plainQuery(profile).ends_with("&sns=blipper&opid=12")) << plainQuery(profile);
    // And the service takes them as they came.
    ASSERT_EQ(respond([&](CVSocialCompletion done) { data().requestCommentList(1700000000123, done); })->responseCode,
        200);
    EXPECT_EQ(lastFields()["sid"], sid);
    ASSERT_EQ(respond([&](CVSocialCompletion done) {
        users().requestIsTokenValid({ "blipper", "tencent" }, done);
    })->responseCode,
        200);
    EXPECT_EQ(lastFields()["platforms"], "blipper,tencent");

    // A session id that would add a pair is left out, the rest stays.
    data().barEntity()->sessionId = "s1&uid=999";
    {
        // The capture lives in this block, so it has ended before the one for the path ids starts.
        ns::LogCapture log;
        auto broken = CVSocialJobFactory::createSocialJob(2, list);
        ASSERT_TRUE(broken);
        const std::vector<std::string> added = pairs(broken);
        // Looks for the pair among those after the first nine, so it shows both that "lct"
        // survived and that it is there once.
        EXPECT_EQ(std::count(added.begin(), added.end(), "lct=1700000000123"), 1) << plainQuery(broken);
        EXPECT_EQ(plainQuery(broken).find("sid="), std::string::npos) << plainQuery(broken);
        // (Not a search for "999": the query's clock fields hold any digits.)
        const std::vector<std::string> every = ns::split(plainQuery(broken), "&");
        EXPECT_EQ(std::count(every.begin(), every.end(), "uid=999"), 0) << plainQuery(broken);
        EXPECT_TRUE(log.contains("\"sid\" left out")) << ::testing::PrintToString(log.lines());
    }
    // The factory reads the bar entity afresh for a job, so the good session id goes back before
    // the next checks; they should fail for the id in the path and nothing else.
    data().barEntity()->sessionId = sid;

    // A platform user id that would add a segment to the path: no request.
    server->addAccount(*users().uid(), "tencent", "t/7", "陈小明");
    // The account list is fetched again so that the client holds "t/7" too; the factory builds the
    // path from the client's copy.
    ASSERT_EQ(respond([&](CVSocialCompletion done) { users().requestSnsAccount(done); })->responseCode, 200);
    CVSocialJobParameters tencent;
    tencent.displayName = "tencent";
    ns::LogCapture log;
    EXPECT_FALSE(CVSocialJobFactory::createSocialJob(12, tencent));
    EXPECT_TRUE(log.contains("platform user id in its path")) << ::testing::PrintToString(log.lines());
    // The same refusal seen from the user manager's side. idle() is checked without waiting, which
    // shows that the refused request never entered the queue.
    const std::size_t sent = server->exchanges().size();
    users().requestGetFriends("tencent", nullptr);
    EXPECT_TRUE(idle());
    EXPECT_EQ(server->exchanges().size(), sent);

    // An entity key that is empty (its segment would vanish and the next
    // one take its place) or would add a segment or a query: no request.
    for (const char* key : { "", "a/b", "a?b" }) {
        SCOPED_TRACE(std::string("entity key \"") + key + "\"");
        data().barEntity()->entityKey = std::string(key);
        // A fresh capture for every key, so that the message logged for one cannot satisfy the
        // check for the next.
        ns::LogCapture refused;
        EXPECT_FALSE(CVSocialJobFactory::createSocialJob(2, list));
        EXPECT_TRUE(refused.contains("entity key in its path")) << ::testing::PrintToString(refused.lines());
    }
    data().barEntity()->entityKey = ek;
}

// Unbinding ends the login to the service itself: the platform accounts stay.
TEST_F(CVSocialJobTest, UnbindingForgetsOnlyTheServiceLogins)
{
    signIn();
    // These two are stored in the client only, next to the Blipper account from signIn(), which
    // serves as the one that must remain.
    for (const char* name : { "loginAccount", "defaultAccount" }) {
        auto account = CVSocialAccountEntity::initWithPlatformName(name);
        account->usid = std::string(name) + "-usid";
        CVSocialAccountManager::setSnsAccount(account);
    }
    ASSERT_EQ(respond([&](CVSocialCompletion done) { users().requestUnBindingSNS(done); })->responseCode, 200);
    const auto& accounts = CVSocialAccountManager::socialAccountDictionary();
    EXPECT_FALSE(accounts.contains("loginAccount"));
    EXPECT_FALSE(accounts.contains("defaultAccount"));
    EXPECT_TRUE(accounts.contains("blipper"));
}

// There is no signIn() here, so the like is asked for while the entity key is unset. That one call
// makes two exchanges, the bar request and then the like, and the caller's completion gets the
// like's answer.
TEST_F(CVSocialJobTest, AJobNeedingTheEntityKeyWaitsForTheBarReply)
{
    ASSERT_FALSE(data().barEntity()->entityKey);
    auto like = respond([&](CVSocialCompletion done) { data().requestAddlikeOrDislike(1, done); });
    ASSERT_TRUE(like);
    EXPECT_EQ(like->responseCode, 200);
    auto sent = server->exchanges();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].action, 3);
    EXPECT_EQ(sent[1].action, 1);
    // The like went with the key the bar reply brought, not "-1".
    const std::string ek = *data().barEntity()->entityKey;
    EXPECT_EQ(sent[1].path, "/like/update/" + sharingtest::appKey() + "/" + ek + "/");
    EXPECT_EQ(sent[1].fields["uid"], *users().uid());
    // The like reply flips the state and the count, and a second one back.
    EXPECT_TRUE(data().barEntity()->isLike);
    // The count starts at 0, goes to 1 with the first like and back to 0 with the second request.
    EXPECT_EQ(data().barEntity()->likeCount, 1);
    // Takes no direction from the caller: as the bar is liked at this point, the request goes out
    // with "st" set to "0".
    ASSERT_EQ(respond([&](CVSocialCompletion done) { data().addOrMinusLike(done); })->responseCode, 200);
    EXPECT_FALSE(data().barEntity()->isLike);
    EXPECT_EQ(data().barEntity()->likeCount, 0);
    EXPECT_EQ(server->exchanges().back().fields["st"], "0");
}

TEST_F(CVSocialJobTest, SharesAndCommentsCarryTheirContent)
{
    signIn();
    // A share to a client application alone: the service only records it.
    ASSERT_EQ(respond([&](CVSocialCompletion done) {
        data().postSNSWithTypes({ "mgsession" }, "行情分享", {}, std::nullopt, nullptr, done, std::nullopt);
    })->responseCode,
        200);
    Json fields = lastFields();
    // No account is stored for this platform, so its id in the JSON object is an empty text, where
    // Blipper would have "b:42".
    EXPECT_EQ(fields["sns"], "{\"mgsession\":\"\"}");
    EXPECT_EQ(fields["tp"], "1");
    EXPECT_EQ(fields["type"], "common");

    // A comment with a picture shared to no platform goes as a plain form.
    ns::Data gif = { 'G', 'I', 'F', '8', '9', 'a', 0, 1 };
    // The picture is set on the bar entity beforehand, so there is one at hand that could be sent.
    // The bytes are just the GIF signature and two more.
    data().barEntity()->commentImage = gif;
    ASSERT_EQ(respond([&](CVSocialCompletion done) {
        data().postCommentForDeveloperWithContent("无图", done);
    })->responseCode,
        200);
    EXPECT_FALSE(server->exchanges().back().pictureFileName);
    EXPECT_FALSE(lastFields().contains("sns"));

    // Shared to Blipper it carries the picture, the template and the account.
    ASSERT_EQ(respond([&](CVSocialCompletion done) {
        data().postCommentWithContent("有图", gif, "模板", std::nullopt, { { "blipper", "b:42" } }, done);
    })->responseCode,
        200);
    EXPECT_EQ(server->exchanges().back().pictureFileName, "pic.gif");
    EXPECT_EQ(lastFields()["tpt"], "模板");
    EXPECT_EQ(lastFields()["sns"], "{\"blipper\":\"b:42\"}");
    // Any other platform stops the comment before it is sent.
    const std::size_t before = server->exchanges().size();
    // The refusal is the return value, and the null completion is never needed; the unchanged
    // exchange count confirms that nothing left the client.
    EXPECT_FALSE(data().postCommentWithContent("x", {}, std::nullopt, std::nullopt, { { "mgsession", "1" } }, nullptr));
    EXPECT_EQ(server->exchanges().size(), before);

    // A share the service fails for an unknown account is reported per platform.
    auto failed = respond([&](CVSocialCompletion done) {
        // Works on a copy and stores it as a new entry, so the client now claims "b-old" while the
        // service still knows "b:42". That mismatch is what makes the share fail.
        CVSocialAccountEntity stale = *CVSocialAccountManager::socialAccountDictionary().at("blipper");
        stale.usid = "b-old";
        CVSocialAccountManager::setSnsAccount(std::make_shared<CVSocialAccountEntity>(stale));
        // The last argument decides the "type" field: "46" gives "shake" here, while the share
        // without a value went as "common".
        data().postSNSWithTypes({ "blipper" }, "再分享", {}, std::nullopt, nullptr, done, "46");
    });
    EXPECT_EQ(failed->responseCode, 510);
    EXPECT_EQ((*failed->data)["blipper"]["st"], 99999);
    EXPECT_EQ(lastFields()["type"], "shake");
}

TEST_F(CVSocialJobTest, ValuesCannotAddPairsToTheEncipheredQuery)
{
    // No bar request has been made yet, so neither a user id nor an entity key is known. If the
    // title broke out of its pair, "uid" would appear and "ek" would read "evil" instead of the
    // "-1" sent for an unknown key.
    data().title = "金 & 银&uid=999&ek=evil";
    ASSERT_EQ(respond([&](CVSocialCompletion done) { data().requestBarInfo(done); })->responseCode, 200);
    Json fields = lastFields();
    EXPECT_EQ(fields["name"], "金 & 银&uid=999&ek=evil");
    EXPECT_FALSE(fields.contains("uid"));
    EXPECT_EQ(fields["ek"], "-1");
    // Reserved and non-ASCII characters of the identifier are escaped once.
    EXPECT_EQ(CVSDataManager::escapedDescriptor("新闻/42?a=b"), "%E6%96%B0%E9%97%BB%2F42%3Fa%3Db");
    // Text that is already escaped stays the same. A second pass would turn each "%" into "%25"
    // and give "%25E6%2596%25B0".
    EXPECT_EQ(CVSDataManager::escapedDescriptor("%E6%96%B0"), "%E6%96%B0");
    // A query-less path, or one ending in "?", goes as it is.
    EXPECT_EQ(CVSocialJob::encryPathString("bar/get/k/?"), "bar/get/k/?");
    EXPECT_EQ(CVSocialJob::encryPathString("bar/get/k/"), "bar/get/k/");
    EXPECT_TRUE(std::regex_match(
        CVSocialJob::encryPathString("bar/get/k/?a=b"), std::regex("bar/get/k/\\?ud_get=[A-Za-z0-9+/=]+")));
}

// Replies that cannot be read, or that the service marks as failed, give an
// error and change nothing that is stored.
TEST_F(CVSocialJobTest, BadRepliesGiveAnErrorAndChangeNothing)
{
    signIn();
    // Copies of the stored state, taken before the bad replies, since the entity itself is what a
    // wrongly accepted reply would change.
    const auto bar = *data().barEntity();
    const std::string uid = *users().uid();
    // Same initialisation vector but another key, so its replies are well enciphered and still
    // unreadable to this client.
    const fakes::FakeSharingServer other("another-application-key", sharingtest::envelopeIV());
    // A valid reply whose values differ from the stored ones, so that even a partly used one would
    // show up in the comparisons.
    const std::string good = *server->encipher(R"({"st":200,"data":{"ek":"new","uid":"1","cm":9}})");
    struct Case {
        const char* name;
        fakes::FakeHttpServer::Reply reply;
        int code;
    };
    // Three kinds of failure are told apart. A reply that arrives but cannot be read as an
    // enciphered JSON object gives 0, one the service marks as failed gives the service's own
    // status (500 here), and a failed HTTP exchange gives 5050.
    const Case cases[] = {
        { "garbage", fakes::FakeHttpServer::Reply(fakes::FakeHttpServer::garbage(64)), 0 },
        { "truncated cipher", fakes::FakeHttpServer::Reply(good.substr(0, good.size() - 6)), 0 },
        { "another key", fakes::FakeHttpServer::Reply(*other.encipher(R"({"st":200,"data":{"ek":"new"}})")), 0 },
        { "plain JSON", fakes::FakeHttpServer::Reply(R"({"st":200,"data":{"ek":"new"}})"), 0 },
        { "an array", fakes::FakeHttpServer::Reply(*server->encipher("[1,2]")), 0 },
        { "refused", fakes::FakeHttpServer::Reply(*server->encipher(R"({"st":500,"msg":"busy","data":{"ek":"new"}})")),
            500 },
        { "server error", fakes::FakeHttpServer::Reply("<html>500</html>", 500), 5050 },
        { "cut off", fakes::FakeHttpServer::Reply(good).cutAt(10), 5050 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->script(3, c.reply);
        auto response = respond([&](CVSocialCompletion done) { data().requestBarInfo(done); });
        ASSERT_TRUE(response);
        EXPECT_EQ(response->responseCode, c.code);
        EXPECT_EQ(data().barEntity()->entityKey, bar.entityKey);
        EXPECT_EQ(data().barEntity()->commentCount, bar.commentCount);
        EXPECT_EQ(users().uid(), uid);
        // The same reply is used for the account request. Its answer is ignored, as only the
        // stored Blipper account matters.
        server->script(10, c.reply);
        respond([&](CVSocialCompletion done) { users().requestSnsAccount(done); });
        EXPECT_EQ(CVSocialAccountManager::socialAccountDictionary().at("blipper")->usid, "b:42");
        ASSERT_TRUE(idle());
    }
}

// A reply that comes after the sharing state was reset belongs to no queue:
// it neither sets the user id, nor answers, nor sends the new state's job again.
TEST_F(CVSocialJobTest, AReplyAfterAResetIsDropped)
{
    // With this fault the service records requests but holds its replies until release(), which
    // lets the reset happen between a request and its reply.
    server->setFault(fakes::FakePeer::Fault::Stall);
    int staleAnswers = 0;
    data().requestBarInfo([&](const CVSocialResponseEntity&) { ++staleAnswers; });
    // The request must have reached the service before the reset; otherwise there would be no late
    // reply to drop.
    ASSERT_TRUE(testsupport::waitFor([&] { return server->exchanges().size() == 1; }));

    sharingtest::resetSharingState();
    // The new state needs the application key again, because the next request's path is built from
    // it.
    CVSDataManagerSet::shareInstance().setAppkey(sharingtest::appKey());
    int answers = 0;
    users().requestAppInfo([&](const CVSocialResponseEntity&) { ++answers; });
    ASSERT_TRUE(testsupport::waitFor([&] { return server->exchanges().size() == 2; }));
    server->setFault(fakes::FakePeer::Fault::None);
    server->release();
    // Both replies are out once this holds, and the new job has its answer. Waiting for idle
    // afterwards gives the old reply time to arrive, so that the zero count below means it was
    // dropped and not merely late.
    ASSERT_TRUE(testsupport::waitFor([&] { return server->repliesSent() == 2 && answers == 1; }));
    ASSERT_TRUE(testsupport::waitUntilIdle());

    EXPECT_EQ(staleAnswers, 0);
    EXPECT_FALSE(users().uid());
    // Two exchanges in all: the old reply did not make the new state's job go out a second time.
    EXPECT_EQ(server->exchanges().size(), 2u);
    EXPECT_TRUE(idle());
}

TEST_F(CVSocialJobTest, WithoutAnAppKeyNothingIsSent)
{
    CVSDataManagerSet::shareInstance().setAppkey("");
    bool called = false;
    EXPECT_FALSE(data().doActionWithType(3, {}));
    data().requestBarInfo([&](const CVSocialResponseEntity&) { called = true; });
    users().requestSnsAccount([&](const CVSocialResponseEntity&) { called = true; });
    // Runs whatever was posted to the main queue, so a completion put off until later would be
    // noticed too.
    testsupport::drainMainQueue();
    EXPECT_FALSE(called);
    EXPECT_TRUE(idle());
    EXPECT_TRUE(server->requests().empty());
}

// A platform handler that keeps its own authorisation.
class AuthorisingHandler : public CVSocialSnsHandler {
public:
    // Answers at once, within the call, and expects a completion to be given. The message marks
    // the answer as the handler's, since the service's would have code 200 as well.
    void unOauth(CVSocialCompletion completion) override
    {
        CVSocialResponseEntity response;
        response.responseCode = 200;
        response.message = "revoked by the handler";
        completion(response);
    }
    void cancelAuth() override { ++cancels; }
    int cancels = 0;
};

// The sharing service forgets a platform's login; a handler that keeps its
// own ends it first ("facebook" alone, "tencent" before the service).
TEST_F(CVSocialJobTest, EndingALoginGoesThroughAHandlerThatKeepsItsOwn)
{
    signIn();
    // One handler stands behind both names, so its counter adds up over the two platforms. The
    // lambdas hold it by shared pointer for as long as they are registered.
    auto handler = std::make_shared<AuthorisingHandler>();
    CVSocialHandlerRegistry& registry = CVSocialHandlerRegistry::shared();
    registry.registerHandler("CVSocialFacebookHandler", [handler] { return handler; });
    registry.registerHandler("CVSocialTencentHandler", [handler] { return handler; });

    std::optional<CVSocialResponseEntity> facebook =
        respond([&](CVSocialCompletion done) { users().requestUnOauthToPlatform("facebook", done); });
    ASSERT_TRUE(facebook);
    EXPECT_EQ(facebook->message, "revoked by the handler");

    std::optional<CVSocialResponseEntity> tencent =
        respond([&](CVSocialCompletion done) { users().requestUnOauthToPlatform("tencent", done); });
    ASSERT_TRUE(tencent);
    // One cancel in total: the Facebook login ended through unOauth(), the Tencent one through
    // cancelAuth() followed by the service's request.
    EXPECT_EQ(handler->cancels, 1);
    ASSERT_TRUE(testsupport::waitFor([&] { return idle(); }));
    std::vector<FakeSharingServer::Exchange> sent = server->exchanges();
    // A count of one shows that Facebook sent nothing to the service. It is an ASSERT because the
    // next check dereferences the result of find_if().
    ASSERT_EQ(std::count_if(sent.begin(), sent.end(), [](const auto& e) { return e.action == 8; }), 1);
    EXPECT_EQ(
        std::find_if(sent.begin(), sent.end(), [](const auto& e) { return e.action == 8; })->fields["via"], "tencent");

    // The registry is shared by the whole process, so handlers left in it would answer in later
    // tests.
    registry.unregisterHandler("CVSocialFacebookHandler");
    registry.unregisterHandler("CVSocialTencentHandler");
}

}  // namespace
