#pragma once
// A variable ctest sets for a test (`ctest -R <test> -V` shows them). Run by
// hand without it, the test fails with a message naming it instead of
// crashing on a null:
//     std::filesystem::path source;
//     ASSERT_TRUE(testsupport::fromEnvironment("BRENMOOR_SOURCE_DIR", source));

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace testsupport {

inline ::testing::AssertionResult fromEnvironment(const char* variable, std::filesystem::path& value)
{
    const char* text = std::getenv(variable);
    if (!text || !*text)
        return ::testing::AssertionFailure()
            << variable << " is not set: run the test through ctest, or set it as `ctest -R <test> -V` shows";
    value = text;
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport
