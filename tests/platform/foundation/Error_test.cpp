#include "platform/foundation/Error.h"

#include "platform/foundation/Value.h"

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

// The user info is held apart from the error: copies must not share it, and
// a moved-from or default error still answers an empty dictionary.
TEST(Error, UserInfoIsAValueOfItsError)
{
    ns::Error original("com.example", 1, { { "key", "one" } });
    ns::Error copy = original;
    copy.userInfo()["key"] = "two";
    EXPECT_EQ(original.userInfo()["key"], "one");
    EXPECT_EQ(copy.userInfo()["key"], "two");

    ns::Error assigned;
    EXPECT_TRUE(assigned.userInfo().is_object());
    EXPECT_TRUE(assigned.userInfo().empty());
    assigned = copy;
    copy.userInfo().erase("key");
    EXPECT_EQ(assigned.userInfo()["key"], "two");

    ns::Error moved = std::move(assigned);
    EXPECT_EQ(moved.userInfo()["key"], "two");
    EXPECT_TRUE(assigned.userInfo().is_object());  // NOLINT(bugprone-use-after-move): moved-from stays usable

    // Anything but a dictionary is replaced by an empty one.
    EXPECT_TRUE(ns::Error("com.example", 2, ns::Value::array({ 1 })).userInfo().is_object());
}
