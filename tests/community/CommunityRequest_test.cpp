// The community request convention against the fake service: the fake
// checks the multipart parts, their order and the signature, so a success
// proves all three.

#include "community/CommunityLog.h"
#include "community/CommunityRequest.h"

#include "AFLib/AFUtils.h"
#include "AFLib/MUserData.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/RunLoop.h"
#include "tests/fakes/FakeCommunityService.h"
#include "tests/fakes/FakeProductSite.h"

#include <gtest/gtest.h>

namespace {

// Drives the signing, posting, reply reading and logging of community calls. The fixture creates
// one account, points the shared configuration at the fake service and gives both sides the same
// signing key. Posting tests go through send, which runs the main loop until the callback has
// filled a reply, and then look at the outcome and at what the fakes recorded. The signing,
// classifying and logging tests call the static functions directly, with inputs built in place.
constexpr const char* kKey = "test_community_key_1";

class CommunityRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        site.addAccount("13800000001", "secret1", "张三");
        ns::Configuration::shared().set("community.baseUrl", service.url(""));
        // Has to equal the key handed to the service member below. With two different keys the
        // signatures would not match, and the calls expected to succeed would be refused.
        ns::Configuration::shared().set("community.signingKey", kKey);
    }
    // The configuration is shared by the whole process, so the address and key set above would
    // otherwise outlast this fixture.
    void TearDown() override { ns::Configuration::shared().reload(); }

    // Turns the callback interface into a plain return value. The id goes into the signature only;
    // a caller that also wants it sent has to put it in the fields.
    CommunityRequest::Reply send(const std::string& path, AFUtils::QueryFields fields, const std::string& id)
    {
        std::optional<CommunityRequest::Reply> reply;
        CommunityRequest::post(path, std::move(fields), id, [&reply](const CommunityRequest::Reply& r) { reply = r; });
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning
        // void. If no reply comes, the test is marked failed and a default Reply is returned.
        EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return reply.has_value(); }));
        return reply.value_or(CommunityRequest::Reply {});
    }

    AFUtils::QueryFields renameFields(const std::string& userId, const std::string& token, const std::string& name)
    {
        // The time and key entries are empty placeholders that signing fills where they stand, so
        // this list also fixes the order of the parts sent.
        return { { "user_id", userId }, { "token", token }, { "name", name }, { "time", "" }, { "key", "" } };
    }

    fakes::FakeProductSite site;
    // Declared after site because it is built from it: members are constructed in declaration
    // order and destroyed in reverse.
    fakes::FakeCommunityService service { site, kKey };
};

TEST_F(CommunityRequestTest, SignsWithTheIdTheTimeKeyAndTheSigningKey)
{
    // The two halves have different uses: time is sent as a field, while time_key, here the last
    // six digits of time, goes into the hash.
    ns::Value pair = { { "time", "1700000123" }, { "time_key", "000123" } };
    for (const std::string id : { "tok-abc", "13800000001", "" }) {
        auto fields = CommunityRequest::signedFields({ { "a", "1" }, { "time", "" }, { "key", "" }, { "z", "2" } }, id, pair);
        ASSERT_EQ(fields.size(), 4u);
        EXPECT_EQ(fields[0], (std::pair<std::string, std::string> { "a", "1" }));
        EXPECT_EQ(fields[1].second, "1700000123");
        // For the first id the hashed text is "tok-abc000123test_community_key_1". The other
        // fields, a and z, have no part in it, and the hex digits are lowercase.
        EXPECT_EQ(fields[2].second, ns::lowercase(AFUtils::md5(id + "000123" + kKey)));
        EXPECT_EQ(fields[3].second, "2");
        // The same time pair gives the same key.
        EXPECT_EQ(CommunityRequest::signedFields(fields, id, pair), fields);
    }
}

TEST_F(CommunityRequestTest, ClassifiesReplies)
{
    using O = CommunityRequest::Outcome;
    // A code of 0 counts as a number or as text, and an object without a code is a refusal, not a
    // success. An empty body is NotObject, while no body at all is Failure.
    const std::pair<std::optional<std::string>, O> cases[] = {
        { R"({"code":0})", O::Success },
        { R"({"code":"0","msg":"好"})", O::Success },
        { R"({"code":1,"msg":"不行"})", O::Refusal },
        { R"({"code":"7"})", O::Refusal },
        { R"({"msg":"no code"})", O::Refusal },
        { R"([{"code":0}])", O::NotObject },
        { "not json", O::NotObject },
        { "", O::NotObject },
        { std::nullopt, O::Failure },
    };
    for (const auto& [body, outcome] : cases)
        EXPECT_EQ(CommunityRequest::classify(body).outcome, outcome) << body.value_or("(none)");
    EXPECT_EQ(CommunityRequest::classify(R"({"code":1,"msg":"不行"})").msg, "不行");
}

TEST_F(CommunityRequestTest, TheFakeAcceptsTokenAndMobileSignedCallsAndRefusesBadOnes)
{
    // A copy taken before the rename, so the new name has to be looked up in the site again below.
    auto user = *site.userByMobile("13800000001");
    auto ok = send("/society/user/modify_name.php", renameFields(user.userId, user.token, "李四"), user.token);
    EXPECT_EQ(ok.outcome, CommunityRequest::Outcome::Success);
    EXPECT_EQ(site.userByMobile("13800000001")->name, "李四");
    auto parts = service.lastFields("modify_name");
    ASSERT_TRUE(parts);
    std::vector<std::string> names;
    for (const auto& [name, value] : *parts)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string> { "user_id", "token", "name", "time", "key" }));

    // There is no token in this call, so the mobile number is the signing id. The platform field
    // comes after key, which shows that key need not be the last part.
    auto sms = send("/society/user/find_mobile_password_verify.php",
        { { "mobile", "13800000001" }, { "time", "" }, { "key", "" }, { "platform", "iPhone" } }, "13800000001");
    EXPECT_EQ(sms.outcome, CommunityRequest::Outcome::Success);
    EXPECT_FALSE(sms.msg.empty());

    // Signed with the wrong id, or with a stranger's token.
    auto wrongId = send("/society/user/find_mobile_password_verify.php",
        { { "mobile", "13800000001" }, { "time", "" }, { "key", "" }, { "platform", "iPhone" } }, user.token);
    EXPECT_EQ(wrongId.outcome, CommunityRequest::Outcome::Refusal);
    EXPECT_EQ(wrongId.msg, "签名错误");
    // The token field and the signing id agree here, so the refusal comes from the token belonging
    // to no account rather than from a mismatch between the two.
    auto stranger = send("/society/user/modify_name.php", renameFields(user.userId, "forged", "x"), "forged");
    EXPECT_EQ(stranger.outcome, CommunityRequest::Outcome::Refusal);
    // Fields out of order never reach the service's answer.
    auto swapped = send("/society/user/modify_name.php",
        { { "token", user.token }, { "user_id", user.userId }, { "name", "x" }, { "time", "" }, { "key", "" } }, user.token);
    EXPECT_EQ(swapped.outcome, CommunityRequest::Outcome::Failure);
}

TEST_F(CommunityRequestTest, FaultsNeverReadAsSuccess)
{
    auto user = *site.userByMobile("13800000001");
    using F = fakes::FakePeer::Fault;
    // Fail and Cut count as a failed call, while Garbage delivers a body that cannot be read as an
    // object.
    const std::pair<F, CommunityRequest::Outcome> cases[] = {
        { F::Fail, CommunityRequest::Outcome::Failure },
        { F::Cut, CommunityRequest::Outcome::Failure },
        { F::Garbage, CommunityRequest::Outcome::NotObject },
    };
    for (const auto& [fault, outcome] : cases) {
        service.setFault(fault);
        EXPECT_EQ(send("/society/user/modify_name.php", renameFields(user.userId, user.token, "王五"), user.token).outcome,
                  outcome);
    }
}

TEST_F(CommunityRequestTest, LogsNoSecrets)
{
    // Secrets sit at the top level, in a nested object and in an object inside a list, with one
    // key in mixed case and one with a prefix. The keys tokens_left and keyword merely contain a
    // secret word, so their values have to stay readable.
    ns::Value reply = { { "code", 0 }, { "token", "t0ken" },
        { "user", { { "password", "p4ss" }, { "name", "张三" }, { "Access_Token", "acc3ss" } } },
        { "list", { { { "key", "k3y" }, { "old_password", "0ldp4ss" } } } }, { "tokens_left", "tw3lve" },
        { "keyword", "g0ld" } };
    ns::LogCapture capture;
    CommunityLog::log("reply", reply);
    CommunityLog::log("fields",
        CommunityLog::redacted(
            AFUtils::QueryFields { { "user_id", "7" }, { "token", "t0ken" }, { "new_password", "n3wp4ss" } }));
    // "p4ss" is also the tail of "0ldp4ss" and "n3wp4ss", so a value masked only in its first
    // letters would be caught too.
    for (const char* secret : { "t0ken", "p4ss", "k3y", "acc3ss", "0ldp4ss", "n3wp4ss" })
        EXPECT_FALSE(capture.contains(secret)) << secret;
    for (const char* shown : { "张三", "tw3lve", "g0ld" })
        EXPECT_TRUE(capture.contains(shown)) << shown;
}

}  // namespace
