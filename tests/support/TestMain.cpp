// A test program holds the tests of a folder; --test-file=NAME_test.cpp runs
// only those written in that file, so each file is its own test run in its
// own process, as CTest registers them.
//
// Every test program starts in a fresh application home, so no test sees what
// another left behind, and the folder is removed when the program ends. A
// program killed (at CTest's time-out, by SIGKILL) cannot remove its own:
// it holds a lock on its home while it lives, which the kernel drops however
// it ends, and each program's start removes the homes whose lock is free.
//
// A program ended by SIGTERM says who sent it: a test killed by a stray
// signal is otherwise a mystery.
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

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

constexpr std::string_view kHomePrefix = "brenmoor-test-home-";

// A fresh home in the temporary folder, locked by this program for as long
// as it lives; empty when none can be made.
std::string makeLockedHome()
{
    for (;;) {
        std::string pattern = (std::filesystem::temp_directory_path() / kHomePrefix).string() + "XXXXXX";
        if (!mkdtemp(pattern.data())) {
            perror("mkdtemp");
            return {};
        }
        // Another program's start may take it, unlocked, for a dead one's
        // and remove it before it is opened or locked: then make another.
        // (Left open: the lock lasts as long as the descriptor.)
        const int lock = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (lock < 0 && errno == ENOENT)
            continue;
        if (lock < 0 || flock(lock, LOCK_EX) != 0) {
            perror("locking the test home");
            return {};
        }
        struct stat locked {}, named {};
        if (fstat(lock, &locked) == 0 && stat(pattern.c_str(), &named) == 0 && locked.st_ino == named.st_ino
            && locked.st_dev == named.st_dev)
            return pattern;
        close(lock);
    }
}

// Removes the homes of this user's test programs that have ended (their
// lock is free).
void removeHomesOfEndedPrograms(const std::string& own)
{
    std::error_code error;
    for (std::filesystem::directory_iterator entry(std::filesystem::temp_directory_path(), error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string path = entry->path().string();
        if (!entry->path().filename().string().starts_with(kHomePrefix) || path == own)
            continue;
        const int lock = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (lock < 0)
            continue;
        struct stat folder {};
        if (fstat(lock, &folder) == 0 && folder.st_uid == getuid() && flock(lock, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        close(lock);
    }
}

// Writes `text` to stderr from a signal handler.
void say(const char* text, size_t length) { (void)!write(2, text, length); }

// On SIGTERM: the sender's pid and command line, then the default ending.
void reportTerminationSender(int signal, siginfo_t* info, void*)
{
    char number[16];
    int at = sizeof number;
    pid_t pid = info ? info->si_pid : 0;
    do {
        number[--at] = char('0' + pid % 10);
        pid /= 10;
    } while (pid > 0 && at > 0);
    const char head[] = "\ntest program: SIGTERM from pid ";
    say(head, sizeof head - 1);
    say(number + at, sizeof number - at);
    char path[32] = "/proc/";
    size_t length = 6;
    for (int i = at; i < int(sizeof number); ++i)
        path[length++] = number[i];
    const char tail[] = "/cmdline";
    for (char c : std::string_view(tail))
        path[length++] = c;
    path[length] = 0;
    say(": ", 2);
    char command[512];
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    const ssize_t read = file >= 0 ? ::read(file, command, sizeof command) : -1;
    if (file >= 0)
        close(file);
    if (read > 0) {
        for (ssize_t i = 0; i < read; ++i)
            if (command[i] == 0)
                command[i] = ' ';
        say(command, size_t(read));
    } else {
        say("(ended)", 7);
    }
    say("\n", 1);
    ::signal(signal, SIG_DFL);
    raise(signal);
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

    // (Left ignored where the starter ignores it.)
    struct sigaction before {};
    if (sigaction(SIGTERM, nullptr, &before) == 0 && before.sa_handler == SIG_DFL) {
        struct sigaction onTerm {};
        onTerm.sa_sigaction = reportTerminationSender;
        onTerm.sa_flags = SA_SIGINFO;
        sigaction(SIGTERM, &onTerm, nullptr);
    }

    const std::string home = makeLockedHome();
    if (home.empty())
        return 2;
    removeHomesOfEndedPrograms(home);
    setenv("BRENMOOR_HOME", home.c_str(), 1);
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
