// A test program holds the tests of a folder; --test-file=NAME_test.cpp runs
// only those written in that file, so each file is its own test run in its
// own process, as CTest registers them.
//
// Every test program starts in a fresh application home, so no test sees what
// another left behind, and the folder is removed when the program ends.
//
// The program ends as the application does, without destroying the shared
// services and libraries' globals: a test may leave a block running on a
// worker thread (a superseded chart load still waiting for its reply), and
// the destructors would race with it at exit.
//
// The view classes of libraries above the view kit are known to layout
// files as the program makes them known when it starts.
#include "platform/foundation/AddressSanitizer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/web/WebView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#if BRENMOOR_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr std::string_view kTestFileOption = "--test-file=";

// The filter that selects the tests defined in the named source file, or
// an empty string when the file defines none.
std::string filterForFile(std::string_view file)
{
    std::string filter;
    const ::testing::UnitTest& all = *::testing::UnitTest::GetInstance();
    for (int suiteIndex = 0; suiteIndex < all.total_test_suite_count(); ++suiteIndex) {
        const ::testing::TestSuite& suite = *all.GetTestSuite(suiteIndex);
        for (int testIndex = 0; testIndex < suite.total_test_count(); ++testIndex) {
            const ::testing::TestInfo& test = *suite.GetTestInfo(testIndex);
            if (std::filesystem::path(test.file()).filename() != file)
                continue;
            if (!filter.empty())
                filter += ':';
            filter.append(test.test_suite_name()).append(".").append(test.name());
        }
    }
    return filter;
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int index = 1; index < argc; ++index) {
        std::string_view argument = argv[index];
        if (!argument.starts_with(kTestFileOption))
            continue;
        std::string_view file = argument.substr(kTestFileOption.size());
        // A filter given on the command line (a test that starts its own
        // program again for one case) already names the tests to run; one
        // of exclusions only ("-A.*:B.c", the tests CTest runs apart) leaves
        // the file's other tests.
        const std::string given = GTEST_FLAG_GET(filter);
        if (given != "*" && !given.starts_with('-'))
            continue;
        std::string filter = filterForFile(file);
        if (filter.empty()) {
            std::fprintf(stderr, "no test is defined in %.*s\n", int(file.size()), file.data());
            return 2;
        }
        if (given != "*")
            filter += given;
        GTEST_FLAG_SET(filter, filter);
    }

    std::string pattern = (std::filesystem::temp_directory_path() / "brenmoor-test-XXXXXX").string();
    char* home = mkdtemp(pattern.data());
    if (!home) {
        perror("mkdtemp");
        return 2;
    }
    setenv("BRENMOOR_HOME", home, 1);
    ui::WebView::registerLayoutClass();
    int result = RUN_ALL_TESTS();
    // The standard store writes what is pending when it goes: let it go
    // while its folder still exists.
    ns::UserDefaults::resetStandard();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
#if BRENMOOR_ADDRESS_SANITIZER
    // The check that would have run at exit; it ends the program when it
    // finds a leak.
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(result);
}
