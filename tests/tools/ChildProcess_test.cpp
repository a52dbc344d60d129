// A started program dies with the process that started it, however that one
// dies, and not before: a test program (a copy of this one) starts a
// stand-in, from its main thread or from a thread that has ended since, and
// is killed.
#include "platform/foundation/AppHome.h"
#include "tests/support/AdoptedOrphans.h"
#include "tools/process/ChildProcess.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

constexpr const char* kStartFrom = "BRENMOOR_CHILD_STARTED_FROM";

std::string readPid(const std::string& output)
{
    const auto at = output.find("stand-in pid: ");
    if (at == std::string::npos || output.find('\n', at) == std::string::npos)
        return {};
    return output.substr(at + 14, output.find('\n', at) - at - 14);
}

}  // namespace

// The killed test program: starts the stand-in, says its pid, and waits to
// be killed.
TEST(ChildProcessStarter, StartsAStandInAndWaits)
{
    const char* from = std::getenv(kStartFrom);
    if (!from)
        GTEST_SKIP() << "started by ChildProcess.DiesWithTheProcessThatStartedIt only";
    std::unique_ptr<ChildProcess> standIn;
    if (std::string(from) == "an-ended-thread") {
        pid_t thread = 0;
        std::thread([&] {
            thread = pid_t(::syscall(SYS_gettid));
            standIn = ChildProcess::start({ "sleep", "600" });
        }).join();
        // Gone from the task list once the kernel is done with its end.
        while (std::filesystem::exists("/proc/self/task/" + std::to_string(thread)))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else {
        standIn = ChildProcess::start({ "sleep", "600" });
    }
    ASSERT_TRUE(standIn);
    if (std::string(from) == "an-ended-thread") {
        ASSERT_FALSE(standIn->wait(1)) << "the stand-in ended with the thread that started it";
    }
    std::printf("stand-in pid: %d\n", standIn->pid());
    std::fflush(stdout);
    for (;;)
        ::pause();
}

TEST(ChildProcess, DiesWithTheProcessThatStartedIt)
{
    // In this test's home, which goes with the program whatever the outcome.
    const auto folder = ns::AppHome::makeTemporaryFolder("child-process");
    struct Case {
        const char* from;
        int signal;
    };
    for (const Case& c : { Case { "the-main-thread", SIGTERM }, Case { "the-main-thread", SIGKILL },
             Case { "an-ended-thread", SIGTERM }, Case { "an-ended-thread", SIGKILL } }) {
        SCOPED_TRACE(std::string(c.from) + ", " + strsignal(c.signal));
        AdoptedOrphans orphans;
        ChildProcess::Options options;
        options.environment[kStartFrom] = c.from;
        options.environment["TMPDIR"] = folder.string();  // its home, left when it is killed
        options.outputFile = (folder / "starter.log").string();
        auto starter = ChildProcess::start({ std::filesystem::read_symlink("/proc/self/exe").string(),
                                               "--gtest_filter=ChildProcessStarter.StartsAStandInAndWaits" },
            options);
        ASSERT_TRUE(starter);
        std::string standIn;
        while (standIn.empty() && starter->isRunning()) {
            standIn = readPid(starter->output());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(standIn.empty()) << starter->output();
        ::kill(starter->pid(), c.signal);
        ASSERT_EQ(starter->wait(60), 128 + c.signal);
        for (const auto& left : orphans.runningAfter(10))
            ADD_FAILURE() << left.program << " (" << left.pid << ") still runs; the stand-in was " << standIn;
    }
}

// A test that stops a program with SIGINT starts it interruptible: it then
// ends by SIGINT even when the suite ignores it (a shell script's
// background job starts so). Any other program keeps SIGINT ignored, as a
// shell leaves it.
TEST(ChildProcess, AnInterruptibleProgramEndsBySIGINTThatItsStarterIgnores)
{
    struct IgnoredSIGINT {
        struct sigaction before { };
        IgnoredSIGINT()
        {
            struct sigaction ignore { };
            ignore.sa_handler = SIG_IGN;
            ::sigaction(SIGINT, &ignore, &before);
        }
        ~IgnoredSIGINT() { ::sigaction(SIGINT, &before, nullptr); }
    } ignored;
    for (bool interruptible : { true, false }) {
        SCOPED_TRACE(interruptible ? "interruptible" : "not interruptible");
        ChildProcess::Options options;
        options.interruptible = interruptible;
        auto sleeper = ChildProcess::start({ "sleep", "600" }, options);
        ASSERT_TRUE(sleeper);
        // Started means exec'd: its status holds the program's own mask.
        std::ifstream status("/proc/" + std::to_string(sleeper->pid()) + "/status");
        std::string line;
        while (std::getline(status, line) && !line.starts_with("SigIgn:"))
            continue;
        ASSERT_TRUE(line.starts_with("SigIgn:"));
        const bool ignoresSIGINT = (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
        EXPECT_EQ(ignoresSIGINT, !interruptible);
        if (interruptible) {
            ::kill(sleeper->pid(), SIGINT);
            EXPECT_EQ(sleeper->wait(60), 128 + SIGINT);
        }
    }
}
