/*
 * Pins how a push payload becomes a CVPMessage, how CVPSession times an interval, and how CVPTools
 * converts tags, device tokens and HTTP replies. The tests share no state, and where time matters
 * it comes from a scoped virtual clock, so timestamps and durations compare exactly. Malformed
 * payloads and replies are expected to give defaults, nullopt or an error code.
 */
#include "push/CVPMessage.h"
#include "push/CVPSession.h"
#include "push/CVPTools.h"

#include "platform/foundation/Clock.h"

#include <gtest/gtest.h>

namespace {

TEST(CVPMessage, ReadsPayloads)
{
    // The payload carries no time of its own, so ts comes from this clock, which has to be in
    // place before the message is built.
    ns::ScopedVirtualClock clock(1000);
    const CVPMessage full(ns::Value { { "d", "42" }, { "p", "1" }, { "aps", { { "alert", { { "body", "Gold" } } } } } });
    EXPECT_EQ(full.msgId, "42");
    EXPECT_EQ(full.clickPolicy, 1);
    EXPECT_EQ(full.alert, "Gold");
    EXPECT_EQ(full.badge, 0);
    EXPECT_EQ(full.ts, 1000);
    EXPECT_TRUE(full.isFromCorvane());

    // Policies 7, -1 and "2x" fall back to 0, and an alert that is not text becomes nullopt. The
    // last column follows "d": a text or number counts, a null or missing one does not.
    struct { ns::Value payload; long long policy; std::optional<std::string> alert; long long badge; bool fromService; } cases[] = {
        { { { "d", 7 }, { "p", 7 }, { "aps", { { "alert", "a" }, { "badge", 3 } } } }, 0, "a", 3, true },
        { { { "d", "x" }, { "p", -1 }, { "aps", { { "alert", 5 } } } }, 0, std::nullopt, 0, true },
        { { { "p", 2 }, { "aps", "text" } }, 2, std::nullopt, 0, false },
        { { { "d", nullptr }, { "p", "2x" } }, 0, std::nullopt, 0, false },
        { ns::Value::array({ 1 }), 0, std::nullopt, 0, false },
    };
    for (const auto& c : cases) {
        const CVPMessage message(c.payload);
        EXPECT_EQ(message.clickPolicy, c.policy) << c.payload.dump();
        EXPECT_EQ(message.alert, c.alert) << c.payload.dump();
        EXPECT_EQ(message.badge, c.badge) << c.payload.dump();
        EXPECT_EQ(message.isFromCorvane(), c.fromService) << c.payload.dump();
    }
    EXPECT_EQ(CVPMessage(ns::Value { { "d", 7 } }).msgId, "7");
}

TEST(CVPSession, MeasuresTheTimeBetweenStartAndStop)
{
    ns::ScopedVirtualClock clock;
    CVPSession session(CVPMessage {});
    EXPECT_FALSE(session.stopSession());
    EXPECT_EQ(session.duration(), 0);
    EXPECT_TRUE(session.startSession());
    clock.clock().advance(12.5);
    EXPECT_TRUE(session.stopSession());
    EXPECT_EQ(session.duration(), 12.5);
    // The first stop ended the session, so a second one is refused just like a stop before any
    // start.
    EXPECT_FALSE(session.stopSession());
}

TEST(CVPTools, TagStrings)
{
    EXPECT_EQ(CVPTools::getStringWithTags(ns::Value::array({ "a", 1, "b" })), "a,b");
    EXPECT_EQ(CVPTools::getStringWithTags(std::string(60, 'x')), std::string(50, 'x'));
    std::string chinese;
    for (int i = 0; i < 20; ++i)
        chinese += "\xE4\xB8\xAD";
    // Twenty characters of 3 bytes make 60. A cut at 50 would split the seventeenth, so it falls
    // back to 16 × 3 = 48.
    EXPECT_EQ(CVPTools::getStringWithTags(chinese), chinese.substr(0, 48));
    ns::Value many = ns::Value::array();
    for (int i = 0; i < 70; ++i)
        many.push_back("t" + std::to_string(i));
    // The 70 tags are all different, so only the limit on their number can bring them down to 64.
    EXPECT_EQ(CVPTools::getTagsWithString(*CVPTools::getStringWithTags(many)).size(), 64u);
    EXPECT_EQ(CVPTools::getStringWithTags(ns::Value::array({ 1 })), "");
    EXPECT_EQ(CVPTools::getStringWithTags(5), std::nullopt);
    // The comma separates tags, so one inside a tag makes the whole input invalid, unlike the
    // number 1 above, which is merely left out.
    EXPECT_EQ(CVPTools::getStringWithTags(ns::Value::array({ "a", "b,c" })), std::nullopt);
    EXPECT_EQ(CVPTools::getTagsWithString(",a,,b,"), (std::vector<std::string> { "a", "b" }));
}

TEST(CVPTools, TokenAndReplies)
{
    EXPECT_EQ(CVPTools::tokenStringWithData({ 0x00, 0xAB, 0x10 }), "00ab10");
    EXPECT_EQ(CVPTools::tokenStringWithData(ns::Data(40, 0xFF))->size(), 80u);  // every byte
    EXPECT_EQ(CVPTools::tokenStringWithData({}), std::nullopt);

    // Code 2 means the reply has "errors", 1 that it is not understood or the status failed, 0
    // that there is no body. A parsed reply is handed back even beside an error, as the 503 row
    // shows.
    struct { std::optional<std::string> body; long status; std::optional<long> error; bool reply; } cases[] = {
        { R"({"success":"ok"})", 200, std::nullopt, true },
        { R"({"success":1})", 200, std::nullopt, true },
        { R"({"success":""})", 200, 1, true },
        { R"({"errors":{"code":3}})", 200, 2, true },
        { R"({"errors":"busy"})", 200, 2, true },
        { R"({"errors":[1]})", 200, 2, true },
        { R"({"other":1})", 200, 1, true },
        { "[1]", 200, 1, true },
        { "<html>", 500, 1, false },
        { R"({"success":"ok"})", 503, 1, true },
        { std::nullopt, 0, 0, false },
        { "", 200, 0, false },
    };
    for (const auto& c : cases) {
        const CVPTools::Outcome outcome = CVPTools::handleResponse(c.body, std::nullopt, c.status);
        EXPECT_EQ(outcome.error ? std::optional<long>(outcome.error->code()) : std::nullopt, c.error) << c.body.value_or("(none)");
        EXPECT_EQ(outcome.reply.has_value(), c.reply) << c.body.value_or("(none)");
    }
    const auto errors = CVPTools::handleResponse(R"({"errors":"busy"})", std::nullopt, 200);
    EXPECT_EQ(errors.error->localizedDescription(), "busy");
    const ns::Error lost(ns::Error::kURLDomain, -1005);
    // A transport error is passed on unchanged rather than mapped to one of the codes above.
    EXPECT_EQ(CVPTools::handleResponse(std::nullopt, lost, 0).error, lost);
}

}  // namespace
