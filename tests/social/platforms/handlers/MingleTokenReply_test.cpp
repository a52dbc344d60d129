/*
 * Checks how MingleTokenReply::read turns the text of a token reply into an account, or into
 * nothing. The first test reads good replies, the table varies only expires_in through
 * replyWith(), and the last test breaks the token, the open id or the JSON itself. A bad refresh
 * token is dropped while the account stays, but a bad expires_in refuses the whole reply.
 */
#include "social/platforms/handlers/MingleTokenReply.h"

#include <gtest/gtest.h>

namespace {

// A reply with the token and open id around the given expires_in member
// (none when empty).
std::string replyWith(const std::string& expires)
{
    // The closing brace is left off so the member can be appended. The value goes in as raw JSON:
    // 7200 gives a number, while a string case must bring its own quotes.
    std::string body = R"({"access_token":"tok-1","openid":"oid-1","refresh_token":"ref-1")";
    if (!expires.empty())
        body += R"(,"expires_in":)" + expires;
    return body + "}";
}

TEST(MingleTokenReplyTest, ReadsTheAccountFromAReply)
{
    std::optional<MingleTokenReply> reply = MingleTokenReply::read(replyWith("7200"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->accessToken, "tok-1");
    EXPECT_EQ(reply->openId, "oid-1");
    EXPECT_EQ(reply->refreshToken, "ref-1");
    EXPECT_EQ(reply->expiresIn, 7200);

    reply = MingleTokenReply::read(R"({"access_token":"t","openid":"o","refresh_token":5})");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->refreshToken, std::nullopt) << "a refresh token that is no text is none";
}

TEST(MingleTokenReplyTest, ExpiresInTable)
{
    struct Case {
        const char* expires;  // the member's JSON text; "" leaves it out
        std::optional<long long> seconds;  // nothing: the reply is refused
    };
    // Fractions are cut, so 7200.9 gives 7200, yet -0.5 is refused although cutting it would give
    // 0: the sign counts before the cut. An absent, null or empty value means 0.
    const Case cases[] = {
        { "", 0 },
        { "null", 0 },
        { R"("")", 0 },
        { "0", 0 },
        { "7200", 7200 },
        { R"("7200")", 7200 },
        { R"(" 7200 ")", 7200 },
        { "7200.9", 7200 },
        { R"("7200.9")", 7200 },
        { "1e3", 1000 },
        { "9223372036854775807", std::nullopt },  // as a double it is 2^63, past the range
        { "9000000000000000000", 9000000000000000000LL },
        { "-1", std::nullopt },
        { "-0.5", std::nullopt },
        { R"("-7200")", std::nullopt },
        { "18446744073709551615", std::nullopt },
        { "1e300", std::nullopt },
        { "99999999999999999999999", std::nullopt },
        { R"("1e400")", std::nullopt },
        { R"("--")", std::nullopt },
        { R"("7200s")", std::nullopt },
        { R"("abc")", std::nullopt },
        { R"("nan")", std::nullopt },
        { R"("inf")", std::nullopt },
        { "true", std::nullopt },
        { "[7200]", std::nullopt },
        { R"({"s":7200})", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expires);
        std::optional<MingleTokenReply> reply = MingleTokenReply::read(replyWith(c.expires));
        // Asserted, so a mismatch ends the test before an empty `seconds` could be read below.
        ASSERT_EQ(reply.has_value(), c.seconds.has_value());
        if (reply) {
            EXPECT_EQ(reply->expiresIn, *c.seconds);
        }
    }
}

TEST(MingleTokenReplyTest, RepliesThatAreNoAccountAreRefused)
{
    // Covers error replies, empty, missing or non-text members, an array, cut-off JSON and no JSON
    // at all.
    const char* bodies[] = {
        R"({"errcode":40029,"errmsg":"invalid code"})",
        R"({"access_token":"","openid":"o"})",
        R"({"access_token":"t","openid":""})",
        R"({"access_token":"t"})",
        R"({"access_token":7,"openid":"o"})",
        R"(["access_token","t","openid","o"])",
        R"({"access_token":"t","openid":"o")",
        "",
        "null",
    };
    for (const char* body : bodies)
        EXPECT_FALSE(MingleTokenReply::read(body)) << body;
}

}  // namespace
