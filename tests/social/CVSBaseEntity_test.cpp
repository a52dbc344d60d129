// The common parameters as query text: values as they are, and a value that
// would break the query left out.
#include "social/CVSBaseEntity.h"

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The query as the server reads it: split at "&", then at the first "=".
Pairs pairsOf(const std::string& query)
{
    Pairs pairs;
    for (const std::string& pair : ns::split(query, "&")) {
        const std::size_t equals = pair.find('=');
        pairs.emplace_back(pair.substr(0, equals), equals == std::string::npos ? "" : pair.substr(equals + 1));
    }
    return pairs;
}

class CVSBaseEntityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loopback interface's hardware address is all zeros.
        ns::Configuration::shared().set("device.wifiInterface", "lo");
        ns::Configuration::shared().set("device.machine", "iPhone6,2");
    }
    void TearDown() override { ns::Configuration::shared().reload(); }
};

TEST_F(CVSBaseEntityTest, DeviceTextsGoInWithoutEscapes)
{
    CVSBaseEntity entity;
    entity.type = "0";
    entity.appkey = "4d2a91c07be35f18a06c2e94";
    entity.entityKey = "-1";
    entity.sdkVersion = "4.2.1";
    const Pairs pairs = pairsOf(entity.toString());
    std::vector<std::string> keys;
    for (const auto& [key, value] : pairs)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string> { "mac", "sharedudid", "pcv", "en", "de", "os", "dt", "tp", "ak", "ek",
                        "sdkv" }));
    EXPECT_EQ(pairs[0].second, "00:00:00:00:00:00");
    EXPECT_EQ(pairs[4].second, "iPhone6,2");
    EXPECT_EQ(pairs[9].second, "-1");
}

// An id the server issued that holds what the query is made of would add or
// cut pairs: its pair is left out, with the reason logged, and the other
// pairs stay as they are.
TEST_F(CVSBaseEntityTest, AValueThatWouldBreakTheQueryIsLeftOut)
{
    const struct {
        const char* uid;
        bool kept;
    } rows[] = {
        { "u-42_a.b~c:d,e/f?g", true },
        { "", true },
        { "u1&ak=other", false },
        { "u=1", false },
        { "u1#frag", false },
        { "u%261", false },
        { "u+1", false },
        { "u 1", false },
        { "u\t1", false },
        { "u\x7f", false },
        { "用户", false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.uid);
        CVSBaseEntity entity;
        entity.type = "0";
        entity.appkey = "ak1";
        entity.uid = row.uid;
        entity.cuid = "c1";
        ns::LogCapture log;
        const Pairs pairs = pairsOf(entity.toString());
        const std::size_t count = row.kept ? 11 : 10;
        EXPECT_EQ(pairs.size(), count);
        if (pairs.size() != count)
            continue;
        EXPECT_EQ(pairs[8], (std::pair<std::string, std::string> { "ak", "ak1" }));
        EXPECT_EQ(pairs[row.kept ? 10 : 9], (std::pair<std::string, std::string> { "cuid", "c1" }));
        if (row.kept) {
            EXPECT_EQ(pairs[9], (std::pair<std::string, std::string> { "uid", row.uid }));
            EXPECT_TRUE(log.lines().empty());
        } else {
            EXPECT_TRUE(log.contains("\"uid\" left out")) << ::testing::PrintToString(log.lines());
        }
    }
}

}  // namespace
