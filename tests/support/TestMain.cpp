// Every test program starts in a fresh application home, so no test sees what
// another left behind, and the folder is removed when the program ends.
//
// The program ends as the application does, without destroying the shared
// services and libraries' globals: a test may leave a block running on a
// worker thread (a superseded chart load still waiting for its reply), and
// the destructors would race with it at exit.
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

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
#if defined(__SANITIZE_ADDRESS__)
    // The check that would have run at exit; it ends the program when it
    // finds a leak.
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(result);
}
