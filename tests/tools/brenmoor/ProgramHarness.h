#pragma once
// Starts the simulator and the brenmoor program the way scripts/run does,
// in a temporary folder that goes with the harness; every process started
// here is stopped by its pid.

#include "tools/process/ChildProcess.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

class ProgramHarness {
public:
    ProgramHarness()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "brenmoor-program-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_directory = pattern;
    }
    ~ProgramHarness()
    {
        m_simulator.reset();
        std::error_code ignored;
        if (!m_directory.empty())
            std::filesystem::remove_all(m_directory, ignored);
    }

    const std::filesystem::path& directory() const { return m_directory; }
    std::filesystem::path config() const { return m_directory / "sim.json"; }

    static std::string program(const char* variable) { return ChildProcess::programNamed(variable); }

    // True once the simulator has written its settings file; `arguments`
    // go after its own.
    bool startSimulator(const std::vector<std::string>& arguments = {})
    {
        ChildProcess::Options options;
        options.outputFile = (m_directory / "simulator.log").string();
        std::vector<std::string> command { program("BRENMOOR_SIMULATOR"), "--config", config().string(), "--seed",
            "7" };
        command.insert(command.end(), arguments.begin(), arguments.end());
        m_simulator = ChildProcess::start(command, options);
        // Under the sanitizers, beside a full parallel test run, the
        // simulator's start (its price history and news) has taken more
        // than ten seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_simulator && std::chrono::steady_clock::now() < deadline) {
            if (std::filesystem::exists(config()))
                return true;
            if (!m_simulator->isRunning())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Stops the simulator (SIGTERM) and answers what it printed, with the
    // requests it had no route for and the quotes it sent; empty when it
    // did not stop. Under the sanitizers, at a load of 30, its orderly end
    // (the leak check half of it) has taken over 5 s after a short run, and
    // past 10 s after a tour: it is killed only when it hangs.
    std::string stopSimulator()
    {
        if (!m_simulator || !m_simulator->stop(60))
            return {};
        return m_simulator->output();
    }

    std::unique_ptr<ChildProcess> startBrenmoor(std::vector<std::string> arguments,
        ChildProcess::Options options = {})
    {
        arguments.insert(arguments.begin(), program("BRENMOOR_PROGRAM"));
        // The simulator's settings and a home in the harness's folder, unless
        // the test names its own.
        options.environment.try_emplace("BRENMOOR_CONFIG", config().string());
        options.environment.try_emplace("BRENMOOR_HOME", (m_directory / "home").string());
        // The zone scripts/run starts the program in.
        if (!options.environment.contains("TZ"))
            options.environment["TZ"] = std::getenv("TZ") ? std::getenv("TZ") : "Asia/Shanghai";
        if (options.outputFile.empty())
            options.outputFile = (m_directory / "brenmoor.log").string();
        return ChildProcess::start(arguments, options);
    }

private:
    std::filesystem::path m_directory;
    std::unique_ptr<ChildProcess> m_simulator;
};
