#include "platform/foundation/Files.h"

#include "platform/foundation/AppHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

TEST(Files, AnAtomicWriteRemovesTheTemporariesOfDeadWritersOnly)
{
    fs::path folder = ns::AppHome::makeTemporaryFolder("files");
    fs::path file = folder / "secrets.json";
    // Left by writers killed between creating and renaming: copies of the secrets.
    for (const char* stale : { ".secrets.json.Ab3xYz", ".secrets.json.000000" })
        ASSERT_TRUE(ns::Files::writeAtomically(folder / stale, "{\"svc\":{\"acct\":\"old\"}}"));
    // Not this file's temporaries.
    for (const char* other : { ".other.json.Ab3xYz", ".secrets.json.Ab3xYz7", "secrets.json.corrupt" })
        ASSERT_TRUE(ns::Files::writeAtomically(folder / other, "x"));
    // A writer still at work holds its temporary locked.
    ASSERT_TRUE(ns::Files::writeAtomically(folder / ".secrets.json.live01", "in progress"));
    int live = ::open((folder / ".secrets.json.live01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    ASSERT_TRUE(ns::Files::writeAtomically(file, "new"));
    EXPECT_EQ(ns::Files::read(file), "new");
    EXPECT_EQ(namesIn(folder), (std::set<std::string> { "secrets.json", ".secrets.json.live01", ".other.json.Ab3xYz",
                                                        ".secrets.json.Ab3xYz7", "secrets.json.corrupt" }));
    ::close(live);
    fs::remove_all(folder);
}

// The synced write and the cache's unsynced one both replace the file whole:
// a reader that opened the old one keeps reading it, never a mix.
TEST(Files, BothWritersReplaceTheFileWhole)
{
    using Writer = bool (*)(const fs::path&, std::string_view, ns::ErrorOut);
    for (Writer write : { Writer(&ns::Files::writeAtomically), Writer(&ns::Files::writeCacheAtomically) }) {
        fs::path folder = ns::AppHome::makeTemporaryFolder("files");
        fs::path file = folder / "picture.png";
        ASSERT_TRUE(write(file, "old picture", nullptr));
        int reader = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(reader, 0);

        ASSERT_TRUE(write(file, "new", nullptr));
        char bytes[32] {};
        EXPECT_EQ(::read(reader, bytes, sizeof bytes), 11);
        EXPECT_STREQ(bytes, "old picture");
        EXPECT_EQ(ns::Files::read(file), "new");
        EXPECT_EQ(namesIn(folder), std::set<std::string> { "picture.png" });
        ::close(reader);
        fs::remove_all(folder);
    }
}

// Nothing planted in the folder is followed: a link at the target's name is
// replaced by the new file, one named like a temporary is not the writer's to
// open, and the file a link points to keeps its bytes. A pipe named like a
// temporary does not hold the writer up. The new file is the user's alone.
TEST(Files, AnAtomicWriteFollowsNoLinkAndKeepsTheFileToTheUser)
{
    using Writer = bool (*)(const fs::path&, std::string_view, ns::ErrorOut);
    for (Writer write : { Writer(&ns::Files::writeAtomically), Writer(&ns::Files::writeCacheAtomically) }) {
        fs::path folder = ns::AppHome::makeTemporaryFolder("files");
        fs::path elsewhere = ns::AppHome::makeTemporaryFolder("elsewhere") / "victim";
        ASSERT_TRUE(ns::Files::writeAtomically(elsewhere, "victim"));
        fs::path file = folder / "secrets.json";
        fs::create_symlink(elsewhere, file);
        fs::create_symlink(elsewhere, folder / ".secrets.json.Ab3xYz");
        ASSERT_EQ(::mkfifo((folder / ".secrets.json.pipe01").c_str(), 0600), 0);

        ASSERT_TRUE(write(file, "new", nullptr));
        EXPECT_FALSE(fs::is_symlink(file));
        EXPECT_EQ(ns::Files::read(file), "new");
        EXPECT_EQ(ns::Files::read(elsewhere), "victim");
        struct stat status {};
        ASSERT_EQ(::lstat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        EXPECT_EQ(status.st_uid, ::getuid());
        fs::remove_all(folder);
        fs::remove_all(elsewhere.parent_path());
    }
}

// Writers of one file at once clean up each other's temporaries, and none
// takes another's for a dead writer's: every write lands whole and nothing
// is left behind. A pause between making a temporary and locking it (a slow
// file system) leaves a cleaner all the time it wants, with unnamed
// temporaries and with named ones alike.
TEST(Files, WritersOfOneFileAtOnceAllLand)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds pause;
        bool named;
        int writes;
    } cases[] = {
        { "at full speed", std::chrono::milliseconds(0), false, 200 },
        { "slow to make", std::chrono::milliseconds(3), false, 60 },
        { "slow to make, by name", std::chrono::milliseconds(3), true, 60 },
    };
    struct Restore {
        ~Restore() { ns::Files::slowTemporariesForTests(std::chrono::milliseconds(0), false); }
    } restore;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ns::Files::slowTemporariesForTests(c.pause, c.named);
        fs::path folder = ns::AppHome::makeTemporaryFolder("files");
        fs::path file = folder / "shared.plist";
        constexpr int kWriters = 6;
        std::vector<int> failures(kWriters, 0);
        std::vector<std::string> reasons(kWriters);
        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w) {
            writers.emplace_back([&, w] {
                for (int i = 0; i < c.writes; ++i) {
                    ns::Error error;
                    if (!ns::Files::writeCacheAtomically(file, "writer " + std::to_string(w), &error)) {
                        ++failures[w];
                        reasons[w] = error.localizedDescription();
                    }
                }
            });
        }
        for (auto& writer : writers)
            writer.join();
        for (int w = 0; w < kWriters; ++w)
            EXPECT_EQ(failures[w], 0) << "writer " << w << " of " << c.writes << " writes: " << reasons[w];
        EXPECT_TRUE(ns::Files::read(file).value_or("").starts_with("writer "));
        EXPECT_EQ(namesIn(folder), std::set<std::string> { "shared.plist" });
        fs::remove_all(folder);
    }
}

// Every name of the folder, however many take more than one read of it, and
// of any kind (a link is a name, not its target); nothing of a descriptor
// that is not a readable folder.
TEST(Files, NamesInFolderListsEveryNameOnce)
{
    fs::path folder = ns::AppHome::makeTemporaryFolder("files");
    std::set<std::string> made;
    for (int n = 0; n < 1500; ++n) {
        std::string name = "pasteboard " + std::to_string(n) + std::string(n % 40, 'x');
        std::ofstream(folder / name).put('x');
        made.insert(name);
    }
    fs::create_directory(folder / "inner");
    fs::create_symlink("/nowhere", folder / "link");
    made.insert({ "inner", "link" });

    int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    auto names = ns::Files::namesInFolder(descriptor);
    ::close(descriptor);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->size(), made.size());
    EXPECT_EQ(std::set<std::string>(names->begin(), names->end()), made);

    int file = ::open((folder / "inner").c_str(), O_PATH | O_CLOEXEC);
    EXPECT_EQ(ns::Files::namesInFolder(file), std::nullopt);
    ::close(file);
    fs::remove_all(folder);
}

// A FIFO, or anything else that is not a plain file, is refused with its
// reason and never waited on (nobody writes into this FIFO).
TEST(Files, OnlyAPlainFileIsReadAndNothingElseIsWaitedOn)
{
    const fs::path folder = ns::AppHome::makeTemporaryFolder("read");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    fs::create_directory(folder / "folder");
    ASSERT_TRUE(ns::Files::writeAtomically(folder / "plain", "bytes"));
    EXPECT_EQ(ns::Files::read(folder / "plain"), "bytes");
    const int opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    EXPECT_EQ(ns::Files::readInFolder(opened, "plain"), "bytes");
    for (const char* name : { "fifo", "folder" }) {
        SCOPED_TRACE(name);
        ns::Error error;
        EXPECT_EQ(ns::Files::read(folder / name, &error), std::nullopt);
        EXPECT_EQ(error.code(), EINVAL);
        EXPECT_NE(error.localizedDescription().find("Not a regular file"), std::string::npos)
            << error.localizedDescription();
        EXPECT_EQ(ns::Files::readInFolder(opened, name), std::nullopt);
    }
    ::close(opened);
    fs::remove_all(folder);
}

// Each damaged copy is kept: a later one never replaces an earlier one.
TEST(Files, EveryDamagedCopyMovedAsideIsKept)
{
    const fs::path folder = ns::AppHome::makeTemporaryFolder("aside");
    const fs::path file = folder / "store.plist";
    for (const char* contents : { "first", "second", "third" }) {
        ASSERT_TRUE(ns::Files::writeAtomically(file, contents));
        EXPECT_TRUE(ns::Files::moveAside(file));
    }
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(ns::Files::read(folder / "store.plist.corrupt"), "first");
    EXPECT_EQ(ns::Files::read(folder / "store.plist.corrupt.2"), "second");
    EXPECT_EQ(ns::Files::read(folder / "store.plist.corrupt.3"), "third");
    ns::Error error;
    EXPECT_EQ(ns::Files::moveAside(file, &error), std::nullopt) << "nothing there";
    EXPECT_EQ(error.code(), ENOENT);
    fs::remove_all(folder);
}
