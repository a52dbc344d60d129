#include "platform/foundation/Files.h"

#include "platform/foundation/Value.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ns {

namespace fs = std::filesystem;

static Error posixError(int code, const fs::path& path)
{
    Error e = Error::make(Error::kPOSIXDomain, code, std::string(std::strerror(code)) + ": " + path.string());
    e.userInfo()[Error::kFilePathKey] = path.string();
    return e;
}

// Closes the descriptor on every path out of a function.
struct Descriptor {
    int fd { -1 };
    ~Descriptor() { if (fd >= 0) ::close(fd); }
};

// The rest of an open file's bytes.
static std::optional<std::string> readRest(int fd, const fs::path& path, ErrorOut error)
{
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return bytes;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            setError(error, posixError(errno, path));
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> Files::read(const fs::path& path, ErrorOut error)
{
    Descriptor file { ::open(path.c_str(), O_RDONLY | O_CLOEXEC) };
    if (file.fd < 0) {
        setError(error, posixError(errno, path));
        return std::nullopt;
    }
    return readRest(file.fd, path, error);
}

std::optional<std::string> Files::readInFolder(int folder, const std::string& name, ErrorOut error)
{
    Descriptor file { ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) };
    struct stat status {};
    if (file.fd >= 0 && (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)))
        errno = EINVAL;
    else if (file.fd >= 0)
        return readRest(file.fd, name, error);
    setError(error, posixError(errno, name));
    return std::nullopt;
}

static bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A writer holds a lock on its temporary file until the rename. One of the
// target's temporaries that nobody holds was left by a writer that died (a
// full copy of the contents, perhaps secrets): it is removed.
static void removeStaleTemporaries(const fs::path& folder, const std::string& prefix, std::size_t length)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() != length || !name.starts_with(prefix))
            continue;
        Descriptor file { ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) };
        if (file.fd < 0 || ::flock(file.fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        struct stat opened {}, named {};
        if (::fstat(file.fd, &opened) == 0 && ::lstat(it->path().c_str(), &named) == 0 && opened.st_ino == named.st_ino
            && opened.st_dev == named.st_dev)
            ::unlink(it->path().c_str());
    }
}

bool Files::writeAtomically(const fs::path& path, std::string_view bytes, ErrorOut error)
{
    return replace(path, bytes, Durability::Synced, error);
}

bool Files::writeCacheAtomically(const fs::path& path, std::string_view bytes, ErrorOut error)
{
    return replace(path, bytes, Durability::NotSynced, error);
}

bool Files::replace(const fs::path& path, std::string_view bytes, Durability durability, ErrorOut error)
{
    const bool sync = durability == Durability::Synced;
    fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::string prefix = "." + path.filename().string() + ".";
    std::string pattern = (folder / (prefix + "XXXXXX")).string();
    removeStaleTemporaries(folder, prefix, prefix.size() + 6);
    std::string temporary;
    Descriptor file;
    // Between creating and locking, a cleaner of another writer may take the
    // new temporary for a stale one and remove it: then it is made again.
    for (int attempt = 0; attempt < 5 && file.fd < 0; ++attempt) {
        temporary = pattern;
        file.fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (file.fd < 0) {
            setError(error, posixError(errno, path));
            return false;
        }
        while (::flock(file.fd, LOCK_EX) != 0 && errno == EINTR) { }
        struct stat opened {}, named {};
        if (::fstat(file.fd, &opened) != 0 || ::lstat(temporary.c_str(), &named) != 0 || opened.st_ino != named.st_ino) {
            ::close(file.fd);
            file.fd = -1;
        }
    }
    if (file.fd < 0) {
        setError(error, posixError(EAGAIN, path));
        return false;
    }
    bool written = writeAll(file.fd, bytes) && (!sync || ::fsync(file.fd) == 0);
    int code = errno;
    // The descriptor (and the lock) stays open until the rename; once the
    // bytes are synced, closing has nothing left to report.
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        if (written)
            code = errno;
        ::unlink(temporary.c_str());
        setError(error, posixError(code, path));
        return false;
    }
    // The new file is in place; flushing the folder only makes the rename
    // durable, so a failure here does not undo the write.
    if (!sync)
        return true;
    Descriptor dir { ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) };
    if (dir.fd >= 0)
        ::fsync(dir.fd);
    return true;
}

}  // namespace ns
