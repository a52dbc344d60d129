// A program test killed at any moment (as CTest kills one at its time-out,
// or a person stops a run) leaves no application, simulator or port behind:
// the next test that needs the ports finds them free. The killed test is a
// copy of this program running another file's tests, the soak's script or
// scripts/run, killed once what it started has reached the moment named.
// scripts/run's stop is timed. A second scripts/run in the folder of one
// that lives refuses, and one after a dead run stops what that one left.
#include "tests/support/AdoptedOrphans.h"
#include "tests/tools/brenmoor/ProgramHarness.h"

#include "platform/foundation/AppHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace {

bool runs(const std::vector<processtree::Process>& tree, const std::string& program)
{
    std::error_code error;
    const auto path = std::filesystem::weakly_canonical(program, error).string();
    return std::any_of(tree.begin(), tree.end(), [&](const auto& p) { return p.program == path; });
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

// Whether any of `processes` still runs (one that has ended but is not yet
// reaped runs no more).
bool anyRuns(const std::vector<processtree::Process>& processes)
{
    return std::ranges::any_of(processes, [](const auto& process) {
        std::ifstream in("/proc/" + std::to_string(process.pid) + "/stat");
        std::string stat;
        std::getline(in, stat);
        const auto close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    });
}

// The moments a test is killed at, read from the tree under it.
using Moment = std::function<bool(const std::vector<processtree::Process>& tree)>;

bool simulatorListens(const std::vector<processtree::Process>& tree)
{
    const auto found = simulators(tree);
    return std::any_of(found.begin(), found.end(),
        [](const auto& simulator) { return !processtree::listeningPorts({ simulator }).empty(); });
}

const Moment kAppStarted = [](const auto& tree) { return runs(tree, ProgramHarness::program("BRENMOOR_PROGRAM")); };
const Moment kBothListen = [](const auto& tree) { return kAppStarted(tree) && simulatorListens(tree); };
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
    const std::string scripts = ProgramHarness::program("BRENMOOR_SOURCE_DIR") + "/scripts";
    std::filesystem::copy_file(scripts + "/run", folder / "scripts/run", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy(scripts + "/lib", folder / "scripts/lib",
        std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive);
    for (const char* step : { "install-deps", "build" }) {
        const auto stub = folder / "scripts" / step;
        std::ofstream(stub) << "#!/bin/sh\n";
        std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
    }
    return (folder / "scripts/run").string();
}

// scripts/run headless in `runFolder`.
std::vector<std::string> headlessRunIn(const std::filesystem::path& folder, const std::filesystem::path& runFolder)
{
    // (env execs the script: a signal reaches bash.)
    return { "/usr/bin/env", "BRENMOOR_RUN_FOLDER=" + runFolder.string(), scriptsRunIn(folder), "--headless" };
}

// scripts/run's programs: the name of its pid file in the run folder, and
// the program in the build.
struct RunProgram {
    const char* name;
    const char* inBuild;
};
constexpr RunProgram kRunPrograms[] = { { "brenmoor", "tools/brenmoor/brenmoor" },
    { "simulator", "tools/simulator/brenmoor-simulator" }, { "mingle-peer", "tools/mingle-peer/brenmoor-mingle-peer" },
    { "blipper-peer", "tools/blipper-peer/brenmoor-blipper-peer" } };

// Every program scripts/run starts runs it, each past setpriv, which gives
// it its death signal (the app, started last, may get there before a peer).
const Moment kRunStarted = [](const auto& tree) {
    return std::ranges::all_of(kRunPrograms,
        [&](const RunProgram& p) { return runs(tree, ProgramHarness::program("BUILD_DIR") + "/" + p.inBuild); });
};

// Its children, once they all run.
std::vector<processtree::Process> startedBy(ChildProcess& runner)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (runner.isRunning() && std::chrono::steady_clock::now() < deadline) {
        const auto tree = processtree::below(runner.pid());
        if (kRunStarted(tree))
            return tree;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "its programs did not start:\n" << runner.output();
    return {};
}

// The pid a run wrote in `file`: just after it started the program, so it
// may still be on its way when the program already runs.
pid_t pidWrittenBy(ChildProcess& runner, const std::filesystem::path& file)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (runner.isRunning() && std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(file);
        pid_t pid = 0;
        if (in >> pid && in.peek() == '\n')
            return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

// What is killed: a copy of this program running another file's tests,
// the soak's script, or scripts/run headless.
enum class Killed { FaultRun, HeadlessTour, Soak, Run };

struct Case {
    const char* name;  // the test's own, for CTest's entries
    Killed killed;
    const char* moment;
    const Moment* reached;
    int signal;
    bool timed = false;
    bool simulatorStopped = false;
};

constexpr bool kTimed = true;
constexpr bool kSimulatorStopped = true;
const Case kCases[] = {
    { "FaultRunAppStarted", Killed::FaultRun, "the app has started", &kAppStarted, SIGKILL },
    { "FaultRunSimulatorListens", Killed::FaultRun, "the simulator listens", &kBothListen, SIGTERM },
    { "FaultRunSimulatorHung", Killed::FaultRun, "the simulator hangs", &kSimulatorHung, SIGTERM },
    { "TourBothListen", Killed::HeadlessTour, "the app and its simulator listen", &kBothListen, SIGKILL },
    // The soak's script (BUILD_DIR from CTest) stops what it started
    // on SIGTERM; SIGKILL leaves it no say.
    { "SoakTerminated", Killed::Soak, "the app and its simulator listen", &kBothListen, SIGTERM },
    { "SoakKilled", Killed::Soak, "the app and its simulator listen", &kBothListen, SIGKILL },
    // scripts/run ends its simulator, peers and app on a stop signal,
    // its simulator stopped too, and they die with it when it is killed.
    { "RunTerminated", Killed::Run, "its programs run", &kRunStarted, SIGTERM, kTimed },
    { "RunInterrupted", Killed::Run, "its programs run", &kRunStarted, SIGINT, kTimed },
    { "RunSimulatorStoppedTerminated", Killed::Run, "its programs run, its simulator stopped", &kRunStarted, SIGTERM,
        kTimed, kSimulatorStopped },
    { "RunSimulatorStoppedInterrupted", Killed::Run, "its programs run, its simulator stopped", &kRunStarted, SIGINT,
        kTimed, kSimulatorStopped },
    { "RunKilled", Killed::Run, "its programs run", &kRunStarted, SIGKILL },
};

// A failure names the case, not its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class KilledAtAMoment : public ::testing::TestWithParam<Case> { };

}  // namespace

// Each case is a test of its own, so that CTest can run them as entries of
// their own: at a load of 40 on two cores one takes up to half a minute.
TEST_P(KilledAtAMoment, LeavesNoProcessAndNoPortBehind)
{
    const Case& c = GetParam();
    // In this test's home, which goes with the program whatever the outcome.
    const auto folder = ns::AppHome::makeTemporaryFolder("killed-test");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string soak = ProgramHarness::program("BRENMOOR_SOURCE_DIR") + "/scripts/soak";
    // scripts/run ends what it started within 2 s of a stop: SIGTERM, and
    // SIGKILL to what still runs 1.2 s later. Timed from the signal to the
    // end of the last of them (the script's own bookkeeping after that is
    // no part of it), with a margin for a loaded two-core machine, where
    // the script's wake-up and its polling programs (sleep) wait their
    // turns: 3 s (it took 1.5 s at a load of 40 on two cores), which a
    // grace of 12 s passes by far. A simulator this test stops (SIGSTOP)
    // first keeps SIGTERM pending, so the whole grace runs.
    constexpr auto kRunsStop = std::chrono::seconds(2);
    constexpr auto kLoadedMachine = std::chrono::seconds(3);
    std::vector<std::string> killed;
    switch (c.killed) {
    case Killed::FaultRun:
        killed = { self, "--test-file=FaultRun_test.cpp",
            "--gtest_filter=FaultRun/FaultRunOf.EveryScreenFailsVisiblyAndComesBackWithoutReopening/TabsAndQuotes" };
        break;
    case Killed::HeadlessTour:
        killed = { self, "--test-file=Brenmoor_test.cpp",
            "--gtest_filter=Brenmoor.HeadlessTourWritesAPNGPerScreenAndAnIndex" };
        break;
    case Killed::Soak:
        killed = { soak, "--no-build", "--minutes", "1" };
        break;
    case Killed::Run:
        killed = headlessRunIn(folder / "run", folder / "run-folder");
        break;
    }
    std::string command;
    for (const auto& word : killed)
        command += (command.empty() ? "" : " ") + word;
    SCOPED_TRACE(command + ", killed with " + strsignal(c.signal) + " once " + c.moment);
    AdoptedOrphans orphans;
    ChildProcess::Options options;
    // Its home and the harness's folder, which a killed test leaves.
    options.environment["TMPDIR"] = folder.string();
    options.outputFile = (folder / "killed-test.log").string();
    // SIGINT ends it even when this suite ignores SIGINT (a script's
    // background job).
    options.interruptible = true;
    auto test = ChildProcess::start(killed, options);
    ASSERT_TRUE(test);

    std::vector<processtree::Process> tree;
    bool reached = false;
    // The second screen's drill hangs the simulator, well into the
    // tour on a slow machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!reached && test->isRunning() && std::chrono::steady_clock::now() < deadline) {
        tree = processtree::below(test->pid());
        reached = (*c.reached)(tree);
        if (!reached)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(reached) << "the moment did not come:\n" << test->output();
    const std::set<int> ports = processtree::listeningPorts(tree);
    if (c.simulatorStopped) {
        const auto found = simulators(tree);
        ASSERT_FALSE(found.empty());
        ASSERT_EQ(::kill(found.front().pid, SIGSTOP), 0);
        auto stopped = [&] {
            const auto now = simulators(processtree::below(test->pid()));
            return !now.empty() && now.front().state == 'T';
        };
        for (int i = 0; i < 3000 && !stopped(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(stopped());
    }
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(test->pid(), c.signal), 0);
    if (c.timed) {
        while (anyRuns(tree) && std::chrono::steady_clock::now() - signalled < std::chrono::minutes(1))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_LE(std::chrono::steady_clock::now() - signalled, kRunsStop + kLoadedMachine);
    }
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

INSTANTIATE_TEST_SUITE_P(AKilledProgramTest, KilledAtAMoment, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A second scripts/run in the folder of a run that lives, running or
// stopped (SIGSTOP), refuses in one line that names it and leaves its
// programs alone: it would take them for what a dead run left.
TEST(AKilledProgramTest, ASecondRunRefusesWhileTheFirstLives)
{
    const auto folder = ns::AppHome::makeTemporaryFolder("second-run");
    const auto runFolder = folder / "run-folder";
    const auto headlessRun = headlessRunIn(folder / "run", runFolder);
    AdoptedOrphans orphans;
    ChildProcess::Options options;
    options.environment["TMPDIR"] = folder.string();
    options.outputFile = (folder / "first.log").string();
    auto first = ChildProcess::start(headlessRun, options);
    ASSERT_TRUE(first);
    ASSERT_FALSE(startedBy(*first).empty());
    std::vector<pid_t> programs;
    for (const RunProgram& program : kRunPrograms) {
        const pid_t pid = pidWrittenBy(*first, runFolder / (std::string(program.name) + ".pid"));
        ASSERT_GT(pid, 0) << program.name << " has no pid file:\n" << first->output();
        programs.push_back(pid);
    }

    options.outputFile = (folder / "second.log").string();
    for (bool stopped : { false, true }) {
        SCOPED_TRACE(stopped ? "the first run stopped" : "the first run running");
        if (stopped) {
            ASSERT_EQ(::kill(first->pid(), SIGSTOP), 0);
        }
        auto second = ChildProcess::start(headlessRun, options);
        ASSERT_TRUE(second);
        const auto status = second->wait(60);
        ASSERT_TRUE(status) << "the second run did not end";
        const std::string said = second->output();
        EXPECT_NE(*status, 0) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("pid " + std::to_string(first->pid())), std::string::npos) << said;
        EXPECT_NE(said.find(runFolder.string()), std::string::npos) << said;
        const auto living = processtree::below(first->pid());
        for (std::size_t i = 0; i < programs.size(); ++i)
            EXPECT_TRUE(
                std::ranges::any_of(living, [&](const auto& p) { return p.pid == programs[i] && p.state != 'Z'; }))
                << kRunPrograms[i].name << " (" << programs[i] << ") of the first run was stopped";
    }

    ::kill(first->pid(), SIGKILL);
    EXPECT_TRUE(first->wait(60));
    for (const auto& process : orphans.runningAfter(10))
        ADD_FAILURE() << process.program << " (" << process.pid << ") still runs";
}

// What a dead run left in its folder (a program started in the instant its
// script was killed, before its death signal was set) the next run stops,
// and names, before it starts its own. What was left is sleep, run under
// the programs' names.
TEST(AKilledProgramTest, ALaterRunStopsWhatADeadOneLeft)
{
    const auto folder = ns::AppHome::makeTemporaryFolder("later-run");
    const auto runFolder = folder / "run-folder";
    std::filesystem::create_directories(runFolder);
    std::filesystem::create_directories(folder / "stand-ins");
    AdoptedOrphans orphans;
    std::vector<std::unique_ptr<ChildProcess>> left;
    for (const RunProgram& program : kRunPrograms) {
        const auto standIn = folder / "stand-ins" / std::filesystem::path(program.inBuild).filename();
        std::filesystem::create_symlink("/usr/bin/sleep", standIn);
        left.push_back(ChildProcess::start({ standIn.string(), "600" }));
        ASSERT_TRUE(left.back());
        std::ofstream(runFolder / (std::string(program.name) + ".pid")) << left.back()->pid() << "\n";
    }
    // Above any process id the kernel hands out (at most 2^22).
    std::ofstream(runFolder / "run.pid") << "99999999\n";

    ChildProcess::Options options;
    options.environment["TMPDIR"] = folder.string();
    options.outputFile = (folder / "later.log").string();
    auto later = ChildProcess::start(headlessRunIn(folder / "run", runFolder), options);
    ASSERT_TRUE(later);
    startedBy(*later);
    for (std::size_t i = 0; i < left.size(); ++i) {
        EXPECT_TRUE(left[i]->wait(10)) << kRunPrograms[i].name << " of the dead run still runs\n" << later->output();
        EXPECT_NE(later->output().find(std::string("stopped the earlier run's ") + kRunPrograms[i].name + " (pid "
                      + std::to_string(left[i]->pid()) + ")"),
            std::string::npos)
            << later->output();
    }
    EXPECT_TRUE(later->stop(60));
    for (const auto& process : orphans.runningAfter(10))
        ADD_FAILURE() << process.program << " (" << process.pid << ") still runs";
}
