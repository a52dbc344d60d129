/*
 * Tests the settings store both through its own getters and through the property list it leaves on
 * disk. Most tests make a store on a fresh path, change it, let it write by synchronize(), by the
 * run loop or on destruction, and then read the file independently. Forked children stand for
 * other programs using the same file, to test merging, concurrent writes and a kill in mid-write.
 * The last tests start from a damaged file or a FIFO and expect an empty store that can still
 * save.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The folder is newly made and the file does not exist yet, so a store opened on it starts without
// saved values.
fs::path freshFile()
{
    return ns::AppHome::makeTemporaryFolder("defaults") / "com.example.test.plist";
}

// What is on disk, read as another process would.
ns::Value onDisk(const fs::path& file)
{
    // A file that is missing or does not parse gives a null Value, which lets a caller poll before
    // the first write has happened.
    auto bytes = ns::Files::read(file);
    auto value = bytes ? ns::PropertyList::propertyListWithData(*bytes) : std::nullopt;
    return value ? *value : ns::Value();
}

int exitStatus(pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives -1, so it cannot pass for a clean exit.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(UserDefaults, TypedValuesAndRegisteredDefaults)
{
    fs::path file = freshFile();
    ns::UserDefaults defaults(file);
    defaults.registerDefaults({ { "LIVE_REFRESH_HIGH", "1" }, { "count", 5 }, { "IS_ACTIVE", true } });
    EXPECT_TRUE(defaults.boolForKey("LIVE_REFRESH_HIGH"));
    EXPECT_EQ(defaults.integerForKey("count"), 5);

    // A set value hides the registered 5 without replacing it, which is why removing it further
    // down brings the 5 back.
    defaults.setInteger(7, "count");
    defaults.setObject("12.5abc", "text");
    defaults.setObject({ { "id", 3 } }, "QV_USER");
    defaults.setObject(ns::makeData({ 9, 8 }), "blob");
    EXPECT_EQ(defaults.integerForKey("count"), 7);
    EXPECT_EQ(defaults.stringForKey("count"), "7");
    EXPECT_EQ(defaults.integerForKey("text"), 12);
    EXPECT_EQ(defaults.doubleForKey("text"), 12.5);
    EXPECT_EQ(defaults.dictionaryForKey("QV_USER")["id"], 3);
    // Collection getters do not convert: a value of another kind reads as null. Numbers and
    // strings do convert into each other, as the checks above show.
    EXPECT_TRUE(defaults.dictionaryForKey("text").is_null());
    EXPECT_TRUE(defaults.arrayForKey("QV_USER").is_null());
    EXPECT_EQ(defaults.dataForKey("blob"), ns::Data({ 9, 8 }));
    EXPECT_FALSE(defaults.stringForKey("QV_USER"));

    // A null inside a value cannot be stored; the old value stays.
    EXPECT_FALSE(defaults.setObject({ { "id", nullptr } }, "QV_USER"));
    EXPECT_EQ(defaults.dictionaryForKey("QV_USER")["id"], 3);

    defaults.removeObjectForKey("count");
    EXPECT_EQ(defaults.integerForKey("count"), 5);  // the registered default again

    ASSERT_TRUE(defaults.synchronize());
    ns::Value stored = onDisk(file);
    EXPECT_EQ(stored["text"], "12.5abc");
    EXPECT_FALSE(stored.contains("count"));
    EXPECT_FALSE(stored.contains("LIVE_REFRESH_HIGH"));  // registered defaults stay in memory
}

TEST(UserDefaults, ChangesAreWrittenBehindWithoutSynchronize)
{
    fs::path file = freshFile();
    ns::UserDefaults defaults(file);
    defaults.setObject("on", "K_SET_NEWS_KUAI_XUN");
    // The condition reads the file and not the store, so a change held in memory alone cannot
    // satisfy it. The loop has to keep running for the wait to succeed.
    EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return onDisk(file)["K_SET_NEWS_KUAI_XUN"] == "on"; }, 10.0));
}

TEST(UserDefaults, StandardStoreWritesPendingChangesWhenItGoes)
{
    ns::UserDefaults::resetStandard();
    // The path is copied because the store that returned it is destroyed below.
    fs::path file = ns::UserDefaults::standard().file();
    EXPECT_EQ(file, ns::AppHome::preferencesDirectory() / "com.brenmoor.client.plist");
    ns::UserDefaults::standard().setObject("1700000000", "QV_SERVER_UNIXTIME");
    ns::UserDefaults::resetStandard();  // no synchronize()
    EXPECT_EQ(onDisk(file)["QV_SERVER_UNIXTIME"], "1700000000");
    // This call creates a new store, so the value must have come back from the file.
    EXPECT_EQ(ns::UserDefaults::standard().stringForKey("QV_SERVER_UNIXTIME"), "1700000000");
    ns::UserDefaults::resetStandard();
}

TEST(UserDefaults, AnotherProcessSeesWhatWasSynchronized)
{
    fs::path file = freshFile();
    ns::UserDefaults mine(file);
    mine.setObject("parent", "mine");

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ns::UserDefaults theirs(file);
        theirs.setObject("child", "theirs");
        // _exit ends the child without running destructors, so its inherited copy of the parent's
        // store cannot write the "mine" key, and the test runner does not continue twice.
        _exit(theirs.synchronize() ? 0 : 1);
    }
    ASSERT_EQ(exitStatus(child), 0);
    EXPECT_EQ(onDisk(file)["theirs"], "child");

    // Synchronizing merges: the other process's key arrives, ours stays.
    ASSERT_TRUE(mine.synchronize());
    EXPECT_EQ(mine.stringForKey("theirs"), "child");
    EXPECT_EQ(mine.stringForKey("mine"), "parent");
    // The whole file is compared, so a lost key and an unexpected one both fail.
    EXPECT_EQ(onDisk(file), ns::Value({ { "mine", "parent" }, { "theirs", "child" } }));
}

TEST(UserDefaults, TwoProcessesSynchronizingAtOnceLoseNoWrite)
{
    fs::path file = freshFile();
    constexpr int kWrites = 300;
    pid_t children[2];
    for (int n = 0; n < 2; ++n) {
        children[n] = fork();
        ASSERT_GE(children[n], 0);
        if (children[n] == 0) {
            ns::UserDefaults defaults(file);
            std::string key = "key" + std::to_string(n);
            // Each child rewrites only its own key, but every write replaces a file holding both.
            // If reading, merging and writing were not one exclusive step, a child could put back
            // an older value of the other's key, and the final pair would not be 300 and 300.
            for (int i = 1; i <= kWrites; ++i) {
                defaults.setInteger(i, key);
                if (!defaults.synchronize())
                    _exit(1);
            }
            _exit(0);
        }
    }
    for (pid_t child : children)
        ASSERT_EQ(exitStatus(child), 0);
    EXPECT_EQ(onDisk(file), ns::Value({ { "key0", kWrites }, { "key1", kWrites } }));
}

TEST(UserDefaults, AProcessKilledWhileWritingLeavesTheOldOrTheNewFile)
{
    fs::path file = freshFile();
    for (int round = 1; round <= 3; ++round) {
        // The child sends one byte through this pipe after each finished synchronize(), so the
        // parent knows how many writes are complete before it kills.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            ns::UserDefaults defaults(file);
            for (long long i = 1;; ++i) {
                // A larger value makes each write take a while.
                defaults.setObject(std::string(100'000 + i % 1000, 'x'), "payload");
                // The counter and the payload length come from the same i: 1234 goes with 100234
                // characters. A file mixing two writes would break that relation.
                defaults.setInteger(i, "counter");
                if (!defaults.synchronize() || write(ready[1], "!", 1) != 1)
                    _exit(1);
            }
        }
        // With the parent's write end closed, a child that dies early makes read() return 0 and
        // the assertion fail, instead of blocking for good.
        close(ready[1]);
        char buffer[10 * 3];
        std::size_t seen = 0;
        while (seen < sizeof buffer) {
            // A read may return fewer bytes than asked for, so the loop collects until all 30 have
            // arrived.
            ssize_t n = read(ready[0], buffer, sizeof buffer - seen);
            ASSERT_GT(n, 0);
            seen += static_cast<std::size_t>(n);
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(ready[0]);

        ns::Value stored = onDisk(file);
        ASSERT_TRUE(stored.is_object()) << "round " << round;
        long long counter = stored["counter"].get<long long>();
        // Thirty bytes mean thirty finished writes, so whichever file survived the kill holds at
        // least 30.
        EXPECT_GE(counter, 30);
        EXPECT_EQ(stored["payload"].get<std::string>().size(), 100'000u + counter % 1000) << "a mixed file";
    }
}

TEST(UserDefaults, AnUnreadableFileIsMovedAsideAndEachDamagedCopyKept)
{
    fs::path file = freshFile();
    for (const char* damaged : { "not a property list", "damaged again" }) {
        SCOPED_TRACE(damaged);
        ASSERT_TRUE(ns::Files::writeAtomically(file, damaged));
        // The capture must exist before the store, which reads the file and logs in its
        // constructor.
        ns::LogCapture log;
        ns::UserDefaults defaults(file);
        EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
        EXPECT_TRUE(log.contains("moved aside"));

        defaults.setBool(true, "IS_ACTIVE");
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_EQ(onDisk(file), ns::Value({ { "IS_ACTIVE", true } }));
    }
    // Both rounds use the same path, so the second damaged file needs a new name; reusing the
    // first would destroy the earlier copy.
    EXPECT_EQ(ns::Files::read(fs::path(file.string() + ".corrupt")), "not a property list");
    EXPECT_EQ(ns::Files::read(fs::path(file.string() + ".corrupt.2")), "damaged again");
}

// A FIFO in the settings file's place is not read (nobody writes into it,
// so a read would wait for good): the store starts empty and says why.
TEST(UserDefaults, AFifoForTheFileIsNotWaitedOn)
{
    fs::path file = freshFile();
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    ns::LogCapture log;
    ns::UserDefaults defaults(file);
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
    EXPECT_TRUE(log.contains("Not a regular file")) << (log.lines().empty() ? "" : log.lines().front());
    defaults.setBool(true, "IS_ACTIVE");
    // Saving must put a regular file where the FIFO was, since the next line reads the settings
    // back from that path.
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(onDisk(file), ns::Value({ { "IS_ACTIVE", true } }));
}
