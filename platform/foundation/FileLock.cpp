/*
 * Opens or creates the lock file and blocks until flock grants the exclusive lock, retrying after
 * signals; closing the descriptor in the destructor releases it.
 */
#include "platform/foundation/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ns {

FileLock::FileLock(const std::filesystem::path& lockFile)
    : m_fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
{
    int result = -1;
    while (m_fd >= 0 && (result = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) { }
    if (m_fd >= 0 && result != 0) {
        ::close(m_fd);
        // Makes locked() false and keeps the destructor from closing twice.
        m_fd = -1;
    }
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

}  // namespace ns
