#include "AFLib/AFDbManager.h"

#include "AFLib/libs/sqldb/SqlDatabase.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace {

class AFDbManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AFDbManager::resetDbManager();
        std::filesystem::remove(file());
    }
    void TearDown() override { AFDbManager::resetDbManager(); }

    static std::filesystem::path file() { return ns::AppHome::documentsDirectory() / "QVAFV201.db"; }
    // A fresh process's view of the file: the shared instance opened again.
    static std::shared_ptr<AFDbManager> reopen()
    {
        AFDbManager::resetDbManager();
        return AFDbManager::dbManager();
    }
};

// Ends the test program with a message when its scope is still running
// after a minute: what it guards would otherwise wait for good.
class BlockWatch {
public:
    explicit BlockWatch(const char* what)
        : m_watch([this, what] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::minutes(1), [this] { return m_finished; })) {
                std::fprintf(stderr, "%s: still waiting after a minute\n", what);
                std::_Exit(1);
            }
        })
    {
    }
    ~BlockWatch()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_watch.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished { false };
    std::thread m_watch;
};

// While it lives, this thread is held to the files' modes even as root
// (tests run as root in CI): without the capabilities that pass over them,
// a read-only file is read-only to its owner too. Capabilities belong to
// the thread, and the database is used on this one.
class FileModesHold {
public:
    FileModesHold()
    {
        ::syscall(SYS_capget, &m_header, m_saved);
        __user_cap_data_struct reduced[2] = { m_saved[0], m_saved[1] };
        for (int capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER })
            reduced[0].effective &= ~(1u << capability);
        ::syscall(SYS_capset, &m_header, reduced);
    }
    ~FileModesHold() { ::syscall(SYS_capset, &m_header, m_saved); }
    FileModesHold(const FileModesHold&) = delete;
    FileModesHold& operator=(const FileModesHold&) = delete;

private:
    __user_cap_header_struct m_header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct m_saved[2] {};
};

}  // namespace

TEST_F(AFDbManagerTest, RowsOfAllThreeTablesSurviveAReopen)
{
    auto db = AFDbManager::dbManager();
    EXPECT_TRUE(db->insertDataWithExCode("TJPME", "A"));
    EXPECT_TRUE(db->insertDataWithExCode("WH", "B"));
    EXPECT_TRUE(db->newsCollectionInsertDataWithColumn("NEWS_YAO_WEN", "42", "标题", "2015-06-02", "http://i/1.png"));
    EXPECT_TRUE(db->appAdvertInsertDataWithKindKind("home", "k1", "t", "http://u", "1", "http://img"));

    db = reopen();  // the CREATE statements fail now and must leave the rows alone
    EXPECT_TRUE(std::filesystem::exists(file()));
    EXPECT_EQ(db->selectAllData(), (ns::Value { { { "excode", "TJPME" }, { "code", "A" } },
                                                { { "excode", "WH" }, { "code", "B" } } }));
    EXPECT_EQ(db->userSelfTableCount(), 2);
    EXPECT_TRUE(db->isExistCode("B"));
    EXPECT_EQ(db->newsCollectioSelectAll(),
              (ns::Value { { { "NewsColumn", "NEWS_YAO_WEN" }, { "NewsID", "42" }, { "NewsTitle", "标题" },
                             { "NewsTime", "2015-06-02" }, { "FirstColImage", "http://i/1.png" } } }));
    EXPECT_TRUE(db->newsCollectionIsExistCode("42"));
    EXPECT_EQ(db->appAdvertIsExistWithKey("k1"), (ns::Value { { "key", "k1" }, { "title", "t" }, { "url", "http://u" },
                                                              { "type", "1" }, { "imageurl", "http://img" } }));

    // The file holds exactly the three tables.
    SqlDatabase raw(file().string());
    ASSERT_TRUE(raw.open());
    for (const char* table : { "UserCustom", "NewsCollecting", "QVAdvert" })
        EXPECT_TRUE(raw.tableExists(table)) << table;
}

// The schema is written in one transaction whatever the file already had:
// the tables it lacked are made (a table that is there makes its statement
// fail, not the others), its rows stay, and the file's change counter (the
// header's bytes 24-27, one more per committed write) moves by one at most.
TEST_F(AFDbManagerTest, TheTablesAFileLacksAreMadeInOneTransaction)
{
    struct Table {
        const char* name;
        const char* create;
    };
    const Table tables[] = {
        { "UserCustom", "CREATE TABLE UserCustom (excode text, code text)" },
        { "NewsCollecting", "CREATE TABLE NewsCollecting (ncolumn text, nid text, title text, time text, imageurl text)" },
        { "QVAdvert", "CREATE TABLE QVAdvert (kind text, key text, title text, url text, type text, imageurl text)" },
    };
    auto changeCounter = [] {
        std::string header = ns::Files::read(file()).value_or("").substr(0, 28);
        if (header.size() < 28)
            return -1L;
        long counter = 0;
        for (int i = 24; i < 28; ++i)
            counter = counter << 8 | static_cast<unsigned char>(header[i]);
        return counter;
    };
    // Which of the tables the file has before the start (bit n: tables[n]);
    // 8 is no file at all.
    for (int had : { 8, 0, 1, 2, 5, 7 }) {
        AFDbManager::resetDbManager();
        std::filesystem::remove(file());
        if (had != 8) {
            SqlDatabase raw(file().string());
            ASSERT_TRUE(raw.open());
            ASSERT_TRUE(raw.executeUpdate("CREATE TABLE Other (x text)"));
            ASSERT_TRUE(raw.executeUpdate("INSERT INTO Other VALUES ('kept')"));
            for (int n = 0; n < 3; ++n)
                ASSERT_TRUE(!(had & 1 << n) || raw.executeUpdate(tables[n].create));
        }
        long before = had == 8 ? 0 : changeCounter();

        AFDbManager::dbManager();
        AFDbManager::resetDbManager();
        EXPECT_EQ(changeCounter() - before, had == 7 ? 0 : 1) << "had " << had;
        SqlDatabase raw(file().string());
        ASSERT_TRUE(raw.open());
        for (const Table& table : tables)
            EXPECT_TRUE(raw.tableExists(table.name)) << table.name << ", had " << had;
        if (had != 8) {
            auto rows = raw.executeQuery("SELECT x FROM Other");
            ASSERT_TRUE(rows && rows->next()) << "had " << had;
            EXPECT_EQ(rows->stringForColumn("x"), "kept");
        }
    }
}

TEST_F(AFDbManagerTest, WatchListKeepsDuplicatesAndDeletesEveryRowOfACode)
{
    auto db = AFDbManager::dbManager();
    EXPECT_EQ(db->selectAllData(), ns::Value::array());
    EXPECT_EQ(db->userSelfTableCount(), 0);
    EXPECT_EQ(db->selectKindKeyWithCode("A"), "");

    ns::LogCapture inserted;
    db->insertDataWithExCode("SGE", "A");
    EXPECT_TRUE(inserted.contains(" --- insertData success ---"));
    db->insertDataWithExCode("SGE", "A");
    db->insertDataWithExCode("WH", "B");
    EXPECT_EQ(db->userSelfTableCount(), 3);
    EXPECT_EQ(db->selectKindKeyWithCode("A"), std::nullopt);  // a match, but no such column

    ns::LogCapture captured;
    db->deleteDataWithCode("A");
    EXPECT_TRUE(captured.contains(" --- deleteData success ---"));
    EXPECT_FALSE(db->isExistCode("A"));
    EXPECT_EQ(db->selectAllData(), (ns::Value { { { "excode", "WH" }, { "code", "B" } } }));
    db->deleteAllData();
    EXPECT_EQ(db->userSelfTableCount(), 0);
}

TEST_F(AFDbManagerTest, CodesWithQuotesAreBoundNotSpliced)
{
    auto db = AFDbManager::dbManager();
    db->insertDataWithExCode("SGE", "x' OR '1'='1");
    db->insertDataWithExCode("SGE", "keep");
    EXPECT_FALSE(db->isExistCode("y' OR '1'='1"));
    db->deleteDataWithCode("y' OR '1'='1");
    EXPECT_EQ(db->userSelfTableCount(), 2);
    db->deleteDataWithCode("x' OR '1'='1");
    EXPECT_EQ(db->selectAllData(), (ns::Value { { { "excode", "SGE" }, { "code", "keep" } } }));
}

TEST_F(AFDbManagerTest, FavouritesAndAdverts)
{
    auto db = AFDbManager::dbManager();
    EXPECT_EQ(db->newsCollectioSelectAll(), ns::Value::array());
    db->newsCollectionInsertDataWithColumn("C", "1", "t1", "d1", "");
    db->newsCollectionInsertDataWithColumn("C", "2", "t2", "d2", "");
    db->newsCollectionDeleteDataWithId("1");
    EXPECT_FALSE(db->newsCollectionIsExistCode("1"));
    EXPECT_TRUE(db->newsCollectionIsExistCode("2"));
    EXPECT_EQ(db->newsCollectioContentWithId("2"), "");
    db->newsCollectionDeleteAllData();
    EXPECT_EQ(db->newsCollectioSelectAll(), ns::Value::array());

    EXPECT_TRUE(db->appAdvertIsExistWithKey("k").is_null());
    db->appAdvertInsertDataWithKindKind("a", "k", "old", "u1", "1", "i1");
    db->appAdvertInsertDataWithKindKind("a", "k", "new", "u2", nullptr, nullptr);
    EXPECT_EQ(db->appAdvertIsExistWithKey("k"),
              (ns::Value { { "key", "k" }, { "title", "new" }, { "url", "u2" }, { "type", "" }, { "imageurl", "" } }));
    db->appAdvertDeleteAllData();
    EXPECT_TRUE(db->appAdvertIsExistWithKey("k").is_null());
}

TEST_F(AFDbManagerTest, AdvertsAreReplacedWholeOrNotAtAll)
{
    auto db = AFDbManager::dbManager();
    db->appAdvertInsertDataWithKindKind("a", "old", "t0", "u0", "1", "i0");
    auto advert = [](const char* key) {
        return ns::Value { { "key", key }, { "title", "t" }, { "url", "u" }, { "imageurl", "i" } };
    };
    EXPECT_TRUE(db->appAdvertReplaceAllData("app_finance", { advert("k1"), advert("k2") }));
    EXPECT_TRUE(db->appAdvertIsExistWithKey("old").is_null());
    for (const char* key : { "k1", "k2" })
        EXPECT_EQ(db->appAdvertIsExistWithKey(key),
            (ns::Value { { "key", key }, { "title", "t" }, { "url", "u" }, { "type", "" }, { "imageurl", "i" } }));

    // A row the file refuses half-way leaves the adverts as they were.
    {
        SqlDatabase raw(file().string());
        ASSERT_TRUE(raw.open());
        ASSERT_TRUE(raw.executeUpdate("CREATE TRIGGER refuse BEFORE INSERT ON QVAdvert WHEN NEW.key = 'bad' "
                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    EXPECT_FALSE(db->appAdvertReplaceAllData("app_finance", { advert("k3"), advert("bad") }));
    EXPECT_FALSE(db->appAdvertIsExistWithKey("k1").is_null());
    EXPECT_FALSE(db->appAdvertIsExistWithKey("k2").is_null());
    EXPECT_TRUE(db->appAdvertIsExistWithKey("k3").is_null());
}

TEST_F(AFDbManagerTest, UnopenableFileMakesUpdatesFailInsteadOfSeemingDone)
{
    std::filesystem::create_directory(file());  // nothing can open a folder as a database
    ns::LogCapture log;
    auto db = AFDbManager::dbManager();
    EXPECT_TRUE(log.contains("Could not open db."));
    EXPECT_FALSE(db->insertDataWithExCode("SGE", "A"));
    EXPECT_FALSE(db->deleteDataWithCode("A"));
    EXPECT_FALSE(log.contains("success"));  // a failed update is not logged as done
    EXPECT_FALSE(db->isExistCode("A"));
    EXPECT_EQ(db->selectAllData(), ns::Value::array());
    EXPECT_EQ(db->userSelfTableCount(), 0);
    EXPECT_TRUE(db->appAdvertIsExistWithKey("k").is_null());
    AFDbManager::resetDbManager();
    std::filesystem::remove(file());
}

// A file SQLite cannot use is set aside for a look, a new one is made and
// used, and the log says so: nothing added afterwards is lost in silence.
TEST_F(AFDbManagerTest, ADamagedFileIsMovedAsideAndANewOneMade)
{
    const std::filesystem::path aside = std::filesystem::path(file()).concat(".corrupt");
    const auto damagePages = [] {
        auto db = AFDbManager::dbManager();
        for (int i = 0; i < 400; ++i)
            db->insertDataWithExCode("SGE", "code-" + std::to_string(i));
        AFDbManager::resetDbManager();
        // The second page onwards: the tables' own pages.
        std::string bytes = ns::Files::read(file()).value_or("");
        ASSERT_GT(bytes.size(), 3u * 4096);
        std::fill(bytes.begin() + 4096, bytes.begin() + 3 * 4096, '\xa5');
        ASSERT_TRUE(ns::Files::writeAtomically(file(), bytes));
    };
    struct Case {
        const char* name;
        std::function<void()> damage;
        const char* says;
    } cases[] = {
        { "not a database", [] { ASSERT_TRUE(ns::Files::writeAtomically(file(), std::string(8192, 'x'))); },
            "file is not a database" },
        { "damaged pages", damagePages, "is damaged" },
        { "a FIFO in its place", [] { ASSERT_EQ(mkfifo(file().c_str(), 0600), 0); }, "not a plain file" },
        { "a link to nowhere in its place",
            [] { std::filesystem::create_symlink("/nonexistent/dir/db", file()); }, "a link that leads nowhere" },
        { "a link to itself in its place", [] { std::filesystem::create_symlink(file().filename(), file()); },
            "a link that leads nowhere" },
    };
    // A journal beside the damaged file is its own and goes with it (an
    // empty one, which SQLite leaves alone, so that it is still there).
    const std::filesystem::path journal = std::filesystem::path(file()).concat("-journal");
    const std::filesystem::path journalAside = std::filesystem::path(journal).concat(".corrupt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        ASSERT_TRUE(ns::Files::writeAtomically(journal, ""));
        ns::LogCapture log;
        auto db = reopen();
        EXPECT_TRUE(log.contains(c.says));
        EXPECT_TRUE(log.contains("moved aside to " + aside.string() + ", and a new database is made"));
        EXPECT_TRUE(db->insertDataWithExCode("TJPME", "A"));
        EXPECT_EQ(reopen()->selectAllData(), (ns::Value { { { "excode", "TJPME" }, { "code", "A" } } }));
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(aside)));
        EXPECT_TRUE(std::filesystem::exists(journalAside));
        EXPECT_FALSE(std::filesystem::exists(journal));
        std::filesystem::remove(aside);
        std::filesystem::remove(journalAside);
        AFDbManager::resetDbManager();
        std::filesystem::remove(file());
    }
}

// Only a link that leads nowhere is odd: one to a database is used as it is.
TEST_F(AFDbManagerTest, ALinkToADatabaseIsUsedAsItIs)
{
    ASSERT_TRUE(AFDbManager::dbManager()->insertDataWithExCode("SGE", "kept"));
    AFDbManager::resetDbManager();
    const std::filesystem::path real = file().parent_path() / "real.db";
    std::filesystem::rename(file(), real);
    std::filesystem::create_symlink(real.filename(), file());
    EXPECT_EQ(reopen()->selectAllData(), (ns::Value { { { "excode", "SGE" }, { "code", "kept" } } }));
    EXPECT_TRUE(std::filesystem::is_symlink(file()));
    AFDbManager::resetDbManager();
    std::filesystem::remove(file());
    std::filesystem::remove(real);
}

// A damaged database in WAL mode, its last rows still in its WAL as a crash
// leaves them: the WAL and the shared memory go aside with it as they were,
// neither played into it nor removed.
TEST_F(AFDbManagerTest, ADamagedDatabasesWalAndSharedMemoryGoAsideWithIt)
{
    using Path = std::filesystem::path;
    {
        auto db = SqlDatabase::databaseWithPath(file().string());
        ASSERT_TRUE(db->open());
        auto mode = db->executeQuery("PRAGMA journal_mode=WAL");
        ASSERT_TRUE(mode && mode->next() && mode->stringForColumnIndex(0) == "wal");
        mode.reset();
        ASSERT_TRUE(db->executeUpdate("CREATE TABLE UserCustom (excode text, code text)"));
        for (int i = 0; i < 400; ++i)
            ASSERT_TRUE(db->executeUpdate("INSERT INTO UserCustom VALUES (?,?)", "SGE", "code-" + std::to_string(i)));
        ASSERT_TRUE(db->executeQuery("PRAGMA wal_checkpoint(TRUNCATE)")->next());
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(db->executeUpdate("INSERT INTO UserCustom VALUES (?,?)", "WH", "late-" + std::to_string(i)));
        ASSERT_TRUE(db->closeWithoutCheckpoint());
    }
    const Path wal = Path(file()).concat("-wal"), shm = Path(file()).concat("-shm");
    const std::string walBytes = ns::Files::read(wal).value_or("");
    ASSERT_FALSE(walBytes.empty());
    ASSERT_TRUE(std::filesystem::exists(shm));
    // The tables' first pages, which the WAL does not hold.
    std::string bytes = ns::Files::read(file()).value_or("");
    ASSERT_GT(bytes.size(), 3u * 4096);
    std::fill(bytes.begin() + 2 * 4096, bytes.begin() + 3 * 4096, '\xa5');
    ASSERT_TRUE(ns::Files::writeAtomically(file(), bytes));

    ns::LogCapture log;
    auto db = reopen();
    EXPECT_TRUE(log.contains("is damaged"));
    const Path aside = Path(file()).concat(".corrupt");
    // (Compared whole: a difference would print pages of bytes.)
    EXPECT_TRUE(ns::Files::read(aside) == bytes) << "the file is not aside as it was";
    EXPECT_TRUE(ns::Files::read(Path(wal).concat(".corrupt")) == walBytes) << "the WAL is not aside as it was";
    EXPECT_TRUE(std::filesystem::exists(Path(shm).concat(".corrupt")));
    // The WAL and the shared memory go first: cut off between the moves, the
    // damaged file is found again at the next start, where a new database
    // beside the old WAL would have it played into it.
    const auto lines = log.lines();
    const auto lineOf = [&](const std::string& fragment) {
        return std::ranges::find_if(lines, [&](const std::string& line) {
            return line.find(fragment) != std::string::npos;
        }) - lines.begin();
    };
    const auto databaseLine = lineOf(file().string() + " is damaged");
    ASSERT_LT(databaseLine, std::ssize(lines));
    EXPECT_LT(lineOf(wal.string() + " moved aside"), databaseLine);
    EXPECT_LT(lineOf(shm.string() + " moved aside"), databaseLine);
    EXPECT_TRUE(db->insertDataWithExCode("TJPME", "A"));
    EXPECT_EQ(reopen()->selectAllData(), (ns::Value { { { "excode", "TJPME" }, { "code", "A" } } }));
    AFDbManager::resetDbManager();
    for (const Path& path : { aside, Path(wal).concat(".corrupt"), Path(shm).concat(".corrupt"), wal, shm, file() })
        std::filesystem::remove(path);
}

// SQLite opens the journal, WAL and shared memory beside the database when
// they are there, following a link (a FIFO it would wait on for good, with
// the main thread; beside a link that leads nowhere it refuses every write).
// One that is not a plain file holds nothing SQLite could play back: it
// alone is moved aside, and the database keeps its rows and takes writes.
TEST_F(AFDbManagerTest, AFileBesideTheDatabaseThatIsNotPlainIsMovedAsideAlone)
{
    using Path = std::filesystem::path;
    struct Oddity {
        const char* name;
        std::function<void(const Path&)> make;
    } oddities[] = {
        { "a FIFO", [](const Path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); } },
        { "a folder", [](const Path& path) { ASSERT_TRUE(std::filesystem::create_directory(path)); } },
        { "a link to a device", [](const Path& path) { std::filesystem::create_symlink("/dev/null", path); } },
        { "a link to nothing", [](const Path& path) { std::filesystem::create_symlink("nowhere", path); } },
        { "a link to itself", [](const Path& path) { std::filesystem::create_symlink(path.filename(), path); } },
    };
    const Path aside = Path(file()).concat(".corrupt");
    const ns::Value kept { { "excode", "SGE" }, { "code", "kept" } }, added { { "excode", "TJPME" }, { "code", "A" } };
    for (const Oddity& oddity : oddities) {
        for (const char* beside : { "-journal", "-wal", "-shm" }) {
            // A FIFO journal beside no database at all goes aside the same.
            for (bool database : { true, false }) {
                if (!database && std::string_view(beside) != "-journal")
                    continue;
                SCOPED_TRACE(std::string(oddity.name) + " as " + beside + (database ? "" : ", no database"));
                if (database) {
                    ASSERT_TRUE(AFDbManager::dbManager()->insertDataWithExCode("SGE", "kept"));
                }
                AFDbManager::resetDbManager();
                const Path odd = Path(file()).concat(beside);
                const Path oddAside = Path(odd).concat(".corrupt");
                oddity.make(odd);
                ns::LogCapture log;
                std::shared_ptr<AFDbManager> db;
                {
                    BlockWatch watch("opening the database beside an odd file");
                    db = reopen();
                }
                EXPECT_TRUE(log.contains(odd.string() + " is not a plain file; moved aside to " + oddAside.string()
                    + ", and the database is kept"));
                EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(odd)));
                EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(oddAside)));
                EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(aside)));
                EXPECT_EQ(db->selectAllData(), database ? ns::Value::array({ kept }) : ns::Value::array());
                EXPECT_TRUE(db->insertDataWithExCode("TJPME", "A"));
                EXPECT_EQ(reopen()->selectAllData(),
                    database ? ns::Value::array({ kept, added }) : ns::Value::array({ added }));
                AFDbManager::resetDbManager();
                for (const auto& path : { aside, odd, oddAside, file() })
                    std::filesystem::remove_all(path);
            }
        }
    }
}

// A database that cannot be written, or read (a read-only file, WAL, shared
// memory, folder or hot journal), is named once in the log with the file
// and what fails; the app runs on with what it can read, and nothing is
// moved aside or lost: with the mode given back, every row is there.
TEST_F(AFDbManagerTest, AFileThatCannotBeWrittenIsNamedOnceAndNothingIsLost)
{
    using Path = std::filesystem::path;
    const Path folder = file().parent_path();
    const Path wal = Path(file()).concat("-wal"), shm = Path(file()).concat("-shm"),
               journal = Path(file()).concat("-journal");
    const ns::Value kept { { "excode", "SGE" }, { "code", "kept" } }, late { { "excode", "WH" }, { "code", "late" } };
    // The rows: "kept" in the file, "late" in a WAL that closing left.
    const auto walDatabase = [&] {
        auto db = SqlDatabase::databaseWithPath(file().string());
        ASSERT_TRUE(db->open());
        ASSERT_EQ(db->stringForQuery("PRAGMA journal_mode=WAL"), "wal");
        ASSERT_TRUE(db->executeUpdate("INSERT INTO UserCustom VALUES (?,?)", "WH", "late"));
        ASSERT_TRUE(db->closeWithoutCheckpoint());
        ASSERT_TRUE(std::filesystem::exists(wal) && std::filesystem::exists(shm));
    };
    // A process that ends in the middle of a transaction leaves its journal
    // hot: the next reader must play it back into the file first.
    const auto hotJournal = [&] {
        const pid_t child = ::fork();
        if (child == 0) {
            auto db = SqlDatabase::databaseWithPath(file().string());
            if (!db->open() || !db->executeUpdate("PRAGMA cache_size=1") || !db->beginTransaction())
                ::_exit(1);
            for (int i = 0; i < 500; ++i)
                db->executeUpdate("INSERT INTO UserCustom VALUES (?,?)", "GONE", std::string(200, 'x'));
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_EQ(status, 0);
        ASSERT_GT(std::filesystem::file_size(journal), 0u);
    };
    struct Case {
        const char* name;
        std::function<void()> prepare;
        Path readOnly;
        ns::Value readable;  // what the app still reads
        const char* says;
    } cases[] = {
        { "a read-only database", [] {}, file(), ns::Value::array({ kept }), "cannot be written" },
        { "a read-only folder", [] {}, folder, ns::Value::array({ kept }), "cannot be written" },
        { "a read-only WAL", walDatabase, wal, ns::Value::array({ kept, late }), "cannot be written" },
        { "a read-only shared memory", walDatabase, shm, ns::Value::array({ kept, late }), "cannot be" },
        { "a read-only hot journal", hotJournal, journal, ns::Value::array(), "cannot be read" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(AFDbManager::dbManager()->insertDataWithExCode("SGE", "kept"));
        AFDbManager::resetDbManager();
        c.prepare();
        const auto mode = std::filesystem::status(c.readOnly).permissions();
        std::filesystem::permissions(c.readOnly,
            std::filesystem::perms::owner_write | std::filesystem::perms::group_write
                | std::filesystem::perms::others_write,
            std::filesystem::perm_options::remove);
        {
            FileModesHold modes;
            ns::LogCapture log;
            auto db = reopen();
            EXPECT_EQ(db->selectAllData(), c.readable);
            EXPECT_FALSE(db->insertDataWithExCode("TJPME", "A"));
            EXPECT_FALSE(db->deleteAllData());
            EXPECT_EQ(db->selectAllData(), c.readable);
            const auto lines = log.lines();
            const auto named = std::ranges::count_if(lines, [&](const std::string& line) {
                return line.find(file().string()) != std::string::npos && line.find(c.says) != std::string::npos;
            });
            EXPECT_EQ(named, 1) << "the file and what fails, once";
            AFDbManager::resetDbManager();
        }
        std::filesystem::permissions(c.readOnly, mode);
        EXPECT_FALSE(std::filesystem::exists(Path(file()).concat(".corrupt"))) << "nothing moved aside";
        const ns::Value all = c.readable.empty() ? ns::Value::array({ kept }) : c.readable;
        EXPECT_EQ(reopen()->selectAllData(), all) << "every row is there";
        AFDbManager::resetDbManager();
        for (const Path& path : { file(), wal, shm, journal })
            std::filesystem::remove(path);
    }
}
