#include "platform/foundation/AppHome.h"

#include "platform/foundation/Log.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace ns {

namespace fs = std::filesystem;

namespace {

// More links than the kernel itself follows in one path is a loop.
constexpr int kMaxLinks = 40;

std::string errorText() { return std::strerror(errno); }

// The folders from "/" down to where a walk has come, each open and
// checked, and the path they make. Closes them when it goes.
class WalkedFolders {
public:
    WalkedFolders() = default;
    WalkedFolders(const WalkedFolders&) = delete;
    WalkedFolders& operator=(const WalkedFolders&) = delete;
    ~WalkedFolders()
    {
        for (int folder : m_folders)
            ::close(folder);
    }

    int last() const { return m_folders.back(); }
    const fs::path& path() const { return m_path; }
    void enter(int folder, const std::string& name)
    {
        m_folders.push_back(folder);
        m_path = m_folders.size() == 1 ? fs::path("/") : m_path / name;
    }
    void up()
    {
        if (m_folders.size() < 2)
            return;
        ::close(m_folders.back());
        m_folders.pop_back();
        m_path = m_path.parent_path();
    }
    void backToRoot()
    {
        while (m_folders.size() > 1)
            up();
    }

private:
    std::vector<int> m_folders;
    fs::path m_path;
};

// Why nobody but `owner` and root can be sure of what a folder on the way to
// a private one holds, or an empty text.
std::string parentProblem(int folder, uid_t owner)
{
    struct stat status {};
    if (::fstat(folder, &status) != 0)
        return "cannot be examined: " + errorText();
    if (status.st_uid != owner && status.st_uid != 0)
        return "belongs to another user";
    // In a sticky folder only an entry's owner may rename or remove it.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (status.st_mode & S_ISVTX) == 0)
        return "may be written by other users and is not sticky";
    return {};
}

std::optional<std::string> linkTarget(int folder, const std::string& name)
{
    std::string target(PATH_MAX, '\0');
    ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
        return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    return target;
}

// The names of a path's parts below "/", without the "." ones.
std::deque<std::string> namesOf(const fs::path& path)
{
    std::deque<std::string> names;
    for (const fs::path& part : path.relative_path()) {
        if (!part.empty() && part != ".")
            names.push_back(part.string());
    }
    return names;
}

// Walks from "/" through `names`, as the kernel reads a path (a ".." goes
// back to the folder it came from, a link's target goes on in its place),
// making a missing folder (0700) only in one already checked. Why the path
// cannot be trusted, or an empty text with `walked` at its end.
std::string walk(std::deque<std::string> names, uid_t owner, WalkedFolders& walked)
{
    const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0)
        return "lies under /, which cannot be opened: " + errorText();
    walked.enter(root, "/");
    if (std::string problem = parentProblem(root, owner); !problem.empty())
        return "lies in /, which " + problem;

    int links = 0;
    while (!names.empty()) {
        const std::string name = std::move(names.front());
        names.pop_front();
        if (name == "..") {
            walked.up();
            continue;
        }
        const fs::path here = walked.path() / name;
        const int at = walked.last();
        constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(at, name.c_str(), kFlags);
        if (next < 0 && errno == ENOENT) {
            if (::mkdirat(at, name.c_str(), 0700) != 0 && errno != EEXIST)
                return "cannot be made: " + here.string() + ": " + errorText();
            next = ::openat(at, name.c_str(), kFlags);
        }
        if (next < 0 && errno == ENOTDIR) {
            struct stat status {};
            if (::fstatat(at, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(status.st_mode))
                return "lies under " + here.string() + ", which is not a folder";
            // A link in a sticky folder may be anyone's: only the user's
            // and root's say where the path goes.
            if (status.st_uid != owner && status.st_uid != 0)
                return "lies under " + here.string() + ", a link of another user";
            std::optional<std::string> target = linkTarget(at, name);
            if (!target)
                return "lies under " + here.string() + ", a link that cannot be read";
            if (++links > kMaxLinks)
                return "lies under too many links";
            if (fs::path(*target).is_absolute())
                walked.backToRoot();
            std::deque<std::string> inTarget = namesOf(*target);
            names.insert(names.begin(), inTarget.begin(), inTarget.end());
            continue;
        }
        if (next < 0)
            return "lies under " + here.string() + ", which cannot be opened: " + errorText();
        walked.enter(next, name);
        if (std::string problem = parentProblem(next, owner); !problem.empty())
            return "lies in " + here.string() + ", which " + problem;
    }
    return {};
}

// Why `folder` is not a private folder of `owner`, or an empty text when it
// is. The checks are made on the opened folders, so a link put in place of
// one of them between the checks changes nothing. With `kept`, a folder that
// passes stays open there.
std::string privateFolderProblem(const fs::path& folder, uid_t owner, int* kept = nullptr)
{
    std::error_code ec;
    std::deque<std::string> names = folder.empty() ? std::deque<std::string>() : namesOf(fs::absolute(folder, ec));
    if (ec)
        return "cannot be found: " + ec.message();
    // The folder itself is opened without following a link; one reached
    // by ".." was walked into as a parent and is opened again as itself.
    std::string name;
    if (!names.empty() && names.back() != "..") {
        name = names.back();
        names.pop_back();
    }
    WalkedFolders walked;
    if (std::string problem = walk(std::move(names), owner, walked); !problem.empty())
        return problem;
    if (name.empty() && walked.path() == "/")
        return "is the root folder";

    int fd = -1;
    if (name.empty()) {
        fd = ::openat(walked.last(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        fd = ::openat(walked.last(), name.c_str(), kFlags);
        if (fd < 0 && errno == ENOENT) {
            if (::mkdirat(walked.last(), name.c_str(), 0700) != 0 && errno != EEXIST)
                return "cannot be made: " + errorText();
            fd = ::openat(walked.last(), name.c_str(), kFlags);
        }
    }
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            return "is a symbolic link or not a folder";
        return "cannot be opened: " + errorText();
    }
    struct stat status {};
    std::string problem;
    if (::fstat(fd, &status) != 0)
        problem = "cannot be examined: " + errorText();
    else if (status.st_uid != owner)
        problem = "belongs to another user";
    else if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        problem = "may be written by other users";
    else if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(fd, S_IRWXU) != 0)
        problem = "cannot be closed to other users: " + errorText();
    if (kept && problem.empty())
        *kept = fd;
    else
        ::close(fd);
    return problem;
}

// The user's home folder: $HOME, else the password database's entry. An
// empty HOME names no folder (it would put the home in the working folder).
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

// The home, checked; with `kept`, it stays open there.
fs::path checkedHome(int* kept)
{
    const fs::path location = AppHome::location();
    if (location.empty())
        refuse("there is no home folder (HOME is not set and the user has no entry in the password database)");
    // Later uses of the path must not depend on the working folder.
    std::error_code ec;
    const fs::path folder = fs::absolute(location, ec);
    if (ec)
        refuse("the home folder " + location.string() + " cannot be found: " + ec.message());
    if (std::string problem = privateFolderProblem(folder, ::geteuid(), kept); !problem.empty())
        refuse("the home folder " + folder.string() + " " + problem);
    return folder;
}

// A folder inside the home, made there (0700) when missing. Only the user
// can put anything inside the home, so a link there is the user's own.
// Failures are logged, not fatal: the caller's own file operation then fails
// with an error that names the path.
fs::path homeFolder(std::initializer_list<const char*> names)
{
    int at = -1;
    fs::path folder = checkedHome(&at);
    for (const char* name : names) {
        folder /= name;
        if (at < 0)
            continue;
        int next = ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && (::mkdirat(at, name, 0700) == 0 || errno == EEXIST))
            next = ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0)
            log("AppHome: cannot create or open " + folder.string() + ": " + errorText());
        ::close(at);
        at = next;
    }
    if (at >= 0)
        ::close(at);
    return folder;
}

}  // namespace

bool AppHome::ensurePrivateFolder(const fs::path& folder) { return openPrivateFolder(folder, nullptr); }

bool AppHome::openPrivateFolder(const fs::path& folder, int* descriptor)
{
    return openPrivateFolder(folder, ::geteuid(), descriptor);
}

bool AppHome::openPrivateFolder(const fs::path& folder, uid_t owner, int* descriptor)
{
    std::string problem = privateFolderProblem(folder, owner, descriptor);
    if (!problem.empty())
        log("AppHome: refused " + folder.string() + ": it " + problem);
    return problem.empty();
}

fs::path AppHome::location()
{
    if (const char* env = std::getenv("BRENMOOR_HOME"); env && *env)
        return env;
    if (std::optional<fs::path> user = userHome())
        return *user / ".brenmoor";
    return {};
}

fs::path AppHome::home() { return checkedHome(nullptr); }

fs::path AppHome::documentsDirectory() { return homeFolder({ "Documents" }); }
fs::path AppHome::cachesDirectory() { return homeFolder({ "Library", "Caches" }); }
fs::path AppHome::preferencesDirectory() { return homeFolder({ "Library", "Preferences" }); }
fs::path AppHome::temporaryDirectory() { return homeFolder({ "tmp" }); }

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
