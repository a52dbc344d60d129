#include "platform/foundation/AppHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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

TEST(AppHome, FolderOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to give a folder to another user";
    const fs::path folder = folderWithMode(ns::AppHome::makeTemporaryFolder("owner") / "theirs", fs::perms(0700));
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(ns::AppHome::ensurePrivateFolder(folder));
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
}

// A home that is not the user's own ends the program before anything is
// written into it.
TEST(AppHomeDeathTest, HomeThatIsNotTheUsersOwnStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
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
    EXPECT_TRUE(isEmptyFolder(open));
    EXPECT_TRUE(isEmptyFolder(stranger));
    EXPECT_EQ(modeOf(stranger), 0755u);
    EXPECT_EQ(std::getenv("BRENMOOR_HOME"), home);
}

}  // namespace
