/*
 * Exercises the SQLite wrapper against real databases: opening and closing, damage checks,
 * binding, transactions and savepoints, error reports, the statement cache and lock contention.
 * Tests that need only a table share a fixture with an in-memory database, while those that close
 * and reopen, inspect bytes or involve another process use a fresh file. Queries run lazily:
 * executeQuery prepares and binds, and the statement first steps in next(), so several tests
 * change something between the two calls. Updates step before they return. Expected log lines are
 * read from a capture that must be created before the call that logs them.
 */
#include "AFLib/libs/sqldb/SqlDatabase.h"

#include "AFLib/libs/sqldb/SqlTransaction.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "tests/AFLib/libs/sqldb/FreshDatabasePath.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace {

// Gives each test its own open in-memory database holding an empty table t with one untyped
// column, so values keep the storage class they were bound with. An ASSERT failing in SetUp stops
// the test body from running.
class SqlDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.executeUpdate("CREATE TABLE t (v)"));
    }
    int rowCount() { return db.intForQuery("SELECT count(*) FROM t"); }

    SqlDatabase db { std::nullopt };
};

TEST(SqlDatabaseOpen, PathsNameMemoryTemporaryAndFileDatabases)
{
    EXPECT_EQ(SqlDatabase(std::nullopt).sqlitePath(), ":memory:");
    SqlDatabase temporary("");
    EXPECT_EQ(temporary.sqlitePath(), "");
    EXPECT_TRUE(temporary.open());

    std::string path = freshPath("open.db");
    auto file = SqlDatabase::databaseWithPath(path);
    EXPECT_FALSE(file->goodConnection());
    ASSERT_TRUE(file->open());
    EXPECT_TRUE(file->open()) << "opening an open database answers true";
    EXPECT_TRUE(file->goodConnection());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(file->setKey("secret"));
    EXPECT_TRUE(file->close());
    EXPECT_FALSE(file->goodConnection());
}

TEST(SqlDatabaseOpen, FailureLeavesTheDatabaseClosed)
{
    ns::LogCapture log;
    SqlDatabase db(freshPath("no/such/folder/x.db"));
    EXPECT_FALSE(db.open());
    // 14 is SQLITE_CANTOPEN: SQLite creates a missing file but not the missing folders above it.
    EXPECT_TRUE(log.contains("error opening!: 14"));
    EXPECT_EQ(db.sqliteHandle(), nullptr);
    EXPECT_FALSE(db.open()) << "a failed open must not look open afterwards";
    EXPECT_EQ(db.executeQuery("SELECT 1"), nullptr);
    EXPECT_TRUE(log.contains("is not open."));
}

// Damage is what SQLite says it cannot use, whichever way it says so: rows
// of the quick check other than "ok", or a check that cannot run as the file
// is no database (SQLITE_NOTADB) or its schema's page is malformed
// (SQLITE_CORRUPT).
TEST(SqlDatabaseDamage, EveryAnswerOfDamageIsTaken)
{
    // spoil edits the bytes of the closed file in place, and damaged tells whether damage() must
    // then report something.
    struct Case {
        const char* name;
        std::function<void(std::string&)> spoil;
        bool damaged;
    } cases[] = {
        { "whole", [](std::string&) {}, false },
        { "not a database", [](std::string& bytes) { bytes.assign(8192, 'x'); }, true },
        // The first page's b-tree header: its page type byte.
        { "a malformed schema page", [](std::string& bytes) { bytes[100] = 0; }, true },
        { "damaged table pages",
            [](std::string& bytes) { std::fill(bytes.begin() + 4096, bytes.begin() + 3 * 4096, '\xa5'); }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = freshPath("damage.db");
        {
            // This scope closes the connection before the file is read as bytes, so the copy is
            // complete.
            SqlDatabase made(path);
            ASSERT_TRUE(made.open());
            ASSERT_TRUE(made.executeUpdate("CREATE TABLE t (v)"));
            // 400 blobs of 100 bytes take some 40,000 bytes, so the table spreads over many pages
            // beyond the first.
            ASSERT_TRUE(made.executeUpdate("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                                           "INSERT INTO t SELECT randomblob(100) FROM n"));
        }
        std::string bytes = ns::Files::read(path).value_or("");
        // The page case overwrites offsets 4096 to 12287, so the file must be longer than 12288
        // bytes for the fill to stay in bounds. With 4096-byte pages these are pages 2 and 3,
        // which leaves the schema on page 1 readable.
        ASSERT_GT(bytes.size(), 3u * 4096);
        c.spoil(bytes);
        ASSERT_TRUE(ns::Files::writeAtomically(path, bytes));
        SqlDatabase db(path);
        // Opening succeeds even for the spoiled files because SQLite reads the content only when a
        // statement needs it; the damage shows in the check.
        ASSERT_TRUE(db.open());
        // An empty answer means no damage; otherwise the text describes it and is printed if the
        // expectation fails.
        EXPECT_EQ(db.damage().empty(), !c.damaged) << db.damage();
    }
}

TEST_F(SqlDatabaseTest, BindsEveryKindOfValue)
{
    // The value to bind, the storage class SQLite should report for it, and the value that should
    // be read back, which may differ from the one bound.
    struct Case {
        ns::Value value;
        const char* type;
        ns::Value stored;
    };
    const ns::Value dict = { { "k", 1 } };
    // SQLite integers are signed 64-bit, so ULLONG_MAX keeps its bits and comes back as -1, and
    // booleans come back as 1 and 0. Text is bound with its length, so "a\0b" keeps all three
    // bytes. Empty data stays a blob and does not become null. A dictionary has no storage class
    // of its own and is stored as its description.
    const Case cases[] = {
        { nullptr, "null", nullptr },
        { true, "integer", 1 },
        { false, "integer", 0 },
        { LLONG_MIN, "integer", LLONG_MIN },
        { ULLONG_MAX, "integer", -1 },
        { 2.5, "real", 2.5 },
        { "中文 text", "text", "中文 text" },
        { std::string("a\0b", 3), "text", std::string("a\0b", 3) },
        { ns::makeData({ 0, 1, 255 }), "blob", ns::makeData({ 0, 1, 255 }) },
        { ns::makeData({}), "blob", ns::makeData({}) },
        { dict, "text", ns::description(dict) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        ASSERT_TRUE(db.executeUpdate("INSERT INTO t (v) VALUES (?)", c.value));
        // Rows pile up over the loop, so the row just inserted is picked by its rowid.
        auto rs = db.executeQuery("SELECT typeof(v), v FROM t WHERE rowid = ?", db.lastInsertRowId());
        ASSERT_TRUE(rs && rs->next());
        EXPECT_EQ(rs->stringForColumnIndex(0), c.type);
        EXPECT_EQ(rs->objectForColumnIndex(1), c.stored);
    }
}

TEST_F(SqlDatabaseTest, BoundTextAndDataAreCopiedWhenBound)
{
    // The statement steps after the call that bound the arguments returned.
    SqlDatabase::Arguments args { std::string(40, 'a'), ns::makeData({ 1, 2, 3 }) };
    // Running an INSERT as a query leaves it bound but not yet stepped, which opens a gap in which
    // the arguments can be changed.
    auto rs = db.executeQueryWithArgumentsInArray("INSERT INTO t (v) VALUES (?), (?)", args);
    ASSERT_NE(rs, nullptr);
    // The reference reaches the string inside the argument, so the fill overwrites the very buffer
    // that was bound. Had SQLite kept only a pointer to it, the row would hold 'b's.
    auto& text = args[0].get_ref<std::string&>();
    std::fill(text.begin(), text.end(), 'b');
    args[1].get_binary()[0] = 9;
    // This step performs the insert; next() answers false because an INSERT yields no rows.
    EXPECT_FALSE(rs->next());

    EXPECT_EQ(db.stringForQuery("SELECT v FROM t WHERE rowid = 1"), std::string(40, 'a'));
    EXPECT_EQ(db.dataForQuery("SELECT v FROM t WHERE rowid = 2"), (ns::Data { 1, 2, 3 }));
}

TEST_F(SqlDatabaseTest, ArgumentListsDictionariesAndTheirCountChecks)
{
    ns::LogCapture log;
    // Surplus positional arguments are tolerated, but too few make the query fail, as the next
    // call shows.
    auto rs = db.executeQueryWithArgumentsInArray("SELECT ?, ?", { 1, 2, 3 });
    ASSERT_TRUE(rs && rs->next()) << "extra arguments are left unbound";
    EXPECT_EQ(rs->intForColumnIndex(1), 2);

    EXPECT_EQ(db.executeQueryWithArgumentsInArray("SELECT ?, ?", { 1 }), nullptr);
    EXPECT_TRUE(log.contains("Error: the bind count is not correct for the # of variables (executeQuery)"));

    // Only names found in the statement count: a and b fill both variables, while zzz is logged
    // and skipped.
    rs = db.executeQueryWithParameterDictionary("SELECT :a, :b", { { "a", 1 }, { "b", "x" }, { "zzz", 3 } });
    ASSERT_TRUE(rs && rs->next());
    EXPECT_EQ(rs->stringForColumnIndex(1), "x");
    EXPECT_TRUE(log.contains("Could not find index for zzz"));
    // The dictionary has two entries, yet only a matches, so one of the two variables would stay
    // unbound and the query is refused.
    EXPECT_EQ(db.executeQueryWithParameterDictionary("SELECT :a, :b", { { "a", 1 }, { "c", 2 } }), nullptr);

    // Updates check the count as well, and refuse before anything runs: the row count at the end
    // includes only the insert that follows.
    EXPECT_FALSE(db.executeUpdate("INSERT INTO t (v) VALUES (?), (?)", 1));
    EXPECT_TRUE(log.contains(
        "Error: the bind count (1) is not correct for the # of variables in the query (2) "
        "(INSERT INTO t (v) VALUES (?), (?)) (executeUpdate)"));
    EXPECT_TRUE(db.executeUpdateWithParameterDictionary("INSERT INTO t (v) VALUES (:v)", { { "v", 7 } }));
    EXPECT_EQ(rowCount(), 1);
}

TEST(SqlDatabaseFormat, ConversionsBecomeBoundArguments)
{
    // A format with its arguments, and the SQL text and bound arguments it should be turned into.
    struct Case {
        const char* format;
        std::vector<ns::FormatArg> args;
        const char* sql;
        SqlDatabase::Arguments arguments;
    };
    // Format arguments refer to values, so the values outlive the table.
    const ns::Value null;
    const ns::Value real = 1.5;
    // Each conversion becomes a ? and its argument is narrowed to the type the conversion names.
    // For %hi, 70000 becomes 70000 - 65536 = 4464; for %u, -1 becomes 4294967295; %g passes
    // through float, so 0.1 loses precision while %f keeps it. A null for %@ is written as NULL
    // and adds no argument. %% gives one percent sign, an unsupported conversion such as %hx loses
    // only its percent sign, and a percent sign at the very end is dropped.
    const Case cases[] = {
        { "%d %% x", { 5 }, "? % x", { 5 } },
        { "v = %@", { null }, "v = NULL", {} },
        { "%s,%c,%@", { "it's", 'z', real }, "?,?,?", { "it's", "z", 1.5 } },
        { "%lld %llu %ld %qi %hi %u", { LLONG_MIN, ULLONG_MAX, 7L, 8LL, 70000, -1 }, "? ? ? ? ? ?",
          { LLONG_MIN, ULLONG_MAX, 7, 8, static_cast<short>(70000), 4294967295u } },
        { "%f %g", { 0.1, 0.1 }, "? ?", { 0.1, static_cast<double>(0.1f) } },
        { "%hx 100%", {}, "hx 100", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        auto extracted = SqlDatabase::extractSQL(c.format, c.args);
        EXPECT_EQ(extracted.sql, c.sql);
        EXPECT_EQ(extracted.arguments, c.arguments);
    }
}

TEST_F(SqlDatabaseTest, FormattedStatementsBindTheirValues)
{
    const char* hostile = "x'); DROP TABLE t; --";
    // If the text were pasted into the statement, its quote would end the literal early; as a
    // bound value it is stored whole, and the query below finds it by equality.
    ASSERT_TRUE(db.executeUpdateWithFormat("INSERT INTO t (v) VALUES (%s)", hostile));
    auto rs = db.executeQueryWithFormat("SELECT v FROM t WHERE v = %@ AND %d = 5", ns::Value(hostile), 5);
    ASSERT_TRUE(rs && rs->next());
    EXPECT_EQ(rs->stringForColumnIndex(0), hostile);
}

TEST_F(SqlDatabaseTest, TransactionsCommitAndRollBack)
{
    ASSERT_TRUE(db.beginTransaction());
    EXPECT_TRUE(db.inTransaction());
    db.executeUpdate("INSERT INTO t (v) VALUES (1)");
    ASSERT_TRUE(db.rollback());
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(rowCount(), 0);

    ASSERT_TRUE(db.beginDeferredTransaction());
    db.executeUpdate("INSERT INTO t (v) VALUES (1)");
    ASSERT_TRUE(db.commit());
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(SqlDatabaseTest, AScopedTransactionRollsBackUnlessCommitted)
{
    {
        // The three scopes end in turn by commit, by plain exit and by exception; only the first
        // may leave its row behind.
        SqlTransaction kept(db);
        ASSERT_TRUE(kept.isActive());
        db.executeUpdate("INSERT INTO t (v) VALUES (1)");
        EXPECT_TRUE(kept.commit());
        EXPECT_FALSE(kept.commit());  // once only
    }
    {
        // Leaving the scope without a commit makes the destructor roll back, so row 2 disappears.
        SqlTransaction dropped(db, SqlTransaction::Kind::Deferred);
        db.executeUpdate("INSERT INTO t (v) VALUES (2)");
    }
    try {
        // Stack unwinding destroys the object before the handler runs, so row 3 is gone by then
        // too.
        SqlTransaction thrown(db);
        db.executeUpdate("INSERT INTO t (v) VALUES (3)");
        throw std::runtime_error("out of the scope");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(rowCount(), 1);

    // One that could not begin leaves the transaction already open alone.
    ASSERT_TRUE(db.beginTransaction());
    db.executeUpdate("INSERT INTO t (v) VALUES (4)");
    {
        // SQLite refuses a BEGIN inside a transaction, so this object never becomes active. Its
        // destructor must then do nothing, or it would undo row 4, which belongs to the outer
        // transaction.
        SqlTransaction nested(db);
        EXPECT_FALSE(nested.isActive());
        EXPECT_FALSE(nested.commit());
    }
    EXPECT_TRUE(db.inTransaction());
    ASSERT_TRUE(db.commit());
    // Row 1 from the first scope and row 4 from the outer transaction.
    EXPECT_EQ(rowCount(), 2);
}

TEST_F(SqlDatabaseTest, AScopedTransactionWhoseCommitFailsIsRolledBack)
{
    // A deferred foreign key is checked at commit, which then fails and
    // would leave the connection inside the transaction.
    ASSERT_TRUE(db.executeUpdate("PRAGMA foreign_keys = ON"));
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE parent (id INTEGER PRIMARY KEY)"));
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE child (p REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)"));
    {
        SqlTransaction transaction(db);
        // No parent 42 exists, yet the insert passes because the constraint waits for the commit.
        ASSERT_TRUE(db.executeUpdate("INSERT INTO child (p) VALUES (42)"));
        EXPECT_FALSE(transaction.commit());
        // The failed commit has already rolled back, so the object is inactive before its scope
        // ends.
        EXPECT_FALSE(transaction.isActive());
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(db.intForQuery("SELECT count(*) FROM child"), 0);
    // Beginning again would fail if the connection were still inside the earlier transaction.
    SqlTransaction next(db);
    EXPECT_TRUE(next.isActive());
}

TEST_F(SqlDatabaseTest, SavepointNamesAreQuoted)
{
    // The names hold single and double quotes and whole statements, so an unescaped name would
    // either break the SQL or run the DROP.
    for (const char* name : { "plain", "it's", "x\"; DROP TABLE t; --", "\"", "'; DROP TABLE t; --" }) {
        SCOPED_TRACE(name);
        ns::Error error;
        ASSERT_TRUE(db.startSavePointWithName(name, &error)) << error.localizedDescription();
        db.executeUpdate("INSERT INTO t (v) VALUES (1)");
        // Rolling back to a savepoint undoes the work but leaves the savepoint open, so it must
        // still be released; otherwise the next pass would nest inside it.
        ASSERT_TRUE(db.rollbackToSavePointWithName(name, &error)) << error.localizedDescription();
        ASSERT_TRUE(db.releaseSavePointWithName(name, &error)) << error.localizedDescription();
        EXPECT_TRUE(db.tableExists("t"));
        EXPECT_EQ(rowCount(), 0);
    }

    ns::Error error;
    // Nothing is open under this name, so SQLite's own code and message must reach the caller
    // through the error.
    EXPECT_FALSE(db.rollbackToSavePointWithName("never started", &error));
    EXPECT_EQ(error.domain(), "SqlDatabase");
    EXPECT_EQ(error.code(), SQLITE_ERROR);
    EXPECT_NE(error.localizedDescription().find("no such savepoint"), std::string::npos);
}

TEST_F(SqlDatabaseTest, InSavePointKeepsOrUndoesTheWork)
{
    // The first pass undoes its insert and the second keeps it, which leaves one row in total.
    for (bool undo : { true, false }) {
        auto error = db.inSavePoint([&](bool& rollback) {
            db.executeUpdate("INSERT INTO t (v) VALUES (1)");
            rollback = undo;
        });
        // A rollback that the block asked for is not an error, so both passes answer nullopt.
        EXPECT_FALSE(error.has_value());
    }
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(SqlDatabaseTest, FailuresAreAnsweredWithErrors)
{
    ns::LogCapture log;
    db.setLogsErrors(true);
    ns::Error error;
    // The table does not exist, so this fails while preparing, before any value is bound.
    EXPECT_FALSE(db.update("INSERT INTO nowhere VALUES (?)", &error, 1));
    EXPECT_EQ(error.domain(), "SqlDatabase");
    EXPECT_EQ(error.code(), SQLITE_ERROR);
    EXPECT_TRUE(log.contains("DB Error: 1 \"no such table: nowhere\""));
    EXPECT_TRUE(log.contains("DB Query: INSERT INTO nowhere VALUES (?)"));

    ASSERT_TRUE(db.executeUpdate("CREATE TABLE u (x UNIQUE)"));
    // The first 1 is accepted; the same value again breaks UNIQUE, which shows only when the
    // statement steps.
    ASSERT_TRUE(db.update("INSERT INTO u VALUES (?)", &error, 1));
    // Emptied so that the code checked next can come only from the failing call.
    error = {};
    EXPECT_FALSE(db.update("INSERT INTO u VALUES (?)", &error, 1));
    EXPECT_EQ(error.code(), SQLITE_CONSTRAINT) << "a failed step fills the error too";
    EXPECT_TRUE(db.hadError());

    EXPECT_FALSE(db.validateSQL("SELEC 1", &error));
    // validateSQL reports in the Cocoa domain, unlike update, so callers cannot test both against
    // the same domain.
    EXPECT_EQ(error.domain(), ns::Error::kCocoaDomain);
    EXPECT_TRUE(db.validateSQL("SELECT v FROM t"));
}

TEST_F(SqlDatabaseTest, TraceLogsStatementsButNeverArgumentValues)
{
    ns::LogCapture log;
    db.setTraceExecution(true);
    // One text and one blob, since the trace describes them differently: text by its kind alone,
    // data by its size.
    ASSERT_TRUE(db.executeUpdate("INSERT INTO t (v) VALUES (?), (?)", "hunter2", ns::makeData({ 1, 2 })));
    EXPECT_TRUE(log.contains("executeUpdate: INSERT INTO t (v) VALUES (?), (?)"));
    EXPECT_TRUE(log.contains("obj: text"));
    EXPECT_TRUE(log.contains("data: 2 bytes"));
    EXPECT_FALSE(log.contains("hunter2"));
}

TEST_F(SqlDatabaseTest, ConvenienceQueriesAndSchema)
{
    ASSERT_TRUE(db.executeUpdate("INSERT INTO t (v) VALUES (?)", 12.5));
    EXPECT_EQ(db.doubleForQuery("SELECT v FROM t"), 12.5);
    // 12.5 + 1 is 13.5, and reading it as a long drops the fraction.
    EXPECT_EQ(db.longForQuery("SELECT v + ? FROM t", 1), 13);
    EXPECT_TRUE(db.boolForQuery("SELECT 1"));
    // With no matching row the string form answers nullopt, but the int form answers 0, which
    // cannot be told from a stored 0.
    EXPECT_EQ(db.stringForQuery("SELECT v FROM t WHERE v > 100"), std::nullopt);
    EXPECT_EQ(db.intForQuery("SELECT v FROM t WHERE v > 100"), 0);
    // Without a date format set, a number is read as seconds since 1970.
    EXPECT_EQ(db.dateForQuery("SELECT 86400")->timeIntervalSince1970(), 86400);

    // Table and column names match without regard to case, as they do in SQLite itself.
    EXPECT_TRUE(db.tableExists("T"));
    EXPECT_FALSE(db.tableExists("nowhere"));
    // This method takes the column first and the one below takes the table first.
    EXPECT_TRUE(db.columnExistsInTableWithName("V", "t"));
    EXPECT_TRUE(db.columnExistsColumnName("t", "v"));
    EXPECT_FALSE(db.columnExistsInTableWithName("w", "t"));

    // Inside a quoted identifier a doubled quote stands for one, so the table is named we'ird" and
    // the lookup must escape both kinds of quote.
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE \"we'ird\"\"\" (a)"));
    EXPECT_TRUE(db.columnExistsInTableWithName("a", "we'ird\""));
    // The whole string is looked up as a table name and finds nothing; t must still exist
    // afterwards.
    EXPECT_FALSE(db.columnExistsInTableWithName("a", "t'); DROP TABLE t; --"));
    EXPECT_TRUE(db.tableExists("t"));

    auto schema = db.getSchema();
    ASSERT_TRUE(schema && schema->next());
    EXPECT_EQ(schema->stringForColumn("name"), "t");

    // SQLite keeps this id as a signed 32-bit number, and this value is above 2147483647, so it is
    // negative there and must come back unsigned.
    db.setApplicationID(0xDEADBEEF);
    EXPECT_EQ(db.applicationID(), 0xDEADBEEFu);
}

TEST_F(SqlDatabaseTest, DatesThroughAFormatterAreText)
{
    // Once a format is set, dates are read from text through it, where they were seconds before.
    db.setDateFormat(SqlDatabase::storeableDateFormat("yyyy-MM-dd HH:mm:ss"));
    // One day and one hour after the epoch, which gives 1970-01-02 01:00:00 only if the formatter
    // works in UTC.
    ns::Date date(86400 + 3600);
    std::string text = db.stringFromDate(date);
    EXPECT_EQ(text, "1970-01-02 01:00:00");
    ASSERT_TRUE(db.executeUpdate("INSERT INTO t (v) VALUES (?)", text));
    EXPECT_EQ(db.dateForQuery("SELECT v FROM t"), date);
}

TEST_F(SqlDatabaseTest, CachedStatementBeingReadIsNotResetUnderItsReader)
{
    db.setShouldCacheStatements(true);
    for (int v : { 1, 2, 3 })
        db.executeUpdate("INSERT INTO t (v) VALUES (?)", v);
    const char* sql = "SELECT v FROM t ORDER BY v";

    auto first = db.executeQuery(sql);
    ASSERT_TRUE(first && first->next());
    // The same SQL while the first reader is midway: sharing its statement would reset it and send
    // the first reader back to row 1, so a separate statement is needed.
    auto second = db.executeQuery(sql);
    ASSERT_TRUE(second && second->next());
    EXPECT_NE(first->statement(), second->statement());
    EXPECT_EQ(second->intForColumnIndex(0), 1);
    ASSERT_TRUE(first->next());
    EXPECT_EQ(first->intForColumnIndex(0), 2) << "the first reader keeps its place";

    // Both readers must let go first, because a cached statement can be reused only while no
    // result set is reading it.
    first.reset();
    second.reset();
    auto third = db.executeQuery(sql);
    ASSERT_TRUE(third && third->next());
    EXPECT_EQ(third->statement(), db.cachedStatementForQuery(sql)) << "an idle cached statement is reused";
    // One use by an earlier reader and one by this one; the other reader had a statement of its
    // own.
    EXPECT_EQ(third->statement()->useCount(), 2);
    EXPECT_EQ(third->intForColumnIndex(0), 1);
}

// The statement run last is found again by its SQL text: other text in the
// same buffer must run as itself, and every change to the cache must leave
// no stale statement to be found.
TEST(SqlDatabaseCache, LastCachedStatementFollowsTheTextAndTheCache)
{
    SqlDatabase db(freshPath("last.db"));  // a file: it outlives a close
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE t (v)"));
    db.setShouldCacheStatements(true);
    // Held in a string so that the text can be changed later without moving the buffer.
    std::string sql = "INSERT INTO t (v) VALUES (1)";
    ASSERT_TRUE(db.executeUpdate(sql));
    ASSERT_TRUE(db.executeUpdate(sql));  // found in the cache: now the last statement
    // The second character from the end is the digit before the closing parenthesis. A cache that
    // compared addresses or lengths would run the old statement and insert 1 again.
    sql[sql.size() - 2] = '2';  // same address, same length, other statement
    ASSERT_TRUE(db.executeUpdate(sql));
    // 1 + 1 + 2 = 4; a stale statement would give 3.
    EXPECT_EQ(db.intForQuery("SELECT sum(v) FROM t"), 4);

    const char* insert = "INSERT INTO t (v) VALUES (?)";
    // Prepares a statement outside the database object and puts it in the cache under the same
    // SQL, so the entry changes while the text does not.
    auto replaceWithOwnStatement = [&] {
        sqlite3_stmt* handle = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db.sqliteHandle(), insert, -1, &handle, nullptr), SQLITE_OK);
        db.setCachedStatement(std::make_shared<SqlStatement>(handle, insert), insert);
    };
    // Each entry is a different way to empty or replace the cache, and after each one the
    // remembered last statement must no longer be used.
    const std::pair<const char*, std::function<void()>> changes[] = {
        { "cleared", [&] { db.clearCachedStatements(); } },
        { "turned off and on",
            [&] {
                db.setShouldCacheStatements(false);
                db.setShouldCacheStatements(true);
            } },
        { "replaced whole", [&] { db.setCachedStatements({}); } },
        { "replaced for the SQL", replaceWithOwnStatement },
        { "closed and opened",
            [&] {
                ASSERT_TRUE(db.close());
                ASSERT_TRUE(db.open());
            } },
    };
    // Three rows exist at this point, and each pass adds three more.
    int expected = db.intForQuery("SELECT count(*) FROM t");
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(db.executeUpdate(insert, 10));
        ASSERT_TRUE(db.executeUpdate(insert, 10));  // now the last statement
        change();
        // Looked up after the change: null where the cache was emptied, or the replacement where
        // one was put in.
        auto cachedBefore = db.cachedStatementForQuery(insert);
        long usesBefore = cachedBefore ? cachedBefore->useCount() : 0;
        ASSERT_TRUE(db.executeUpdate(insert, 20));
        // Two inserts of 10 before the change and one of 20 after it.
        expected += 3;
        EXPECT_EQ(db.intForQuery("SELECT count(*) FROM t"), expected);
        auto used = db.cachedStatementForQuery(insert);
        ASSERT_NE(used, nullptr);
        if (cachedBefore) {
            EXPECT_EQ(used, cachedBefore) << "the statement the cache holds is the one run";
        }
        // Exactly one new use on the entry now cached. Had the old statement been run instead,
        // this count would not have moved.
        EXPECT_EQ(used->useCount(), usesBefore + 1);
    }
}

// Updates bind text in place and queries have SQLite copy it: a cached
// statement must store each call's own values, and a query's result set,
// stepped after its temporary arguments are gone, must still match them.
TEST_F(SqlDatabaseTest, BoundTextAndDataBelongToTheirOwnCall)
{
    db.setShouldCacheStatements(true);
    const std::string padding(64, 'x');  // past the small-string buffer: heap text
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(db.executeUpdate("INSERT INTO t (v) VALUES (?)", ns::Value(ns::format("row %d ", i) + padding)));
        // The same SQL as the text insert above, so one cached statement takes text and a blob in
        // turn. Each blob is 70 bytes, all equal to i.
        ASSERT_TRUE(db.executeUpdateWithArgumentsInArray("INSERT INTO t (v) VALUES (?)",
                                                         { ns::makeData(ns::Data(70, std::uint8_t(i))) }));
    }
    auto rows = db.executeQuery("SELECT v FROM t WHERE typeof(v) = 'text' ORDER BY v");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(rows && rows->next());
        EXPECT_EQ(rows->stringForColumnIndex(0), ns::format("row %d ", i) + padding);
    }
    // If a binding from an earlier call survived in the cached statement, some blobs would be
    // equal and the count would fall below 3.
    EXPECT_EQ(db.intForQuery("SELECT count(DISTINCT v) FROM t WHERE typeof(v) = 'blob'"), 3);

    // The concatenated argument is a temporary that is destroyed at the end of this line, before
    // the first step, so the query needs its own copy.
    auto match = db.executeQuery("SELECT v FROM t WHERE v = ?", std::string("row 1 ") + padding);
    // Reuse the freed argument's memory before the first step.
    std::vector<std::string> churn(16, std::string(70, 'z'));
    // The churn strings may now occupy the freed memory; a match shows that the comparison did not
    // read from there.
    ASSERT_TRUE(match && match->next());
    EXPECT_EQ(match->stringForColumnIndex(0), "row 1 " + padding);
}

TEST_F(SqlDatabaseTest, ReentryDuringAStatementIsRefused)
{
    ns::LogCapture log;
    bool refused = false;
    // SQLite calls this function while the INSERT below is stepping, so the query inside it
    // re-enters a database that is already in use.
    ASSERT_TRUE(db.makeFunctionNamed("reenter", 0, [&](sqlite3_context* context, int, sqlite3_value**) {
        refused = db.executeQuery("SELECT 1") == nullptr;
        // The function still returns a value, so the outer INSERT completes and stores 7 despite
        // the refusal.
        sqlite3_result_int(context, 7);
    }));
    ASSERT_TRUE(db.executeUpdate("INSERT INTO t (v) VALUES (reenter())"));
    EXPECT_TRUE(refused);
    EXPECT_TRUE(log.contains("is currently in use."));
    EXPECT_EQ(db.intForQuery("SELECT v FROM t"), 7);
}

TEST_F(SqlDatabaseTest, CloseFinalizesLeakedStatementsAndClosesResultSets)
{
    sqlite3_stmt* leaked = nullptr;
    // Prepared directly through SQLite, so the wrapper has no record of it, and close has to find
    // it through the connection.
    ASSERT_EQ(sqlite3_prepare_v2(db.sqliteHandle(), "SELECT 1", -1, &leaked, nullptr), SQLITE_OK);
    sqlite3_step(leaked);
    auto rs = db.executeQuery("SELECT v FROM t");
    ASSERT_TRUE(db.hasOpenResultSets());

    ns::LogCapture log;
    EXPECT_TRUE(db.close());
    EXPECT_TRUE(log.contains("Closing leaked statement"));
    EXPECT_EQ(db.sqliteHandle(), nullptr);
    EXPECT_FALSE(db.hasOpenResultSets());
    // The result set object outlives the close, so it must answer false and not step its finalized
    // statement.
    EXPECT_FALSE(rs->next());
}

TEST_F(SqlDatabaseTest, CloseThatFailsKeepsTheConnection)
{
    SqlDatabase target(std::nullopt);
    ASSERT_TRUE(target.open());
    // SQLite will not close a connection that is the source of an unfinished backup, and
    // finalizing statements does not help, so this close really fails.
    sqlite3_backup* backup = sqlite3_backup_init(target.sqliteHandle(), "main", db.sqliteHandle(), "main");
    ASSERT_NE(backup, nullptr);

    ns::LogCapture log;
    // With no time to retry, the failure comes at once.
    db.setBusyRetryTimeout(0);
    EXPECT_FALSE(db.close());
    EXPECT_TRUE(log.contains("Database busy, unable to close"));
    EXPECT_TRUE(db.goodConnection()) << "the connection is still usable";

    // Finishing the backup removes what held the connection, so the same close now succeeds.
    sqlite3_backup_finish(backup);
    EXPECT_TRUE(db.close());
}

// A close plays the WAL into the database and removes it; one without a
// checkpoint leaves it as it is, rows and all, for the next open to read.
TEST(SqlDatabaseClose, WithoutACheckpointTheWalStaysAsItWas)
{
    for (const bool checkpoint : { true, false }) {
        SCOPED_TRACE(checkpoint ? "close" : "closeWithoutCheckpoint");
        const std::string path = freshPath(checkpoint ? "checkpointed.db" : "unchecked.db");
        const std::filesystem::path wal = path + "-wal";
        auto db = SqlDatabase::databaseWithPath(path);
        ASSERT_TRUE(db->open());
        EXPECT_EQ(db->stringForQuery("PRAGMA journal_mode=WAL"), "wal");
        ASSERT_TRUE(db->executeUpdate("CREATE TABLE t (v)"));
        ASSERT_TRUE(db->executeUpdate("INSERT INTO t VALUES (7)"));
        // Read while the connection is open, since an ordinary close removes this file.
        const auto walBytes = ns::Files::read(wal);
        ASSERT_TRUE(walBytes && !walBytes->empty());
        ASSERT_TRUE(checkpoint ? db->close() : db->closeWithoutCheckpoint());
        EXPECT_EQ(std::filesystem::exists(wal), !checkpoint);
        if (!checkpoint) {
            // Comparing inside EXPECT_TRUE keeps a failure from printing the whole WAL.
            EXPECT_TRUE(ns::Files::read(wal) == walBytes) << "the WAL changed";
        }
        ASSERT_TRUE(db->open());
        // The row comes from the database file after the ordinary close, and from the remaining
        // WAL after the other one.
        EXPECT_EQ(db->intForQuery("SELECT v FROM t"), 7);
        EXPECT_TRUE(db->close());
    }
}

// Another process holds the write lock; every operation here must give up
// after the busy time-out instead of waiting for the lock to go.
TEST(SqlDatabaseBusy, AnotherProcessHoldingTheLockMakesOperationsFailInsteadOfHanging)
{
    std::string path = freshPath("busy.db");
    // The child answers through locked and the parent orders through commands; in each pair, index
    // 0 is the end to read and index 1 the end to write.
    int locked[2], commands[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(commands), 0);
    // Forked before either side opens the database, because an SQLite connection must not be
    // carried across a fork.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(locked[0]);
        // While the child held its own copy of the write end, its reads could not see end of file
        // if the parent exited.
        close(commands[1]);
        char byte = 0;
        (void)!read(commands[0], &byte, 1);  // lock now
        SqlDatabase holder(path);
        // The answer is sent only after the lock is held or refused, so the parent never races
        // with it.
        byte = holder.open() && holder.executeUpdate("BEGIN EXCLUSIVE") ? '1' : '0';
        (void)!write(locked[1], &byte, 1);
        (void)!read(commands[0], &byte, 1);  // let go (or the parent has exited)
        // If the parent has exited, the read leaves byte as it was, '1' or '0', and the child ends
        // without the pause.
        if (byte == 'd')
            usleep(100 * 1000);  // while the parent is already retrying
        // Ends the child without running destructors or the rest of the test program; the system
        // drops its file locks with the process.
        _exit(0);
    }
    // Without the child's ends open here, the read below returns at once if the child dies early.
    close(locked[1]);
    close(commands[0]);

    // This connection reads the schema before the lock, so its statements
    // prepare and then find the database busy when they step.
    SqlDatabase db(path);
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE t (v)"));
    ASSERT_EQ(write(commands[1], "l", 1), 1);
    char byte = 0;
    ASSERT_EQ(read(locked[0], &byte, 1), 1);
    ASSERT_EQ(byte, '1');

    // Short, so that each refused operation gives up quickly while the lock is held throughout.
    db.setBusyRetryTimeout(0.2);
    ns::LogCapture log;
    ns::Error error;
    EXPECT_FALSE(db.update("INSERT INTO t (v) VALUES (?)", &error, 1));
    EXPECT_EQ(error.code(), SQLITE_BUSY);
    EXPECT_FALSE(db.beginTransaction());
    EXPECT_FALSE(db.inTransaction());
    // Preparing needs no lock here because the schema is already loaded, so the busy state shows
    // only in next() and must be read from lastErrorCode.
    auto rs = db.executeQuery("SELECT v FROM t");
    ASSERT_NE(rs, nullptr);
    EXPECT_FALSE(rs->next());
    EXPECT_EQ(db.lastErrorCode(), SQLITE_BUSY);

    // A new connection cannot even read the schema to prepare.
    SqlDatabase fresh(path);
    ASSERT_TRUE(fresh.open());
    fresh.setBusyRetryTimeout(0.2);
    EXPECT_FALSE(fresh.update("INSERT INTO t (v) VALUES (?)", &error, 1));
    EXPECT_EQ(error.code(), SQLITE_BUSY);
    EXPECT_FALSE(fresh.validateSQL("SELECT v FROM t"));
    EXPECT_TRUE(log.contains("Database busy"));

    // A lock let go while the update retries: the update then succeeds.
    db.setBusyRetryTimeout(10);
    ASSERT_EQ(write(commands[1], "d", 1), 1);
    EXPECT_TRUE(db.executeUpdate("INSERT INTO t (v) VALUES (?)", 1));
    int status = 0;
    // Waits for the child to end, so that no process is left behind.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Only the last insert is stored; those refused while busy left nothing.
    EXPECT_EQ(db.intForQuery("SELECT count(*) FROM t"), 1);
    close(locked[0]);
    close(commands[1]);
}

}  // namespace
