// Every test program starts in a fresh application home, so no test sees what
// another left behind, and the folder is removed when the program ends.
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "brenmoor-test-XXXXXX").string();
    char* home = mkdtemp(pattern.data());
    if (!home) {
        perror("mkdtemp");
        return 2;
    }
    setenv("BRENMOOR_HOME", home, 1);
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    // The standard store writes what is pending when it goes: let it go
    // while its folder still exists.
    ns::UserDefaults::resetStandard();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
