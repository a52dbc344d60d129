#include "tools/process/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

std::string ChildProcess::programNamed(const char* variable)
{
    const char* path = std::getenv(variable);
    return path ? path : "";
}

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& arguments, const Options& options)
{
    if (arguments.empty())
        return nullptr;
    std::map<std::string, std::string> environment;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        auto equals = entry.find('=');
        if (equals != std::string::npos)
            environment[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    for (const auto& name : options.unsetEnvironment)
        environment.erase(name);
    for (const auto& [name, value] : options.environment)
        environment[name] = value;
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : environment)
        envStrings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::string output = options.outputFile.empty() ? "/dev/null" : options.outputFile;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (options.passFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, options.passFd, 3);
    // The child starts with no signals blocked, whatever this thread blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    int result = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0)
        return nullptr;
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, options.outputFile));
}

ChildProcess::~ChildProcess()
{
    stop();
}

bool ChildProcess::isRunning()
{
    return !wait(0).has_value();
}

std::optional<int> ChildProcess::wait(double timeout)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (!m_status) {
        int status = 0;
        rusage usage {};
        pid_t done = ::wait4(m_pid, &status, WNOHANG, &usage);
        if (done == m_pid) {
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
            m_processorSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
            break;
        }
        if (done < 0) {
            m_status = -1;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_status;
}

std::optional<int> ChildProcess::stop(double grace)
{
    if (m_status)
        return m_status;
    ::kill(m_pid, SIGTERM);
    if (auto status = wait(grace))
        return status;
    ::kill(m_pid, SIGKILL);
    return wait(10);
}

std::string ChildProcess::output() const
{
    std::ifstream in(m_outputFile);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
