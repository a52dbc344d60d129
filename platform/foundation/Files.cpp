#include "platform/foundation/Files.h"

#include "platform/foundation/Value.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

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

bool Files::exists(const fs::path& path)
{
    std::error_code unseen;
    return fs::exists(path, unseen);
}

// The bytes of a file opened without blocking: only a plain file is read,
// as a FIFO or a device put in a file's place could block its reader for good.
static std::optional<std::string> readPlainFile(const Descriptor& file, const fs::path& path, ErrorOut error)
{
    struct stat status {};
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0) {
        setError(error, posixError(errno, path));
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        Error e = Error::make(Error::kPOSIXDomain, EINVAL, "Not a regular file: " + path.string());
        e.userInfo()[Error::kFilePathKey] = path.string();
        setError(error, std::move(e));
        return std::nullopt;
    }
    return readRest(file.fd, path, error);
}

std::optional<std::string> Files::read(const fs::path& path, ErrorOut error)
{
    return readPlainFile(Descriptor { ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) }, path, error);
}

std::optional<std::string> Files::readInFolder(int folder, const std::string& name, ErrorOut error)
{
    return readPlainFile(
        Descriptor { ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) }, name, error);
}

std::optional<fs::path> Files::moveAside(const fs::path& path, ErrorOut error)
{
    const fs::path first = fs::path(path).concat(".corrupt");
    for (int copy = 1; copy <= kMaxAsideCopies; ++copy) {
        const fs::path aside = copy == 1 ? first : fs::path(first).concat("." + std::to_string(copy));
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno != EEXIST) {
            setError(error, posixError(errno, path));
            return std::nullopt;
        }
    }
    setError(error, posixError(EEXIST, first));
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

std::optional<std::vector<std::string>> Files::namesInFolder(int folder)
{
    std::vector<std::string> names;
    alignas(dirent64) char buffer[32 * 1024];
    for (;;) {
        ssize_t filled = ::getdents64(folder, buffer, sizeof buffer);
        if (filled == 0)
            return names;
        if (filled < 0)
            return std::nullopt;
        for (ssize_t offset = 0; offset < filled;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                names.emplace_back(name);
        }
    }
}

static int lockRetrying(int fd, int operation)
{
    int result;
    while ((result = ::flock(fd, operation)) != 0 && errno == EINTR) { }
    return result;
}

// A writer holds a lock on its temporary file from before it has a name
// until the rename. One of the target's temporaries that nobody holds was
// left by a writer that died (a full copy of the contents, perhaps
// secrets): it is removed. A writer that makes its temporary by name holds
// the folder shared until it has locked it, so the scan, which holds the
// folder whole, never finds one made but not yet locked; where the folder
// cannot be locked (a file system without such locks), nothing is removed.
// A link, or a name that changes hands between the checks, is left alone.
static void removeStaleTemporaries(int folder, const std::string& prefix, std::size_t length)
{
    std::vector<std::string> candidates;
    for (std::string& name : Files::namesInFolder(folder).value_or(std::vector<std::string> {}))
        if (name.size() == length && name.starts_with(prefix))
            candidates.push_back(std::move(name));
    if (candidates.empty() || lockRetrying(folder, LOCK_EX) != 0)
        return;
    for (const std::string& name : candidates) {
        Descriptor file { ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) };
        if (file.fd < 0 || ::flock(file.fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        struct stat opened {}, named {};
        if (::fstat(file.fd, &opened) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && opened.st_ino == named.st_ino && opened.st_dev == named.st_dev)
            ::unlinkat(folder, name.c_str(), 0);
    }
    ::flock(folder, LOCK_UN);
}

// Six letters or digits, as mkstemp makes them, from a generator seeded once
// per process: the name only has to be new, which O_EXCL checks.
static std::string temporarySuffix()
{
    static std::atomic<std::uint64_t> state { static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count()) ^ (std::uint64_t(::getpid()) << 32) };
    std::uint64_t bits = state.fetch_add(0x9E3779B97F4A7C15ULL, std::memory_order_relaxed) + 0x9E3779B97F4A7C15ULL;
    bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ULL;
    bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBULL;
    bits ^= bits >> 31;
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(6, '\0');
    for (char& c : suffix) {
        c = kLetters[bits % 62];
        bits /= 62;
    }
    return suffix;
}

static std::atomic<int> s_temporaryPauseMicroseconds { 0 };
static std::atomic<bool> s_namedTemporaries { false };

void Files::slowTemporariesForTests(std::chrono::milliseconds pause, bool named)
{
    s_temporaryPauseMicroseconds = static_cast<int>(std::chrono::microseconds(pause).count());
    s_namedTemporaries = named;
}

// Locks a temporary just made (after the tests' pause, if any).
static void lockNewTemporary(int file)
{
    if (int pause = s_temporaryPauseMicroseconds)
        std::this_thread::sleep_for(std::chrono::microseconds(pause));
    lockRetrying(file, LOCK_EX);
}

// A temporary with no name in the folder, locked: no cleaner can see it
// until it is named. -1 and errno when the file system makes none.
static int makeUnnamedTemporary(int folder)
{
    if (s_namedTemporaries) {
        errno = EOPNOTSUPP;
        return -1;
    }
    int file = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file >= 0)
        lockNewTemporary(file);
    return file;
}

// Whether the open failed only because the kernel or the file system makes
// no unnamed files (an old kernel takes the flag for a folder's).
static bool makesNoUnnamedFiles(int code) { return code == EOPNOTSUPP || code == EISDIR || code == EINVAL; }

// Gives the written, locked unnamed temporary a free temporary name; false
// when the system cannot name it (no /proc, and no right to name it by its
// descriptor) or no free name is found.
static bool nameTemporary(int file, int folder, const std::string& prefix, std::string& temporary)
{
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = prefix + temporarySuffix();
        if (::linkat(AT_FDCWD, self.c_str(), folder, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno == ENOENT && ::linkat(file, "", folder, temporary.c_str(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// A temporary made by name, locked. The folder is held shared meanwhile, so
// that no cleaner takes it before it is locked. -1 and errno on a failure.
static int makeNamedTemporary(int folder, const std::string& prefix, std::string& temporary)
{
    const bool folderHeld = lockRetrying(folder, LOCK_SH) == 0;
    int file = -1;
    for (int attempt = 0; attempt < 100 && file < 0; ++attempt) {
        temporary = prefix + temporarySuffix();
        file = ::openat(folder, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0 && errno != EEXIST)
            break;
    }
    int code = errno;
    if (file >= 0)
        lockNewTemporary(file);
    if (folderHeld)
        ::flock(folder, LOCK_UN);
    errno = code;
    return file;
}

bool Files::writeAtomically(const fs::path& path, std::string_view bytes, ErrorOut error)
{
    return replace(path, bytes, Durability::Synced, error);
}

bool Files::writeCacheAtomically(const fs::path& path, std::string_view bytes, ErrorOut error)
{
    return replace(path, bytes, Durability::NotSynced, error);
}

// Every step works in the folder opened once, so its path is resolved once:
// the scan, the temporary, the rename and the flush all act on that folder.
bool Files::replace(const fs::path& path, std::string_view bytes, Durability durability, ErrorOut error)
{
    const bool sync = durability == Durability::Synced;
    fs::path folderPath = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    Descriptor folder { ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) };
    // A folder that may be written in but not listed is written in all the
    // same, without the scan and the flush.
    if (folder.fd < 0 && errno == EACCES)
        folder.fd = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd < 0) {
        setError(error, posixError(errno, path));
        return false;
    }
    std::string name = path.filename().string();
    std::string prefix = "." + name + ".";
    removeStaleTemporaries(folder.fd, prefix, prefix.size() + 6);
    const auto writeInto = [&](int file) { return writeAll(file, bytes) && (!sync || ::fsync(file) == 0); };
    // The temporary is made unnamed, locked, written and flushed, then
    // named: a killed writer leaves nothing but in the moment between the
    // naming and the rename. Where the system cannot make or name one, it
    // is made by name, locked, then written.
    std::string temporary;
    Descriptor file { makeUnnamedTemporary(folder.fd) };
    if (file.fd < 0 && !makesNoUnnamedFiles(errno)) {
        setError(error, posixError(errno, path));
        return false;
    }
    if (file.fd >= 0) {
        if (!writeInto(file.fd)) {
            setError(error, posixError(errno, path));
            return false;
        }
        if (!nameTemporary(file.fd, folder.fd, prefix, temporary)) {
            ::close(file.fd);
            file.fd = -1;
        }
    }
    if (file.fd < 0) {
        file.fd = makeNamedTemporary(folder.fd, prefix, temporary);
        if (file.fd < 0) {
            setError(error, posixError(errno, path));
            return false;
        }
        if (!writeInto(file.fd)) {
            int code = errno;
            ::unlinkat(folder.fd, temporary.c_str(), 0);
            setError(error, posixError(code, path));
            return false;
        }
    }
    // The descriptor (and the lock) stays open until the rename; once the
    // bytes are synced, closing has nothing left to report.
    if (::renameat(folder.fd, temporary.c_str(), folder.fd, name.c_str()) != 0) {
        int code = errno;
        ::unlinkat(folder.fd, temporary.c_str(), 0);
        setError(error, posixError(code, path));
        return false;
    }
    // The new file is in place; flushing the folder only makes the rename
    // durable, so a failure here does not undo the write.
    if (sync)
        ::fsync(folder.fd);
    return true;
}

}  // namespace ns
