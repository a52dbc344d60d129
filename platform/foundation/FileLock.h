#pragma once
// An exclusive advisory lock (flock) on a lock file, held for the object's
// lifetime: serialises a read-modify-write of shared files across threads
// and processes. The lock file is created when missing and left in place.
// When it cannot be opened the object holds no lock (locked() is false) and
// the caller goes on unserialised, as it would without one.

#include <filesystem>

namespace ns {

class FileLock {
public:
    explicit FileLock(const std::filesystem::path& lockFile);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool locked() const { return m_fd >= 0; }

private:
    int m_fd;
};

}  // namespace ns
