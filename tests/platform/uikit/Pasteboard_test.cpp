/*
 * Exercises named pasteboards through the files that hold them, one "<name>.pasteboard" in the
 * store's folder for the plain names used here. A handle keeps no contents of its own that another
 * handle would miss: what one writes, the next read through any other finds, and removal empties
 * them all. An OpenStore differs in that it knows only the pasteboards present when it was opened.
 * The tests work on one real folder, so they use names of their own, and the last one, which
 * replaces the folder by a link, must clear up after itself.
 */
#include "platform/uikit/Pasteboard.h"

#include "platform/foundation/Files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ui::Pasteboard;

ns::Data bytes(std::string_view text) { return ns::Data(text.begin(), text.end()); }

// Follows links and keeps only the nine permission bits, so a regular file's 0100600 comes back as
// 0600. The struct starts zeroed, so that a failed stat, which is reported, does not also return
// stray bits.
mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

TEST(Pasteboard, HandlesShareNamedPasteboardsThroughTheStore)
{
    // With false the call only looks, and gives null for a name that has no pasteboard; with true
    // it makes one.
    EXPECT_EQ(Pasteboard::pasteboardWithName("org.example.shared", false), nullptr);
    auto writer = Pasteboard::pasteboardWithName("org.example.shared", true);
    ASSERT_NE(writer, nullptr);
    auto reader = Pasteboard::pasteboardWithName("org.example.shared", false);
    ASSERT_NE(reader, nullptr);
    // A pasteboard that exists but lacks the type gives no value, which differs from empty data.
    EXPECT_EQ(reader->dataForPasteboardType("org.example.type"), std::nullopt);

    ASSERT_TRUE(writer->setData(bytes("one"), "org.example.type"));
    ASSERT_TRUE(writer->setString("text"));
    // Both items must be there: writing the string, a second type, must not replace the data
    // written before it.
    EXPECT_EQ(reader->dataForPasteboardType("org.example.type"), bytes("one"));
    EXPECT_EQ(reader->string(), "text");

    Pasteboard::removePasteboardWithName("org.example.shared");
    EXPECT_EQ(Pasteboard::pasteboardWithName("org.example.shared", false), nullptr);
    // The reader outlives its pasteboard. It stays usable and finds nothing, rather than giving
    // back what it read before.
    EXPECT_EQ(reader->string(), std::nullopt);

    auto general = Pasteboard::generalPasteboard();
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->name(), Pasteboard::kGeneralName);
}

TEST(Pasteboard, StoreIsPrivateToTheUser)
{
    auto pasteboard = Pasteboard::pasteboardWithName("org.example.private", true);
    ASSERT_NE(pasteboard, nullptr);
    ASSERT_TRUE(pasteboard->setString("secret"));
    const fs::path folder = Pasteboard::storeDirectory();
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder.parent_path()), 0700u);
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        // Only the bits for group and others are tested, so the owner's may be anything: 0600 &
        // 0077 is 0, while 0644 & 0077 would be 0044.
        EXPECT_EQ(modeOf(entry.path()) & 0077, 0u) << entry.path();
    }
}

TEST(Pasteboard, NamesCannotLeaveTheStore)
{
    // Where the file would land if the name were joined to the folder as it stands.
    const fs::path outside = Pasteboard::storeDirectory().parent_path() / "escape.pasteboard";
    auto pasteboard = Pasteboard::pasteboardWithName("../escape", true);
    ASSERT_NE(pasteboard, nullptr);
    ASSERT_TRUE(pasteboard->setString("inside"));
    EXPECT_FALSE(fs::exists(outside));
    // The altered name must come out the same each time, or a second handle would not find what
    // the first one wrote.
    EXPECT_EQ(Pasteboard::pasteboardWithName("../escape", false)->string(), "inside");
}

// Four threads write to one pasteboard, each through its own handle and under its own type. A
// write that read the file and saved it after another thread's write would drop that thread's
// item. Each thread's last value is 19, so each type must end up holding "19".
TEST(Pasteboard, ConcurrentWritersKeepEachOthersItems)
{
    auto pasteboard = Pasteboard::pasteboardWithName("org.example.busy", true);
    ASSERT_NE(pasteboard, nullptr);
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([w] {
            auto own = Pasteboard::pasteboardWithName("org.example.busy", false);
            for (int i = 0; i < 20; ++i)
                own->setData(bytes(std::to_string(i)), "type." + std::to_string(w));
        });
    }
    for (auto& t : writers)
        t.join();
    for (int w = 0; w < 4; ++w)
        EXPECT_EQ(pasteboard->dataForPasteboardType("type." + std::to_string(w)), bytes("19")) << w;
}

// Also what a power loss can leave of a new pasteboard, which is not flushed
// to disk: an empty file, or the start of one.
TEST(Pasteboard, UnreadableFileCountsAsEmpty)
{
    auto made = Pasteboard::pasteboardWithName("org.example.new", true);
    ASSERT_NE(made, nullptr);
    // A new pasteboard's file is not empty, which makes its first half a truly cut-off file below.
    const std::string whole = ns::Files::read(Pasteboard::storeDirectory() / "org.example.new.pasteboard").value_or("");
    ASSERT_FALSE(whole.empty());
    for (const std::string& contents : { std::string("not a list"), std::string(), whole.substr(0, whole.size() / 2) }) {
        auto pasteboard = Pasteboard::pasteboardWithName("org.example.garbage", true);
        ASSERT_NE(pasteboard, nullptr);
        // The stream is a temporary, closed at the end of this statement, so the contents are in
        // the file before the next line reads it.
        std::ofstream(Pasteboard::storeDirectory() / "org.example.garbage.pasteboard", std::ios::trunc) << contents;
        EXPECT_EQ(pasteboard->string(), std::nullopt) << contents;
        // Unreadable contents do not make the pasteboard missing: it is still found without being
        // made, and the next write replaces what was there.
        EXPECT_NE(Pasteboard::pasteboardWithName("org.example.garbage", false), nullptr) << contents;
        EXPECT_TRUE(pasteboard->setString("fresh")) << contents;
        EXPECT_EQ(pasteboard->string(), "fresh") << contents;
        Pasteboard::removePasteboardWithName("org.example.garbage");
    }
}

// An open store reads the pasteboards its folder held when it opened, as
// their own handles do; one made after it opened is not looked for.
TEST(Pasteboard, AnOpenStoreReadsThePasteboardsThereWhenItOpened)
{
    auto before = Pasteboard::pasteboardWithName("org.example.before", true);
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(before->setData(bytes("kept"), "org.example.type"));
    // The order matters: the first pasteboard is written before the store opens, the second is
    // made after.
    const Pasteboard::OpenStore store;
    auto after = Pasteboard::pasteboardWithName("org.example.after", true);
    ASSERT_NE(after, nullptr);
    ASSERT_TRUE(after->setData(bytes("late"), "org.example.type"));

    EXPECT_EQ(store.dataForPasteboardType("org.example.before", "org.example.type"), bytes("kept"));
    EXPECT_EQ(store.dataForPasteboardType("org.example.before", "other.type"), std::nullopt);
    EXPECT_EQ(store.dataForPasteboardType("org.example.absent", "org.example.type"), std::nullopt);
    EXPECT_EQ(store.dataForPasteboardType("org.example.after", "org.example.type"), std::nullopt);
    // The late item is there for its own handle, so the empty answer above comes from when the
    // store was opened, not from a failed write.
    EXPECT_EQ(after->dataForPasteboardType("org.example.type"), bytes("late"));
    Pasteboard::removePasteboardWithName("org.example.before");
    Pasteboard::removePasteboardWithName("org.example.after");
}

// Another program that made the store's folder a link (to a folder of its
// choosing) gets nothing written there, and no pasteboard is handed out.
TEST(Pasteboard, StoreThatIsALinkIsRefused)
{
    const fs::path store = Pasteboard::storeDirectory();
    ASSERT_FALSE(store.empty());
    // getenv gives null for an unset variable, which no path can be made from, so BRENMOOR_HOME
    // must be set for this test.
    const fs::path stranger = fs::path(std::getenv("BRENMOOR_HOME")) / "stranger";
    // The tests after this one find the store as it was: a folder that is
    // the user's own, made again when it is missing.
    struct Unlink {
        fs::path link, target;
        // Runs even when an assertion leaves the test early. Removing the link does not touch its
        // target, which goes separately, and the error codes keep a destructor from throwing.
        ~Unlink()
        {
            std::error_code ignored;
            fs::remove(link, ignored);
            fs::remove_all(target, ignored);
        }
    } unlink { store, stranger };
    fs::create_directory(stranger);
    // Deliberately not the 0700 of a real store: had the store set its own permissions through the
    // link, the last check would see it.
    fs::permissions(stranger, fs::perms(0755), fs::perm_options::replace);
    fs::remove_all(store);
    fs::create_directory_symlink(stranger, store);

    EXPECT_EQ(Pasteboard::storeDirectory(), fs::path());
    EXPECT_EQ(Pasteboard::generalPasteboard(), nullptr);
    Pasteboard::removePasteboardWithName("general");
    EXPECT_TRUE(fs::is_empty(stranger));
    EXPECT_EQ(modeOf(stranger), 0755u);
}

}  // namespace
