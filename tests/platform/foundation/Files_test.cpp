#include "platform/foundation/Files.h"

#include "platform/foundation/AppHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <set>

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
