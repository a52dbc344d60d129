// A child that crashes leaves a report that the next run of the same
// version turns into an error record and sends.
#include "AnalyticsTestSupport.h"

#include "analytics/CVANError.h"
#include "analytics/CVStats.h"
#include "analytics/CVStatsCrash.h"
#include "analytics/CVTError.h"
#include "analytics/CVTEvent.h"
#include "analytics/CVTInstantMsg.h"
#include "analytics/CVTPage.h"
#include "analytics/CVTSession.h"
#include "analytics/CVTUALogEntry.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "tests/fakes/FakeAnalyticsCollector.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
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
// own report before the signal ever reaches the handler under test. The
// address is read at run time, so no optimiser sees a null store it may
// drop or turn into a trap.
__attribute__((no_sanitize("undefined"), noinline)) void segfault()
{
    volatile std::uintptr_t address = 0;
    *reinterpret_cast<volatile int*>(address) = 1;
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
        const char* signalName;
    };
    const Case cases[] = {
        { segfault, SIGSEGV, "Application received signal SIGSEGV", "SIGSEGV" },
        { abortNow, SIGABRT, "Application received signal SIGABRT", "SIGABRT" },
        { busError, SIGBUS, "Application received signal SIGBUS", "SIGBUS" },
        { floatingPointError, SIGFPE, "Application received signal SIGFPE", "SIGFPE" },
        { throwUncaught, SIGABRT, "Uncaught exception: quote table out of range", "SIGABRT" },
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
        // The reason, the "(null)" of the absent addresses, then the stack.
        EXPECT_NE(
            context.find("Application received signal " + std::string(c.signalName) + "\n(null)\n"), std::string::npos)
            << context;
        EXPECT_NE(context.find("CPU Type: "), std::string::npos) << context;
        const std::string image = std::filesystem::read_symlink("/proc/self/exe").filename().string();
        EXPECT_NE(context.find("Binary Image: " + image + "\n"), std::string::npos) << context;
        EXPECT_EQ(ns::UserDefaults::standard().stringForKey("CVAppVersion"), "101");
    }

    // The record is in the cache file and goes with the next upload.
    restartProcess();
    CVStatsInternal::shared().loadCache();
    auto bytes = CVStatsThrift::shared().toData(CVStatsInternal::shared().snapshot());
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

// A run views a page, records events and crashes a little later: the next
// run sends the error record, the events and the interrupted session with
// its page, each once.
TEST_F(CVStatsCrashTest, CrashAfterEventsSendsTheErrorAndTheEventsNextRun)
{
    fakes::FakeAnalyticsCollector collector(kAppKey);
    ns::Configuration::shared().set("analytics.logUrls", ns::Value::array({ collector.logUrl() }));
    EXPECT_EQ(analytics_test::ChildRun::run("CVStatsCrashChild.RecordEventsThenCrash", 0, {}, SIGSEGV), 128 + SIGSEGV);

    // The next run starts a session; no capture is installed here, which the
    // children of the other tests would share.
    restartProcess();
    CVStatsJob::setSender(nullptr);
    CVStatsApp::shared().setReportPolicy(7);
    CVStats::startSession();
    CVStatsSession::shared().drain();
    CVStatsInternal::shared().sendLogQueue()->sync([] {});
    ns::Configuration::shared().reload();

    auto accepted = collector.accepted();
    ASSERT_EQ(accepted.size(), 1u) << collector.lastProblem();
    std::vector<std::string> events;
    std::vector<std::string> errors;
    for (const auto& message : *accepted[0].decoded.entry->instant_msgs()) {
        for (const auto& event : message->events().value_or(std::vector<std::shared_ptr<CVTEvent>> {}))
            events.push_back(*event->name());
        for (const auto& error : message->errors().value_or(std::vector<std::shared_ptr<CVTError>> {}))
            errors.push_back(*error->context());
    }
    EXPECT_EQ(events, (std::vector<std::string> { "quote", "buy" }));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Application received signal SIGSEGV"), std::string::npos) << errors[0];
    const auto& sessions = *accepted[0].decoded.entry->sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0]->duration(), 4000);  // up to the last save
    ASSERT_TRUE(sessions[0]->pagesIsSet());
    ASSERT_EQ(sessions[0]->pages()->size(), 1u);
    EXPECT_EQ(*sessions[0]->pages()->at(0)->page_name(), "Market");
    EXPECT_EQ(sessions[0]->pages()->at(0)->duration(), 3000);
}

TEST(CVStatsCrashChild, RecordEventsThenCrash)
{
    if (!analytics_test::ChildRun::enter())
        GTEST_SKIP() << "runs only as a child of a crash test";
    ns::ScopedVirtualClock clock;
    CVStats::startWithAppkey("4d2a91c07be35f18a06c2e94", 7, std::nullopt);
    ns::NotificationCenter::defaultCenter().post(ui::Application::kDidBecomeActiveNotification);
    CVStatsSession::shared().drain();
    CVStats::beginLogPageView("Market");
    // The save a second after the start is over before the clock moves on:
    // one that the clock passes while it runs counts as a long save, which
    // puts the next one off past the crash.
    ns::RunLoop::main().advance(CVStatsInternal::kSaveDelaySeconds);
    CVStatsInternal::shared().waitForScheduledSave();
    ns::RunLoop::main().advance(3 - CVStatsInternal::kSaveDelaySeconds);
    CVStats::endLogPageView("Market");
    CVStats::event("quote");
    CVStats::event("buy");
    // The save a second later; nothing else writes these records before the
    // crash.
    ns::RunLoop::main().advance(CVStatsInternal::kSaveDelaySeconds);
    CVStatsInternal::shared().waitForScheduledSave();
    segfault();
}
