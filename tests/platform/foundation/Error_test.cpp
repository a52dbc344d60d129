#include "platform/foundation/Error.h"

#include <gtest/gtest.h>

TEST(Error, DescriptionFallsBackToDomainAndCode)
{
    ns::Error plain("com.example", -1011);
    EXPECT_EQ(plain.localizedDescription(), "The operation couldn't be completed. (com.example error -1011.)");

    ns::Error described = ns::Error::make("com.example", 3, "Send operation timed out", "reason");
    EXPECT_EQ(described.localizedDescription(), "Send operation timed out");
    EXPECT_EQ(described.localizedFailureReason(), "reason");

    described.setUnderlyingError(plain);
    ASSERT_NE(described.underlyingError(), nullptr);
    EXPECT_EQ(described.underlyingError()->code(), -1011);
}
