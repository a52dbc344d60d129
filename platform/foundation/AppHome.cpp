#include "platform/foundation/AppHome.h"

#include "platform/foundation/Log.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace ns {

namespace fs = std::filesystem;

namespace {

// Creation failures are logged, not fatal: the caller's own file operation
// then fails with an error that names the path.
fs::path ensured(fs::path dir)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        log("AppHome: cannot create " + dir.string() + ": " + ec.message());
    return dir;
}

// Why `folder` is not the user's own, or an empty text when it is. The
// checks are made on the opened folder, so a link put in its place between
// them changes nothing. With `kept`, a folder that passes stays open there.
std::string privateFolderProblem(fs::path folder, int* kept = nullptr)
{
    // A trailing "/" would make the open follow a link.
    if (!folder.has_filename())
        folder = folder.parent_path();
    std::error_code ignored;
    if (folder.has_parent_path())
        fs::create_directories(folder.parent_path(), ignored);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string("cannot be made: ") + std::strerror(errno);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            return "is a symbolic link or not a folder";
        return std::string("cannot be opened: ") + std::strerror(errno);
    }
    struct stat status {};
    std::string problem;
    if (::fstat(fd, &status) != 0)
        problem = std::string("cannot be examined: ") + std::strerror(errno);
    else if (status.st_uid != ::geteuid())
        problem = "belongs to another user";
    else if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        problem = "may be written by other users";
    else if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(fd, S_IRWXU) != 0)
        problem = std::string("cannot be closed to other users: ") + std::strerror(errno);
    if (kept && problem.empty())
        *kept = fd;
    else
        ::close(fd);
    return problem;
}

// The user's home folder: $HOME, else the password database's entry.
std::optional<fs::path> userHome()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home);
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
        && *found->pw_dir)
        return fs::path(found->pw_dir);
    return std::nullopt;
}

[[noreturn]] void refuse(const std::string& why)
{
    log("AppHome: " + why + "; the program keeps its data only in a folder of the user's own, and stops");
    // No exit handlers: other threads may be running.
    std::_Exit(EXIT_FAILURE);
}

}  // namespace

bool AppHome::ensurePrivateFolder(const fs::path& folder) { return openPrivateFolder(folder, nullptr); }

bool AppHome::openPrivateFolder(const fs::path& folder, int* descriptor)
{
    std::string problem = privateFolderProblem(folder, descriptor);
    if (!problem.empty())
        log("AppHome: refused " + folder.string() + ": it " + problem);
    return problem.empty();
}

fs::path AppHome::home()
{
    fs::path folder;
    if (const char* env = std::getenv("BRENMOOR_HOME"); env && *env)
        folder = env;
    else if (std::optional<fs::path> user = userHome())
        folder = *user / ".brenmoor";
    else
        refuse("there is no home folder (HOME is not set and the user has no entry in the password database)");
    if (std::string problem = privateFolderProblem(folder); !problem.empty())
        refuse("the home folder " + folder.string() + " " + problem);
    return folder;
}

fs::path AppHome::documentsDirectory() { return ensured(home() / "Documents"); }
fs::path AppHome::cachesDirectory() { return ensured(home() / "Library" / "Caches"); }
fs::path AppHome::preferencesDirectory() { return ensured(home() / "Library" / "Preferences"); }
fs::path AppHome::temporaryDirectory() { return ensured(home() / "tmp"); }

fs::path AppHome::userPrivateDirectory(std::string_view name)
{
    fs::path shared = home() / "Library" / std::string(name);
    fs::path user = shared / std::to_string(::getuid());
    if (!ensurePrivateFolder(shared) || !ensurePrivateFolder(user))
        return {};
    return user;
}

fs::path AppHome::makeTemporaryFolder(std::string_view prefix)
{
    std::string pattern = (temporaryDirectory() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        log("AppHome: cannot create a temporary folder in " + temporaryDirectory().string());
        return {};
    }
    return pattern;
}

}  // namespace ns
