#pragma once
// While it lives, this process is the one that the orphans of its children's
// trees are given to (instead of init): a test that kills a program it
// started sees, and reaps, whatever that program left running behind it.
// Whatever is still there when it goes is killed and reaped, so a failing
// test leaves nothing behind either. The rest of this file reads the
// process tree and its listening ports from /proc.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace processtree {

// The entries of a folder of /proc, which may go while it is read.
inline std::vector<std::filesystem::path> entries(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        found.push_back(entry->path());
    return found;
}

struct Process {
    pid_t pid;
    pid_t parent;
    char state;  // R, S, T (stopped), Z (ended, not reaped)...
    std::string program;  // the path it runs (read by below()), empty when unreadable
};

// Every process, its program left unread: a test polls this, and reading
// every process's program would cost far more than the tree it looks for.
inline std::vector<Process> all()
{
    std::vector<Process> processes;
    for (const auto& folder : entries("/proc")) {
        const std::string name = folder.filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(folder / "stat");
        std::string stat;
        std::getline(in, stat);
        // "pid (command) state ppid ...": the command may hold spaces and parentheses.
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        Process process { std::stoi(name), 0, '?', {} };
        rest >> process.state >> process.parent;
        processes.push_back(std::move(process));
    }
    return processes;
}

// The path the process runs, empty when unreadable.
inline std::string programOf(pid_t pid)
{
    std::error_code unreadable;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", unreadable).string();
}

// The living (not ended) processes under `root`, children before theirs.
inline std::vector<Process> below(pid_t root)
{
    const auto processes = all();
    std::vector<Process> found;
    std::vector<pid_t> parents { root };
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (const auto& process : processes)
            if (process.parent == parent && process.state != 'Z') {
                found.push_back(process);
                found.back().program = programOf(process.pid);
                parents.push_back(process.pid);
            }
    }
    return found;
}

// The TCP ports listened on by the sockets named (all when none is).
inline std::set<int> listeningPorts(const std::set<std::string>* sockets)
{
    std::set<int> ports;
    for (const char* table : { "/proc/net/tcp", "/proc/net/tcp6" }) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (state == "0A" && (!sockets || sockets->contains(inode)))
                ports.insert(std::stoi(local.substr(local.rfind(':') + 1), nullptr, 16));
        }
    }
    return ports;
}

// The TCP ports the processes listen on.
inline std::set<int> listeningPorts(const std::vector<Process>& processes)
{
    std::set<std::string> sockets;
    for (const auto& process : processes) {
        for (const auto& fd : entries("/proc/" + std::to_string(process.pid) + "/fd")) {
            std::error_code unreadable;
            const std::string target = std::filesystem::read_symlink(fd, unreadable).string();
            if (target.starts_with("socket:["))
                sockets.insert(target.substr(8, target.size() - 9));
        }
    }
    return listeningPorts(&sockets);
}

// Every TCP port a process of this network namespace listens on.
inline std::set<int> listeningPorts() { return listeningPorts(nullptr); }

}  // namespace processtree

class AdoptedOrphans {
public:
    AdoptedOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~AdoptedOrphans()
    {
        killAll();
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    AdoptedOrphans(const AdoptedOrphans&) = delete;
    AdoptedOrphans& operator=(const AdoptedOrphans&) = delete;

    // The orphans (and theirs) still running after `seconds`; the ended
    // ones are reaped.
    std::vector<processtree::Process> runningAfter(double seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            reap();
            auto running = processtree::below(::getpid());
            if (running.empty() || std::chrono::steady_clock::now() >= deadline)
                return running;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Kills and reaps whatever is left (a kill may orphan more).
    void killAll()
    {
        for (int round = 0; round < 100; ++round) {
            auto running = processtree::below(::getpid());
            reap();
            if (running.empty())
                return;
            for (const auto& process : running)
                ::kill(process.pid, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    // Only the children this test did not start itself remain: their own
    // ChildProcess objects have waited for the others.
    static void reap()
    {
        for (const auto& process : processtree::all())
            if (process.parent == ::getpid() && process.state == 'Z')
                ::waitpid(process.pid, nullptr, WNOHANG);
    }
};
