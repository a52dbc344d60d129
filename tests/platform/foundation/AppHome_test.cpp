#include "platform/foundation/AppHome.h"

#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

bool isEmptyFolder(const fs::path& path) { return fs::is_directory(path) && fs::is_empty(path); }

// A folder of the test's own with the given mode, as another program or
// user might have left it.
fs::path folderWithMode(const fs::path& path, fs::perms mode)
{
    fs::create_directories(path);
    fs::permissions(path, mode, fs::perm_options::replace);
    return path;
}

TEST(AppHome, PrivateFoldersAreTheUsersOwnOrRefused)
{
    const fs::path base = ns::AppHome::makeTemporaryFolder("private");
    const fs::path stranger = folderWithMode(base / "stranger", fs::perms(0755));
    fs::create_directory_symlink(stranger, base / "link");
    struct Row {
        const char* name;
        fs::path folder;
        bool accepted;
        mode_t modeAfter;  // 0: not looked at
    } rows[] = {
        { "missing folder is made closed", base / "new" / "inner", true, 0700 },
        { "own folder others only read is closed", folderWithMode(base / "readable", fs::perms(0755)), true, 0700 },
        { "trailing slash is the folder itself", folderWithMode(base / "slash", fs::perms(0700)) / "", true, 0700 },
        { "folder others may write into", folderWithMode(base / "open", fs::perms(0777)), false, 0777 },
        { "group may write into", folderWithMode(base / "group", fs::perms(0770)), false, 0770 },
        { "symbolic link to a folder", base / "link", false, 0 },
        { "link with a trailing slash", base / "link" / "", false, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ns::AppHome::ensurePrivateFolder(row.folder), row.accepted);
        if (row.modeAfter != 0) {
            EXPECT_EQ(modeOf(row.folder), row.modeAfter);
        }
    }
    // The link's target was neither closed nor written into.
    EXPECT_EQ(modeOf(stranger), 0755u);
    EXPECT_TRUE(isEmptyFolder(stranger));
}

// A folder, and a link to it, that belong to someone other than the user
// the check is made for. As root they are given to another id; otherwise
// the check stands in for another user, to whom the test's own folders
// belong to someone else. Both sit in the system's temporary folder, whose
// parents belong to root, and go with the fixture.
class StrangersFolder {
public:
    StrangersFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "brenmoor-stranger-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_link = pattern + "-link";
        fs::create_directory_symlink(m_folder, m_link);
        if (::geteuid() == 0) {
            EXPECT_EQ(::chown(m_folder.c_str(), kOtherId, kOtherId), 0);
            EXPECT_EQ(::lchown(m_link.c_str(), kOtherId, kOtherId), 0);
            m_checkedFor = 0;
        } else {
            m_checkedFor = ::geteuid() == kOtherId ? kOtherId - 1 : kOtherId;
        }
    }
    ~StrangersFolder()
    {
        std::error_code ignored;
        fs::remove(m_link, ignored);
        fs::remove_all(m_folder, ignored);
    }
    const fs::path& folder() const { return m_folder; }
    const fs::path& link() const { return m_link; }
    uid_t checkedFor() const { return m_checkedFor; }

private:
    static constexpr uid_t kOtherId = 65534;
    fs::path m_folder, m_link;
    uid_t m_checkedFor { 0 };
};

// Nobody but the user and root may be able to put something else in place of
// any folder on the way to a private one.
TEST(AppHome, FoldersAboveAPrivateOneAreTheUsersOrRootsAndStickyWhereOthersMayWrite)
{
    const fs::path base = ns::AppHome::makeTemporaryFolder("parents");
    const StrangersFolder stranger;
    const uid_t me = ::geteuid();
    const fs::path open = folderWithMode(base / "open", fs::perms(0777));
    const fs::path group = folderWithMode(base / "group", fs::perms(0770));
    const fs::path sticky = folderWithMode(base / "sticky", fs::perms(01777));
    fs::create_directory_symlink(folderWithMode(base / "own", fs::perms(0755)), base / "ownLink");
    fs::create_directory_symlink(folderWithMode(open / "inner", fs::perms(0755)), base / "intoOpen");
    const std::string openParent =
        "lies in " + open.string() + ", which may be written by other users and is not sticky";
    // Two links that lead to each other, and chains of links to a folder:
    // one of as many links as the kernel follows in a path, one of more.
    fs::create_directory_symlink("loopB", base / "loopA");
    fs::create_directory_symlink("loopA", base / "loopB");
    const fs::path target = folderWithMode(base / "target", fs::perms(0700));
    const auto chain = [&](const std::string& name, int links) {
        for (int i = 0; i < links; ++i)
            fs::create_directory_symlink(i + 1 < links ? name + std::to_string(i + 1) : "target",
                base / (name + std::to_string(i)));
        return base / (name + "0");
    };
    struct Row {
        const char* name;
        fs::path folder;
        uid_t owner;
        std::string refusal;  // a part of the reason logged; empty: accepted
    } rows[] = {
        { "folder of another user", stranger.folder(), stranger.checkedFor(), "it belongs to another user" },
        { "parent of another user", stranger.folder() / "home", stranger.checkedFor(),
            "lies in " + stranger.folder().string() + ", which belongs to another user" },
        { "link of another user", stranger.link() / "home", stranger.checkedFor(),
            "lies under " + stranger.link().string() + ", a link of another user" },
        { "parent others may write into", open / "home", me, openParent },
        { "parent its group may write into", group / "home", me,
            "lies in " + group.string() + ", which may be written by other users and is not sticky" },
        { "sticky parent others may write into", sticky / "home", me, "" },
        { "missing parents are made", base / "made" / "inner" / "home", me, "" },
        { "link of the user's own", base / "ownLink" / "home", me, "" },
        { "link into a parent others may write into", base / "intoOpen" / "home", me, openParent },
        { "'..' after a link leaves the link's target", base / "intoOpen" / ".." / "home", me, openParent },
        { "'..' after a folder goes back to its parent", base / "a" / ".." / "b", me, "" },
        { "a loop of links", base / "loopA" / "home", me, "lies under too many links" },
        { "a chain of 40 links", chain("atLimit", 40) / "home", me, "" },
        { "a chain of 41 links", chain("pastLimit", 41) / "home", me, "lies under too many links" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ns::LogCapture log;
        EXPECT_EQ(ns::AppHome::openPrivateFolder(row.folder, row.owner, nullptr), row.refusal.empty());
        if (!row.refusal.empty()) {
            EXPECT_TRUE(log.contains(row.refusal)) << (log.lines().empty() ? "" : log.lines().front());
        }
    }
    // Nothing was made where it was refused; what was made is closed.
    EXPECT_TRUE(fs::is_empty(stranger.folder()));
    EXPECT_FALSE(fs::exists(open / "home"));
    EXPECT_FALSE(fs::exists(group / "home"));
    EXPECT_EQ(modeOf(base / "made"), 0700u);
    EXPECT_EQ(modeOf(base / "own" / "home"), 0700u);
    // "a/../b" is "b", as the kernel reads it: nothing is made under "a".
    EXPECT_EQ(modeOf(base / "b"), 0700u);
    EXPECT_TRUE(isEmptyFolder(base / "a"));
    EXPECT_EQ(modeOf(target / "home"), 0700u);
    fs::remove_all(base);
}

// Where the home is: BRENMOOR_HOME, else .brenmoor in HOME, else in the
// password database's home folder. An empty variable names no folder (an
// empty HOME would put the home in the working folder).
TEST(AppHome, LocationFollowsTheEnvironment)
{
    struct Saved {
        const char* name;
        std::optional<std::string> value;
        explicit Saved(const char* variable)
            : name(variable)
        {
            if (const char* text = std::getenv(variable))
                value = text;
        }
        ~Saved() { value ? setenv(name, value->c_str(), 1) : unsetenv(name); }
    } savedHome("HOME"), savedAppHome("BRENMOOR_HOME");
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_TRUE(entry && entry->pw_dir && *entry->pw_dir) << "the user has a home folder in the password database";
    const fs::path database = fs::path(entry->pw_dir) / ".brenmoor";

    struct Row {
        const char* name;
        const char* appHome;  // nullptr: unset
        const char* home;
        fs::path location;
    } rows[] = {
        { "BRENMOOR_HOME", "/srv/brenmoor", "/home/someone", "/srv/brenmoor" },
        { "HOME", nullptr, "/home/someone", "/home/someone/.brenmoor" },
        { "empty BRENMOOR_HOME", "", "/home/someone", "/home/someone/.brenmoor" },
        { "empty HOME", nullptr, "", database },
        { "unset HOME", nullptr, nullptr, database },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.appHome ? setenv("BRENMOOR_HOME", row.appHome, 1) : unsetenv("BRENMOOR_HOME");
        row.home ? setenv("HOME", row.home, 1) : unsetenv("HOME");
        EXPECT_EQ(ns::AppHome::location(), row.location);
    }
}

TEST(AppHome, PrivateDirectoryUnderALinkIsRefusedAndNothingIsMade)
{
    const fs::path stranger = folderWithMode(ns::AppHome::makeTemporaryFolder("stranger"), fs::perms(0755));
    fs::create_directories(ns::AppHome::home() / "Library");
    fs::create_directory_symlink(stranger, ns::AppHome::home() / "Library" / "Linked");
    EXPECT_EQ(ns::AppHome::userPrivateDirectory("Linked"), fs::path());
    EXPECT_TRUE(isEmptyFolder(stranger));
    EXPECT_EQ(modeOf(stranger), 0755u);

    const fs::path own = ns::AppHome::userPrivateDirectory("Own");
    EXPECT_EQ(own, ns::AppHome::home() / "Library" / "Own" / std::to_string(::getuid()));
    EXPECT_EQ(modeOf(own), 0700u);
    EXPECT_EQ(modeOf(own.parent_path()), 0700u);

    // Others could put a link in place of a private folder in a Library
    // they may write into.
    const fs::path library = ns::AppHome::home() / "Library";
    const mode_t libraryMode = modeOf(library);
    fs::permissions(library, fs::perms(0777), fs::perm_options::replace);
    EXPECT_EQ(ns::AppHome::userPrivateDirectory("Opened"), fs::path());
    EXPECT_FALSE(fs::exists(library / "Opened"));
    fs::permissions(library, fs::perms(libraryMode), fs::perm_options::replace);
}

// A home that is not the user's own ends the program before anything is
// written into it.
TEST(AppHomeDeathTest, HomeThatIsNotTheUsersOwnStopsTheProgram)
{
    // A forked child shares this test's home; a started one would make a
    // home of its own that its exit leaves behind.
    GTEST_FLAG_SET(death_test_style, "fast");
    const fs::path base = ns::AppHome::makeTemporaryFolder("homes");
    const fs::path open = folderWithMode(base / "open", fs::perms(0777));
    const fs::path stranger = folderWithMode(base / "stranger", fs::perms(0755));
    fs::create_directory_symlink(stranger, base / "link");
    const std::string home = std::getenv("BRENMOOR_HOME");

    EXPECT_EXIT(
        {
            setenv("BRENMOOR_HOME", open.c_str(), 1);
            ns::AppHome::preferencesDirectory();
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "home folder .*open may be written by other users");
    EXPECT_EXIT(
        {
            setenv("BRENMOOR_HOME", (base / "link").c_str(), 1);
            ns::AppHome::userPrivateDirectory("Pasteboards");
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "home folder .*link is a symbolic link");
    EXPECT_EXIT(
        {
            setenv("BRENMOOR_HOME", (open / "home").c_str(), 1);
            ns::AppHome::documentsDirectory();
        },
        ::testing::ExitedWithCode(EXIT_FAILURE),
        "home folder .*open/home lies in .*open, which may be written by other users and is not sticky");
    // A home is checked once and then kept, but only while it stays what
    // its path leads to and closed to others.
    const fs::path swapped = base / "swapped", opened = base / "opened";
    EXPECT_EXIT(
        {
            setenv("BRENMOOR_HOME", swapped.c_str(), 1);
            ns::AppHome::preferencesDirectory();
            fs::rename(swapped, base / "before");
            fs::create_directory_symlink(stranger, swapped);
            ns::AppHome::documentsDirectory();
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "home folder .*swapped is a symbolic link");
    EXPECT_EXIT(
        {
            setenv("BRENMOOR_HOME", opened.c_str(), 1);
            ns::AppHome::preferencesDirectory();
            fs::permissions(opened, fs::perms(0777), fs::perm_options::replace);
            ns::AppHome::userPrivateDirectory("Pasteboards");
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "home folder .*opened may be written by other users");
    // A home whose path leaves no room below the system's limit for the
    // files kept in it: refused before any of its folders is made.
    fs::path tooLong = base / "long";
    for (int i = 0; i < 20; ++i)
        tooLong /= std::string(200, 'd');
    EXPECT_EXIT(
        {
            setenv("BRENMOOR_HOME", tooLong.c_str(), 1);
            ns::AppHome::cachesDirectory();
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "home folder .* is 4[0-9]+ bytes long, which leaves no room for the files");
    EXPECT_FALSE(fs::exists(base / "long"));
    EXPECT_TRUE(isEmptyFolder(open));
    EXPECT_TRUE(isEmptyFolder(stranger));
    EXPECT_EQ(modeOf(stranger), 0755u);
    EXPECT_FALSE(fs::exists(base / "before" / "Documents"));
    EXPECT_FALSE(fs::exists(opened / "Library" / "Pasteboards"));
    EXPECT_EQ(std::getenv("BRENMOOR_HOME"), home);
}

}  // namespace
