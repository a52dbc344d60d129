#include "tools/process/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// A started program dies with the process that started it, however that
// one ends (a test killed by CTest at its time-out, SIGKILL, a crash):
// nothing else would stop it, and a simulator left running keeps the ports
// the next test needs. SIGKILL, as a child may be stopped (a hung
// simulator) or blocking SIGTERM, and it has nobody left to report to.
//
// The kernel sends that signal when the *thread* that forked ends, so every
// start forks on one thread that lives as long as the process; a test or
// a tour may start a program from a thread that ends first.
struct Starter {
    pid_t process { ::getpid() };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> work;
};

Starter& starter()
{
    static std::mutex made;
    static Starter* shared = nullptr;
    std::lock_guard lock(made);
    // A forked copy of this process has none of its threads.
    if (!shared || shared->process != ::getpid()) {
        // Never destroyed: the thread waits on it until the process ends.
        shared = new Starter;
        std::thread([state = shared] {
            // No signal is handled here, so none lands between a fork and
            // its exec.
            sigset_t all;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, nullptr);
            for (;;) {
                std::function<void()> next;
                {
                    std::unique_lock lock(state->mutex);
                    state->changed.wait(lock, [&] { return !state->work.empty(); });
                    next = std::move(state->work.front());
                    state->work.pop_front();
                }
                next();
            }
        }).detach();
    }
    return *shared;
}

void onTheStartingThread(const std::function<void()>& task)
{
    Starter& state = starter();
    bool done = false;
    std::unique_lock lock(state.mutex);
    state.work.push_back([&] {
        task();
        std::lock_guard doneLock(state.mutex);
        done = true;
        state.changed.notify_all();
    });
    state.changed.notify_all();
    state.changed.wait(lock, [&] { return done; });
}

// The file the program names: a path as is, a bare name along PATH.
std::string executableFor(const std::string& program)
{
    if (program.empty() || program.find('/') != std::string::npos)
        return program;
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return program;
}

// `from` as descriptor `to`, open across exec.
bool placeAt(int from, int to)
{
    if (from == to)
        return ::fcntl(to, F_SETFD, 0) == 0;
    return ::dup2(from, to) == to;
}

[[noreturn]] void failTo(int report)
{
    int error = errno;
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

// The forked child, up to its exec: only calls that are safe after a fork
// of a process with threads. Ends with errno on `report` when it fails.
[[noreturn]] void becomeTheProgram(pid_t parent, const char* file, char* const* argv, char* const* envp,
    const char* output, int passFd, bool interruptible, int report)
{
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        failTo(report);
    // The parent may have died before the line above: this one would run on.
    if (::getppid() != parent)
        ::_exit(127);
    if (passFd == 1 || passFd == 2) {
        // Out of the way of the output first.
        passFd = ::fcntl(passFd, F_DUPFD_CLOEXEC, 4);
        if (passFd < 0)
            failTo(report);
    }
    int out = ::open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || !placeAt(out, 1) || !placeAt(1, 2) || (passFd >= 0 && !placeAt(passFd, 3)))
        failTo(report);
    // Handlers set here mean nothing to the program; what it ignores stays
    // ignored, as a shell leaves it, but SIGINT for an interruptible one.
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_DFL
            && (action.sa_handler != SIG_IGN || (interruptible && signal == SIGINT))) {
            action = {};
            action.sa_handler = SIG_DFL;
            ::sigaction(signal, &action, nullptr);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(file, argv, envp);
    failTo(report);
}

}  // namespace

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
    const std::string file = executableFor(arguments.front());
    const std::string output = options.outputFile.empty() ? "/dev/null" : options.outputFile;

    pid_t pid = -1;
    onTheStartingThread([&] {
        // Closed by the exec; an errno on it says the program did not start.
        // Above the descriptors the child places (output, the passed one).
        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            return;
        int report[2] = { ::fcntl(pipeEnds[0], F_DUPFD_CLOEXEC, 4), ::fcntl(pipeEnds[1], F_DUPFD_CLOEXEC, 4) };
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        if (report[0] < 0 || report[1] < 0) {
            ::close(report[0]);
            ::close(report[1]);
            return;
        }
        const pid_t parent = ::getpid();
        pid = ::fork();
        if (pid == 0)
            becomeTheProgram(parent, file.c_str(), argv.data(), envp.data(), output.c_str(), options.passFd,
                options.interruptible, report[1]);
        ::close(report[1]);
        if (pid > 0) {
            int error = 0;
            ssize_t got;
            do
                got = ::read(report[0], &error, sizeof error);
            while (got < 0 && errno == EINTR);
            if (got > 0) {
                ::waitpid(pid, nullptr, 0);
                pid = -1;
            }
        }
        ::close(report[0]);
    });
    if (pid < 0)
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
