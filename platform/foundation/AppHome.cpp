#include "platform/foundation/AppHome.h"

#include "platform/foundation/Log.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ns {

namespace fs = std::filesystem;

namespace {

// More links than the kernel itself follows in one path is a loop.
constexpr int kMaxLinks = 40;
// The room a home's path must leave below the system's path limit for the
// files kept in it: the deepest, a cache entry's temporary file
// (Library/Caches/<program>/CVCache/.<64 hex digits>.XXXXXX), takes 104
// bytes for this program, and other programs of the system have longer names.
constexpr std::size_t kRoomForFiles = 256;

std::string errorText() { return std::strerror(errno); }

// The folders from "/" down to where a walk has come, each open and
// checked, and the path they make. Closes them when it goes.
class WalkedFolders {
public:
    WalkedFolders() = default;
    WalkedFolders(const WalkedFolders&) = delete;
    WalkedFolders& operator=(const WalkedFolders&) = delete;
    ~WalkedFolders() { clear(); }

    bool empty() const { return m_folders.empty(); }
    int last() const { return m_folders.back(); }
    const fs::path& path() const { return m_path; }
    // Where the walk sets out: "/", or a folder checked with all those above
    // it (taken over: closed with the others).
    void start(int folder, const fs::path& path)
    {
        m_folders.push_back(folder);
        m_path = path;
    }
    void enter(int folder, const std::string& name)
    {
        m_folders.push_back(folder);
        m_path /= name;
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
    void clear()
    {
        for (int folder : m_folders)
            ::close(folder);
        m_folders.clear();
        m_path.clear();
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
//
// When `walked` has set out from a checked folder below "/", the names are
// those below it; a ".." or a link on the way may lead above it, so the walk
// stops there with `*leftStart` set, to be made again from "/".
std::string walk(std::deque<std::string> names, uid_t owner, WalkedFolders& walked, bool* leftStart = nullptr)
{
    if (walked.empty()) {
        const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (root < 0)
            return "lies under /, which cannot be opened: " + errorText();
        walked.start(root, "/");
        if (std::string problem = parentProblem(root, owner); !problem.empty())
            return "lies in /, which " + problem;
    }

    int links = 0;
    while (!names.empty()) {
        const std::string name = std::move(names.front());
        names.pop_front();
        if (name == ".." && leftStart) {
            *leftStart = true;
            return {};
        }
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
            if (leftStart) {
                *leftStart = true;
                return {};
            }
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

// The home as last checked, the folder kept open, so that the folders inside
// it are walked from there and not from "/" each time. What lies above it
// needs no second look: each folder there belongs to the user or to root,
// and only they can change what it lets others do.
struct CheckedHome {
    fs::path path;
    int folder { -1 };
    uid_t owner { 0 };
};

// Left to the end of the program: other threads may still ask for a folder.
std::mutex& checkedHomeMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}
CheckedHome& checkedHomeState()
{
    static auto* state = new CheckedHome;
    return *state;
}

// Whether the checked home is still what its path leads to, the user's own
// and closed to others (the user may have changed it since).
bool stillChecked(const CheckedHome& home)
{
    struct stat kept {}, named {};
    return home.folder >= 0 && ::fstat(home.folder, &kept) == 0 && ::stat(home.path.c_str(), &named) == 0
        && kept.st_dev == named.st_dev && kept.st_ino == named.st_ino && kept.st_uid == home.owner
        && (kept.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// Sets `walked` out from the checked home when the names lead inside it,
// with the names below it left in `names`; false when they do not.
bool setOutFromHome(const CheckedHome* home, uid_t owner, std::deque<std::string>& names, WalkedFolders& walked)
{
    if (!home || home->owner != owner || !stillChecked(*home))
        return false;
    const std::deque<std::string> homeNames = namesOf(home->path);
    if (names.size() <= homeNames.size() || !std::equal(homeNames.begin(), homeNames.end(), names.begin())
        || std::find(homeNames.begin(), homeNames.end(), "..") != homeNames.end())
        return false;
    const int folder = ::fcntl(home->folder, F_DUPFD_CLOEXEC, 0);
    if (folder < 0)
        return false;
    walked.start(folder, home->path);
    names.erase(names.begin(), names.begin() + std::ptrdiff_t(homeNames.size()));
    return true;
}

// Why `folder` is not a private folder of `owner`, or an empty text when it
// is. The checks are made on the opened folders, so a link put in place of
// one of them between the checks changes nothing. With `kept`, a folder that
// passes stays open there. A folder inside the checked `home` is walked to
// from there.
std::string privateFolderProblem(
    const fs::path& folder, uid_t owner, int* kept = nullptr, const CheckedHome* home = nullptr)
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
    std::deque<std::string> belowHome = names;
    bool leftHome = false;
    if (setOutFromHome(home, owner, belowHome, walked)) {
        if (std::string problem = walk(std::move(belowHome), owner, walked, &leftHome); !problem.empty())
            return problem;
        if (leftHome)
            walked.clear();
    }
    if (walked.empty()) {
        if (std::string problem = walk(std::move(names), owner, walked); !problem.empty())
            return problem;
    }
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

// The home, checked (once while it stays what its path leads to). `use`
// runs with the kept folder, which stays open until it returns.
fs::path checkedHome(const std::function<void(int folder, const fs::path& path)>& use = {})
{
    const fs::path location = AppHome::location();
    if (location.empty())
        refuse("there is no home folder (HOME is not set and the user has no entry in the password database)");
    // Later uses of the path must not depend on the working folder.
    std::error_code ec;
    const fs::path folder = fs::absolute(location, ec);
    if (ec)
        refuse("the home folder " + location.string() + " cannot be found: " + ec.message());
    // Past the limit every call that names a file there would fail: say so
    // before anything is made.
    if (folder.native().size() + kRoomForFiles >= PATH_MAX)
        refuse("the home folder " + folder.string() + " is " + std::to_string(folder.native().size())
            + " bytes long, which leaves no room for the files kept in it within the system's path limit of "
            + std::to_string(PATH_MAX) + " bytes");
    std::lock_guard lock(checkedHomeMutex());
    CheckedHome& home = checkedHomeState();
    const uid_t owner = ::geteuid();
    if (home.path != folder || home.owner != owner || !stillChecked(home)) {
        int opened = -1;
        if (std::string problem = privateFolderProblem(folder, owner, &opened); !problem.empty())
            refuse("the home folder " + folder.string() + " " + problem);
        if (home.folder >= 0)
            ::close(home.folder);
        home = CheckedHome { folder, opened, owner };
    }
    if (use)
        use(home.folder, folder);
    return folder;
}

// A folder inside the home, made there (0700) when missing. Only the user
// can put anything inside the home, so a link there is the user's own.
// Failures are logged, not fatal: the caller's own file operation then fails
// with an error that names the path.
fs::path homeFolder(std::initializer_list<const char*> names)
{
    fs::path below;
    for (const char* name : names)
        below /= name;
    const fs::path home = checkedHome([&](int folder, const fs::path& path) {
        // Once made, the folders are found with one look.
        struct stat status {};
        if (::fstatat(folder, below.c_str(), &status, 0) == 0 && S_ISDIR(status.st_mode))
            return;
        int at = folder;
        fs::path made = path;
        for (const char* name : names) {
            made /= name;
            int next = ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (next < 0 && errno == ENOENT && (::mkdirat(at, name, 0700) == 0 || errno == EEXIST))
                next = ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (next < 0)
                log("AppHome: cannot create or open " + made.string() + ": " + errorText());
            if (at != folder)
                ::close(at);
            at = next;
            if (at < 0)
                return;
        }
        if (at != folder)
            ::close(at);
    });
    return home / below;
}

}  // namespace

bool AppHome::ensurePrivateFolder(const fs::path& folder) { return openPrivateFolder(folder, nullptr); }

bool AppHome::openPrivateFolder(const fs::path& folder, int* descriptor)
{
    return openPrivateFolder(folder, ::geteuid(), descriptor);
}

bool AppHome::openPrivateFolder(const fs::path& folder, uid_t owner, int* descriptor)
{
    std::string problem;
    {
        std::lock_guard lock(checkedHomeMutex());
        problem = privateFolderProblem(folder, owner, descriptor, &checkedHomeState());
    }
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

fs::path AppHome::home() { return checkedHome(); }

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
