// A program test killed at any moment (as CTest kills one at its time-out,
// or a person stops a run) leaves no application, simulator or port behind:
// the next test that needs the ports finds them free. The killed test is a
// copy of this program running another file's tests, the soak's script or
// scripts/run, killed once what it started has reached the moment named.
// And a scripts/run that could not stop what it started (stopped itself)
// has it stopped by the next run in the same folder.
#include "tests/support/AdoptedOrphans.h"
#include "tests/tools/brenmoor/ProgramHarness.h"

#include "platform/foundation/AppHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

namespace {

bool runs(const std::vector<processtree::Process>& tree, const char* variable)
{
    std::error_code error;
    const auto program = std::filesystem::weakly_canonical(ProgramHarness::program(variable), error).string();
    return std::any_of(tree.begin(), tree.end(), [&](const auto& p) { return p.program == program; });
}

std::vector<processtree::Process> simulators(const std::vector<processtree::Process>& tree)
{
    std::error_code error;
    const auto program = std::filesystem::weakly_canonical(ProgramHarness::program("BRENMOOR_SIMULATOR"), error);
    std::vector<processtree::Process> found;
    std::copy_if(tree.begin(), tree.end(), std::back_inserter(found),
        [&](const auto& p) { return p.program == program.string(); });
    return found;
}

// The moments a test is killed at, read from the tree under it.
using Moment = std::function<bool(const std::vector<processtree::Process>& tree)>;

bool simulatorListens(const std::vector<processtree::Process>& tree)
{
    const auto found = simulators(tree);
    return std::any_of(found.begin(), found.end(),
        [](const auto& simulator) { return !processtree::listeningPorts({ simulator }).empty(); });
}

const Moment kAppStarted = [](const auto& tree) { return runs(tree, "BRENMOOR_PROGRAM"); };
const Moment kBothListen = [](const auto& tree) { return runs(tree, "BRENMOOR_PROGRAM") && simulatorListens(tree); };
// The fault tour's second screen: the simulator it started again is stopped
// (SIGSTOP), which a SIGTERM would not end.
const Moment kSimulatorHung = [](const auto& tree) {
    const auto found = simulators(tree);
    return !found.empty() && found.front().state == 'T';
};

// A copy of scripts/run in `folder` whose install and build steps do
// nothing: it runs the programs of this test's build (BUILD_DIR from CTest).
std::string scriptsRunIn(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder / "scripts");
    std::filesystem::copy_file(ProgramHarness::program("BRENMOOR_SOURCE_DIR") + "/scripts/run", folder / "scripts/run",
        std::filesystem::copy_options::overwrite_existing);
    for (const char* step : { "install-deps", "build" }) {
        const auto stub = folder / "scripts" / step;
        std::ofstream(stub) << "#!/bin/sh\n";
        std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
    }
    return (folder / "scripts/run").string();
}

}  // namespace

TEST(AKilledProgramTest, LeavesNoProcessAndNoPortBehind)
{
    // In this test's home, which goes with the program whatever the outcome.
    const auto folder = ns::AppHome::makeTemporaryFolder("killed-test");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string soak = ProgramHarness::program("BRENMOOR_SOURCE_DIR") + "/scripts/soak";
    const std::string run = scriptsRunIn(folder / "run");
    // (env execs the script: the signal reaches bash.)
    const std::vector<std::string> headlessRun { "/usr/bin/env",
        "BRENMOOR_RUN_FOLDER=" + (folder / "run-folder").string(), run, "--headless" };
    struct Case {
        std::vector<std::string> test;
        const char* moment;
        const Moment& reached;
        int signal;
    };
    const Case cases[] = {
        { { self, "--test-file=FaultRun_test.cpp" }, "the app has started", kAppStarted, SIGKILL },
        { { self, "--test-file=FaultRun_test.cpp" }, "the simulator listens", kBothListen, SIGTERM },
        { { self, "--test-file=FaultRun_test.cpp" }, "the simulator hangs", kSimulatorHung, SIGTERM },
        { { self, "--test-file=Brenmoor_test.cpp",
              "--gtest_filter=Brenmoor.HeadlessTourWritesAPNGPerScreenAndAnIndex" },
            "the app and its simulator listen", kBothListen, SIGKILL },
        // The soak's script (BUILD_DIR from CTest) stops what it started
        // on SIGTERM; SIGKILL leaves it no say.
        { { soak, "--no-build", "--minutes", "1" }, "the app and its simulator listen", kBothListen, SIGTERM },
        { { soak, "--no-build", "--minutes", "1" }, "the app and its simulator listen", kBothListen, SIGKILL },
        // scripts/run ends its simulator, peers and app on a stop signal,
        // and they die with it when it is killed.
        { headlessRun, "the app runs", kAppStarted, SIGTERM },
        { headlessRun, "the app runs", kAppStarted, SIGINT },
        { headlessRun, "the app runs", kAppStarted, SIGKILL },
    };
    for (const Case& c : cases) {
        std::string command;
        for (const auto& word : c.test)
            command += (command.empty() ? "" : " ") + word;
        SCOPED_TRACE(command + ", killed with " + strsignal(c.signal) + " once " + c.moment);
        AdoptedOrphans orphans;
        ChildProcess::Options options;
        // Its home and the harness's folder, which a killed test leaves.
        options.environment["TMPDIR"] = folder.string();
        options.outputFile = (folder / "killed-test.log").string();
        auto test = ChildProcess::start(c.test, options);
        ASSERT_TRUE(test);

        std::vector<processtree::Process> tree;
        bool reached = false;
        // The second screen's drill hangs the simulator, well into the
        // tour on a slow machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (!reached && test->isRunning() && std::chrono::steady_clock::now() < deadline) {
            tree = processtree::below(test->pid());
            reached = c.reached(tree);
            if (!reached)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(reached) << "the moment did not come:\n" << test->output();
        const std::set<int> ports = processtree::listeningPorts(tree);
        ASSERT_EQ(::kill(test->pid(), c.signal), 0);
        ASSERT_TRUE(test->wait(60)) << "it did not end";

        for (const auto& left : orphans.runningAfter(10))
            ADD_FAILURE() << left.program << " (" << left.pid << ") still runs";
        // A dead process's sockets are closed by the kernel a moment later.
        std::set<int> stillListening = ports;
        const auto closed = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!stillListening.empty() && std::chrono::steady_clock::now() < closed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            stillListening.clear();
            std::ranges::set_intersection(ports, processtree::listeningPorts(),
                std::inserter(stillListening, stillListening.end()));
        }
        EXPECT_TRUE(stillListening.empty()) << "a port is still taken: " << *stillListening.begin();
    }
}

// A run that is stopped (SIGSTOP: neither its traps nor its children's death
// signal can act) leaves its simulator, peers and app to the next run in the
// same folder, which stops them all before it starts its own.
TEST(AKilledProgramTest, ALaterRunStopsWhatAnEarlierOneLeft)
{
    const auto folder = ns::AppHome::makeTemporaryFolder("later-run");
    const std::string run = scriptsRunIn(folder / "run");
    const std::vector<std::string> headlessRun { "/usr/bin/env",
        "BRENMOOR_RUN_FOLDER=" + (folder / "run-folder").string(), run, "--headless" };
    AdoptedOrphans orphans;
    ChildProcess::Options options;
    options.environment["TMPDIR"] = folder.string();
    // Its children, once the app runs (the app is started last).
    auto startedBy = [&](ChildProcess& runner) {
        std::vector<processtree::Process> tree;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (runner.isRunning() && std::chrono::steady_clock::now() < deadline) {
            tree = processtree::below(runner.pid());
            if (kAppStarted(tree))
                return tree;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "the app did not start:\n" << runner.output();
        return std::vector<processtree::Process> {};
    };

    options.outputFile = (folder / "earlier.log").string();
    auto earlier = ChildProcess::start(headlessRun, options);
    ASSERT_TRUE(earlier);
    const auto left = startedBy(*earlier);
    ASSERT_FALSE(left.empty());
    ASSERT_EQ(::kill(earlier->pid(), SIGSTOP), 0);

    options.outputFile = (folder / "later.log").string();
    auto later = ChildProcess::start(headlessRun, options);
    ASSERT_TRUE(later);
    startedBy(*later);
    // Ended, or ended and waiting for the stopped run to reap them.
    const auto living = [&] {
        std::vector<processtree::Process> found;
        for (const auto& process : processtree::all())
            for (const auto& old : left)
                if (process.pid == old.pid && process.program == old.program && process.state != 'Z')
                    found.push_back(process);
        return found;
    };
    for (const auto& process : living())
        ADD_FAILURE() << process.program << " (" << process.pid << ") of the earlier run still runs\n"
                      << later->output();

    ::kill(earlier->pid(), SIGKILL);
    EXPECT_TRUE(earlier->wait(60));
    EXPECT_TRUE(later->stop(60));
    for (const auto& process : orphans.runningAfter(10))
        ADD_FAILURE() << process.program << " (" << process.pid << ") still runs";
}
