/*
 * Turns SIGINT and SIGTERM into readable data on a descriptor, which a start-up thread and later
 * the main loop wait on. The constructor starts that thread, and an eventfd write ends it.
 * handOverToMainLoop adds the loop's watch at once but posts the thread's end, so the thread still
 * covers the time until the loop turns.
 */
#include "StopSignals.h"

#include "platform/foundation/RunLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

sigset_t stopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

}  // namespace

StopSignals::StopSignals()
{
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Non-blocking, because the drain loop in the handover reads until nothing is left and would
    // otherwise hang the main loop.
    m_signals = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    m_startDone = eventfd(0, EFD_CLOEXEC);
    if (m_signals < 0 || m_startDone < 0) {
        // Without a descriptor the signals end the program as they would
        // have by themselves.
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        return;
    }
    m_startWatch = std::thread([signalsFd = m_signals, doneFd = m_startDone] {
        pollfd watched[] = { { signalsFd, POLLIN, 0 }, { doneFd, POLLIN, 0 } };
        while (::poll(watched, 2, -1) < 0 && errno == EINTR) {
        }
        signalfd_siginfo info {};
        // When both descriptors are ready, the signal wins over the end of the start.
        if ((watched[0].revents & POLLIN) && ::read(signalsFd, &info, sizeof info) == sizeof info) {
            std::fprintf(stderr, "brenmoor: stopped by signal %u while starting\n", info.ssi_signo);
            // The shell's convention: SIGINT (2) gives 130, SIGTERM (15) gives 143.
            std::_Exit(128 + static_cast<int>(info.ssi_signo));
        }
    });
}

StopSignals::~StopSignals()
{
    // The thread polls both descriptors, so it is joined before they close.
    endTheStartWatch();
    if (m_signals >= 0)
        ::close(m_signals);
    if (m_startDone >= 0)
        ::close(m_startDone);
}

void StopSignals::endTheStartWatch()
{
    // Makes a second call harmless, as when the destructor follows the handover.
    if (!m_startWatch.joinable())
        return;
    const std::uint64_t one = 1;
    if (::write(m_startDone, &one, sizeof one) != sizeof one)
        std::perror("brenmoor: ending the start's signal watch");
    m_startWatch.join();
}

void StopSignals::handOverToMainLoop(void (*stop)())
{
    if (m_signals < 0)
        return;
    ns::RunLoop::main().addWatch(m_signals, ns::RunLoop::kReadable, [fd = m_signals, stop](unsigned) {
        signalfd_siginfo info;
        // Several pending signals are drained together and lead to one stop.
        while (::read(fd, &info, sizeof info) == sizeof info) {
        }
        stop();
    });
    // The loop reads the descriptor from its first turn on.
    ns::RunLoop::main().post([this] { endTheStartWatch(); });
}
