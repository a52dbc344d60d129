#include "platform/foundation/Files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

std::optional<std::string> Files::read(const fs::path& path, ErrorOut error)
{
    Descriptor file { ::open(path.c_str(), O_RDONLY | O_CLOEXEC) };
    if (file.fd < 0) {
        setError(error, posixError(errno, path));
        return std::nullopt;
    }
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(file.fd, buffer, sizeof buffer);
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

bool Files::writeAtomically(const fs::path& path, std::string_view bytes, ErrorOut error)
{
    fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    Descriptor file { ::mkostemp(temporary.data(), O_CLOEXEC) };
    if (file.fd < 0) {
        setError(error, posixError(errno, path));
        return false;
    }
    bool written = writeAll(file.fd, bytes) && ::fsync(file.fd) == 0;
    int code = errno;
    if (::close(file.fd) != 0 && written) {
        written = false;
        code = errno;
    }
    file.fd = -1;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        if (written)
            code = errno;
        ::unlink(temporary.c_str());
        setError(error, posixError(code, path));
        return false;
    }
    // The new file is in place; flushing the folder only makes the rename
    // durable, so a failure here does not undo the write.
    Descriptor dir { ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) };
    if (dir.fd >= 0)
        ::fsync(dir.fd);
    return true;
}

}  // namespace ns
