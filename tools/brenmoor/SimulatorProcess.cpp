#include "SimulatorProcess.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

constexpr double kStartSeconds = 30;  // seeding the market takes a moment
// The first start prefers a block of ports below the range the system hands
// out to outgoing connections, so no connection of another program takes
// one while the simulator is down and it always gets them back.
constexpr int kFirstBlockPort = 27000;
constexpr int kBlocks = 125;
constexpr int kBlockPorts = 40;  // the HTTP servers, then the push and live-flash feeds

std::string lastLine(const std::string& text)
{
    std::size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos)
        return "no output";
    std::size_t start = text.rfind('\n', end);
    return text.substr(
        start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

}  // namespace

SimulatorProcess::SimulatorProcess(
    std::string program, std::filesystem::path runFolder, std::vector<std::string> arguments)
    : m_program(std::move(program))
    , m_runFolder(std::move(runFolder))
    , m_arguments(std::move(arguments))
{
}

SimulatorProcess::~SimulatorProcess() { stop(); }

bool SimulatorProcess::start(std::string* why)
{
    stop();
    std::error_code ignored;
    std::filesystem::create_directories(m_runFolder, ignored);
    if (!std::filesystem::exists(m_runFolder / "ports.json", ignored))
        preferPortsOutsideTheEphemeralRange();
    // Written (atomically) at every start: its presence says this start is done.
    std::filesystem::remove(settingsFile(), ignored);
    std::vector<std::string> arguments { m_program, "--run-folder", m_runFolder.string() };
    arguments.insert(arguments.end(), m_arguments.begin(), m_arguments.end());
    ChildProcess::Options options;
    options.outputFile = (m_runFolder / ("simulator-" + std::to_string(++m_starts) + ".log")).string();
    m_process = ChildProcess::start(arguments, options);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStartSeconds);
    while (m_process && m_process->isRunning() && std::chrono::steady_clock::now() < deadline) {
        std::error_code missing;
        if (std::filesystem::file_size(settingsFile(), missing) > 0 && !missing)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (why)
        *why = m_process ? lastLine(m_process->output()) : "cannot start " + m_program;
    m_process.reset();
    return false;
}

void SimulatorProcess::preferPortsOutsideTheEphemeralRange()
{
    int base = kFirstBlockPort + static_cast<int>(::getpid() % kBlocks) * kBlockPorts;
    std::string http;
    for (int port = base; port < base + kBlockPorts - 2; ++port)
        http += (http.empty() ? "" : ", ") + std::to_string(port);
    std::ofstream out(m_runFolder / "ports.json");
    out << "{ \"http\": [" << http << "], \"push\": " << base + kBlockPorts - 2
        << ", \"liveFlash\": " << base + kBlockPorts - 1 << " }\n";
}

void SimulatorProcess::stop()
{
    if (!m_process)
        return;
    // Killed at once, as a crash or a pulled plug stops it; the ports go
    // with the process.
    resume();
    m_process->stop(0);
    m_process.reset();
}

void SimulatorProcess::hang()
{
    if (m_process && !m_hung) {
        ::kill(m_process->pid(), SIGSTOP);
        m_hung = true;
    }
}

void SimulatorProcess::resume()
{
    if (m_process && m_hung) {
        ::kill(m_process->pid(), SIGCONT);
        m_hung = false;
    }
}
