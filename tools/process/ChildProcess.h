#pragma once
// A program that another starts (the fault tour its simulator, a test or a
// benchmark the program under test): its output goes to a file, and it is
// stopped by its pid when the object goes (SIGTERM, then SIGKILL). It is
// killed when the process that started it dies, however that one dies, and
// what it started in turn the same way, so nothing is left running behind
// a killed test. A library of its own, free of the test framework, so that
// the shipped program carries none of it.

#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
public:
    struct Options {
        std::map<std::string, std::string> environment;  // added to this process's
        std::vector<std::string> unsetEnvironment;
        std::string outputFile;  // stdout and stderr; /dev/null when empty
        int passFd { -1 };       // handed to the program as descriptor 3
        // SIGINT at its default even where this process ignores it (as a
        // shell's background job does), for a program stopped with SIGINT;
        // otherwise what this process ignores stays ignored, as a shell
        // leaves it.
        bool interruptible { false };
    };

    // None when the program cannot be started.
    static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& arguments, const Options& options);
    static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& arguments)
    {
        return start(arguments, Options {});
    }
    // The path of a program of the build that a test starts, as CTest's
    // environment names it (a source compiled with it could not share a
    // unity batch); empty when unset, which start() refuses.
    static std::string programNamed(const char* variable);
    ~ChildProcess();

    pid_t pid() const { return m_pid; }
    bool isRunning();
    // The exit status (128 + signal when killed), or none when it still
    // runs after `timeout` seconds.
    std::optional<int> wait(double timeout);
    // SIGTERM, and SIGKILL when it has not ended after `grace` seconds.
    std::optional<int> stop(double grace = 3);
    // The processor time (user and system) the program used, known once
    // wait() has seen it end.
    std::optional<double> processorSeconds() const { return m_processorSeconds; }

    // The whole output file.
    std::string output() const;

private:
    ChildProcess(pid_t pid, std::string outputFile) : m_pid(pid), m_outputFile(std::move(outputFile)) {}

    pid_t m_pid;
    std::string m_outputFile;
    std::optional<int> m_status;
    std::optional<double> m_processorSeconds;
};
