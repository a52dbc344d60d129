// Building the log entry of an upload and reading the collector's replies.
#include "analytics/CVStatsThrift.h"
#include "analytics/CVTImprint.h"
#include "analytics/CVTImprintValue.h"
#include "platform/security/Digest.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<CVTImprint> imprintOf(std::map<std::string, std::shared_ptr<CVTImprintValue>> property, int version)
{
    auto imprint = std::make_shared<CVTImprint>();
    imprint->setProperty(std::move(property));
    imprint->setVersion(version);
    return imprint;
}

}  // namespace

TEST(CVStatsThrift, ImprintChecksumSortsKeysIgnoringCase)
{
    // Byte order would put "Apple" and "Zed" before "banana"; the checksum
    // takes the names as a person would sort them.
    auto imprint = imprintOf({ { "banana", std::make_shared<CVTImprintValue>("2", 20, "g2") },
                               { "Apple", std::make_shared<CVTImprintValue>("1", 10, "g1") },
                               { "Zed", std::make_shared<CVTImprintValue>("3", 9000000000LL, "g3") } },
                             7);
    std::string expected = sec::Digest::md5Hex("Apple110g1banana220g2Zed39000000000g37");
    EXPECT_EQ(CVStatsThrift::generateImprintChecksum(*imprint), expected);

    EXPECT_FALSE(CVStatsThrift::validateImprintChecksum(imprint));  // no checksum yet
    imprint->setChecksum(expected);
    EXPECT_TRUE(CVStatsThrift::validateImprintChecksum(imprint));
    imprint->setVersion(8);
    EXPECT_FALSE(CVStatsThrift::validateImprintChecksum(imprint));

    auto empty = imprintOf({}, 1);
    empty->setChecksum(sec::Digest::md5Hex("1"));
    EXPECT_TRUE(CVStatsThrift::validateImprintChecksum(empty));
    auto noMap = std::make_shared<CVTImprint>();
    noMap->setChecksum(sec::Digest::md5Hex("0"));
    EXPECT_FALSE(CVStatsThrift::validateImprintChecksum(noMap));
    EXPECT_FALSE(CVStatsThrift::validateImprintChecksum(nullptr));
}
