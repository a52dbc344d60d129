// A child that crashes leaves a report that the next run of the same
// version turns into an error record and sends.
#include "AnalyticsTestSupport.h"

#include "analytics/CVANError.h"
#include "analytics/CVStatsCrash.h"
#include "analytics/CVTError.h"
#include "analytics/CVTInstantMsg.h"
#include "analytics/CVTUALogEntry.h"

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

using analytics_test::AnalyticsTest;

// In a sanitizer build, AddressSanitizer leaves the fatal signals alone, so
// that the handler under test chains to the default action and the child
// dies of its signal, as it does in the plain build.
extern "C" __attribute__((used)) const char* __asan_default_options()
{
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0";
}

namespace {

class CVStatsCrashTest : public AnalyticsTest {
protected:
    // Runs `crash` in a child with capture installed under `version`; the
    // signal the child died of.
    int crashChild(const std::string& version, void (*crash)())
    {
        pid_t child = fork();
        if (child == 0) {
            CVStatsApp::shared().setAppVersion(version);
            CVStatsCrash::installUncaughtExceptionHandler();
            crash();
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
};

// The null store is the point: UBSan would otherwise end the child with its
// own report before the signal ever reaches the handler under test.
__attribute__((no_sanitize("undefined"))) void segfault()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}
void abortNow() { std::abort(); }
void busError() { raise(SIGBUS); }
void floatingPointError() { raise(SIGFPE); }
// Thrown where nothing catches it (gtest would, on the test's own thread).
void throwUncaught()
{
    std::thread([] { throw std::runtime_error("quote table out of range"); }).join();
}

}  // namespace

TEST_F(CVStatsCrashTest, CrashingChildLeavesARecordForTheSameVersion)
{
    struct Case {
        void (*crash)();
        int signal;
        const char* text;
    };
    const Case cases[] = {
        { segfault, SIGSEGV, "Application received signal SIGSEGV" },
        { abortNow, SIGABRT, "Application received signal SIGABRT" },
        { busError, SIGBUS, "Application received signal SIGBUS" },
        { floatingPointError, SIGFPE, "Application received signal SIGFPE" },
        { throwUncaught, SIGABRT, "Uncaught exception: quote table out of range" },
    };
    for (const auto& c : cases) {
        CVStatsInternal::shared().removeInstanceData();
        // The child dies of its signal, re-raised after the report.
        EXPECT_EQ(crashChild("101", c.crash), c.signal) << c.text;
        CVStatsCrash::collectPendingCrash();
        auto errors = CVStatsInternal::shared().snapshot().errors;
        ASSERT_EQ(errors.size(), 1u) << c.text;
        const auto& context = errors[0]->context();
        EXPECT_NE(context.find(c.text), std::string::npos) << context;
        EXPECT_NE(context.find("CPU Type: "), std::string::npos) << context;
        EXPECT_NE(context.find("Binary Image: test_analytics_CVStatsCrash_test"), std::string::npos) << context;
        EXPECT_EQ(ns::UserDefaults::standard().stringForKey("CVAppVersion"), "101");
    }

    // The record is in the cache file and goes with the next upload.
    restartProcess();
    CVStatsInternal::shared().loadCache();
    auto bytes = CVStatsThrift::shared().toData();
    ASSERT_TRUE(bytes);
    auto entry = CVStatsThrift::shared().fromData(*bytes);
    ASSERT_TRUE(entry->instant_msgsIsSet());
    EXPECT_NE(entry->instant_msgs()->back()->errors()->at(0)->context()->find("quote table out of range"), std::string::npos);
}

TEST_F(CVStatsCrashTest, AnotherVersionsCrashIsNotSent)
{
    EXPECT_EQ(crashChild("100", segfault), SIGSEGV);
    CVStatsCrash::collectPendingCrash();
    EXPECT_TRUE(CVStatsInternal::shared().snapshot().errors.empty());
    // The report is gone either way.
    CVStatsCrash::collectPendingCrash();
    for (const auto& entry : std::filesystem::directory_iterator(CVStatsCrash::reportFolder()))
        EXPECT_EQ(entry.path().filename().string().find("crash"), std::string::npos) << entry.path();
}

TEST_F(CVStatsCrashTest, ChildThatDoesNotCrashLeavesNothing)
{
    EXPECT_EQ(crashChild("101", [] {}), 0);
    CVStatsCrash::collectPendingCrash();
    EXPECT_TRUE(CVStatsInternal::shared().snapshot().errors.empty());
}
