#pragma once
// The simulator as a program the fault tour starts and stops: it keeps its
// ports in its run folder, so each start after the first takes the same
// ones and the running application reaches it again (the first start
// prefers ports that no outgoing connection is given meanwhile). Stopped, nothing
// answers (connections are refused); hung (SIGSTOP), connections are taken
// but nothing is read or answered, as on a frozen host.

#include "tools/process/ChildProcess.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class SimulatorProcess {
public:
    // `arguments`: options of the simulator beside its run folder.
    SimulatorProcess(std::string program, std::filesystem::path runFolder, std::vector<std::string> arguments);
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // Starts it and waits until it has written the client's settings; false
    // (with the last line of its log in `why`) when it did not start.
    bool start(std::string* why = nullptr);
    void stop();
    void hang();
    void resume();
    bool isRunning() const { return m_process != nullptr; }

    std::filesystem::path settingsFile() const { return m_runFolder / "settings.json"; }

private:
    void preferPortsOutsideTheEphemeralRange();

    std::string m_program;
    std::filesystem::path m_runFolder;
    std::vector<std::string> m_arguments;
    std::unique_ptr<ChildProcess> m_process;
    bool m_hung { false };
    int m_starts { 0 };
};
