/*
 * Checks the shape of generated UUID text, the length of random byte strings, and that two draws
 * differ.
 */
#include "platform/security/Random.h"

#include <gtest/gtest.h>

#include <regex>

TEST(Random, UuidTextIsUpperCaseVersion4)
{
    // The fixed 4 is the version; 8, 9, A or B carries the variant bits 10.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::string first = sec::Random::uuidString();
    EXPECT_TRUE(std::regex_match(first, form)) << first;
    EXPECT_NE(sec::Random::uuidString(), first);
}

TEST(Random, BytesHaveTheAskedLength)
{
    EXPECT_TRUE(sec::Random::bytes(0).empty());
    ns::Data a = sec::Random::bytes(32);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(sec::Random::bytes(32), a);
}
