/*
 * Runs queries on a newly opened database with one known row and checks how a result set converts
 * columns, resolves names and reaches its end. The fixture leaves its cursor standing on that row,
 * so a test can read columns without calling next() first. Tests that need another shape of result
 * run their own query on the same connection, some of them while the fixture's set is still open.
 */
#include "AFLib/libs/sqldb/SqlDatabase.h"

#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class SqlResultSetTest : public ::testing::Test {
protected:
    // A failed ASSERT in here makes GoogleTest skip the test body, so the tests use rs without
    // checking it again.
    void SetUp() override
    {
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.executeUpdate("CREATE TABLE People (Name TEXT, Age INTEGER, Score REAL, Photo BLOB, Note TEXT)"));
        // Values bind in column order. 4000000000 is above the 32-bit maximum of 2147483647, so a
        // getter that narrows shows up; nullptr stores NULL in Note.
        ASSERT_TRUE(db.executeUpdate("INSERT INTO People VALUES (?, ?, ?, ?, ?)", "Ann", 4000000000LL, 1.5,
                                     ns::makeData({ 1, 2 }), nullptr));
        rs = db.executeQuery("SELECT * FROM People");
        ASSERT_TRUE(rs && rs->next());
    }

    SqlDatabase db { std::nullopt };
    // Declared after db and so destroyed before it: the result set never outlives its connection.
    std::unique_ptr<SqlResultSet> rs;
};

TEST_F(SqlResultSetTest, ReadsColumnsByIndexAndByNameWhateverTheCase)
{
    // True although no second row exists: it tells of the step just taken, not of a row still to
    // come.
    EXPECT_TRUE(rs->hasAnotherRow());
    EXPECT_EQ(rs->columnCount(), 5);
    EXPECT_EQ(rs->columnNameForIndex(1), "Age");
    EXPECT_EQ(rs->columnIndexForName("AGE"), 1);

    EXPECT_EQ(rs->stringForColumnIndex(0), "Ann");
    EXPECT_EQ(rs->stringForColumn("name"), "Ann");
    EXPECT_STREQ(rs->UTF8StringForColumnName("NAME"), "Ann");
    EXPECT_EQ(rs->longLongIntForColumn("age"), 4000000000LL);
    EXPECT_EQ(rs->unsignedLongLongIntForColumn("age"), 4000000000ULL);
    // Needs a platform whose long has 64 bits.
    EXPECT_EQ(rs->longForColumnIndex(1), 4000000000L);
    // The fraction is cut off, not rounded: 1.5 reads as 1.
    EXPECT_EQ(rs->intForColumn("score"), 1);
    EXPECT_TRUE(rs->boolForColumn("age"));
    EXPECT_EQ(rs->doubleForColumn("Score"), 1.5);
    EXPECT_EQ(rs->dataForColumn("photo"), (ns::Data { 1, 2 }));
    auto bytes = rs->dataNoCopyForColumnIndex(3);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 2u);
    EXPECT_EQ((*rs)["age"], 4000000000LL);
    EXPECT_EQ((*rs)[2], 1.5);
    EXPECT_EQ(rs->objectForColumnName("photo"), ns::makeData({ 1, 2 }));
}

TEST_F(SqlResultSetTest, NullColumnsAndUnknownNamesReadAsNothing)
{
    ns::LogCapture log;
    EXPECT_EQ(rs->columnIndexForName("Missing"), -1);
    // The warning quotes the name in lower case, the form the lookup works with.
    EXPECT_TRUE(log.contains("Warning: I could not find the column named 'missing'."));

    // Index 4 is Note, which holds NULL; -1 is what columnIndexForName gives for an unknown name;
    // 99 lies past the five columns. All three must read alike.
    for (int index : { 4, -1, 99 }) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(rs->columnIndexIsNull(index));
        EXPECT_EQ(rs->stringForColumnIndex(index), std::nullopt);
        EXPECT_EQ(rs->dataForColumnIndex(index), std::nullopt);
        EXPECT_EQ(rs->dataNoCopyForColumnIndex(index), std::nullopt);
        EXPECT_EQ(rs->dateForColumnIndex(index), std::nullopt);
        EXPECT_EQ(rs->UTF8StringForColumnIndex(index), nullptr);
        // The number getters have no empty answer, so this 0 looks like a stored 0. Only
        // columnIndexIsNull tells them apart.
        EXPECT_EQ(rs->intForColumnIndex(index), 0);
        EXPECT_EQ(rs->doubleForColumnIndex(index), 0.0);
        EXPECT_TRUE(rs->objectForColumnIndex(index).is_null());
    }
    EXPECT_TRUE(rs->columnIsNull("note"));
    EXPECT_EQ(rs->stringForColumn("missing"), std::nullopt);
    EXPECT_TRUE(rs->hasAnotherRow()) << "reading outside the columns leaves the connection's state alone";
}

TEST_F(SqlResultSetTest, RowsAsDictionaries)
{
    ns::Value row = rs->resultDictionary();
    EXPECT_EQ(row["Name"], "Ann");
    EXPECT_TRUE(row["Note"].is_null());
    // resultDict answers to the lower-case name, where resultDictionary above uses the name as
    // declared.
    EXPECT_EQ(rs->resultDict()["photo"], ns::makeData({ 1, 2 }));

    std::map<std::string, std::string> set;
    rs->kvcMagic([&](const std::string& key, const std::string& value) { set[key] = value; });
    // The callback is not run for a NULL column, and the other values reach it as text, so Score
    // comes as "1.5".
    EXPECT_EQ(set.count("Note"), 0u);
    EXPECT_EQ(set["Name"], "Ann");
    EXPECT_EQ(set["Score"], "1.5");

    ns::LogCapture log;
    auto unstepped = db.executeQuery("SELECT * FROM People");
    EXPECT_TRUE(unstepped->resultDictionary().is_null());
    EXPECT_TRUE(log.contains("Warning: There seem to be no columns in this set."));
}

TEST_F(SqlResultSetTest, ReadingPastTheLastRowClosesTheResultSet)
{
    // SetUp already took the only row, so this step meets the end.
    EXPECT_FALSE(rs->next());
    EXPECT_FALSE(rs->hasAnotherRow());
    EXPECT_EQ(rs->statement(), nullptr);
    EXPECT_FALSE(db.hasOpenResultSets());
    EXPECT_FALSE(rs->next()) << "a closed result set stays at its end";

    // A query that matches nothing still gives a result set; its first next() fails and closes it.
    auto empty = db.executeQuery("SELECT * FROM People WHERE Age < 0");
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->next());
    EXPECT_FALSE(db.hasOpenResultSets());
}

// Names met before are answered from the result set's own record: each
// spelling must keep pointing at its column on every row, in whatever order
// the names are asked, and an unknown name of the same length must stay
// unknown.
TEST_F(SqlResultSetTest, ColumnNamesKeepTheirColumnsAcrossRows)
{
    auto rs = db.executeQuery("SELECT column1 AS ab, column2 AS cd FROM (VALUES (1, 10), (2, 20))");
    // Row 2 expects 2 and 20 where row 1 had 1 and 10, so remembering a value instead of a column
    // index would fail here.
    for (int row = 1; row <= 2; ++row) {
        ASSERT_TRUE(rs && rs->next());
        EXPECT_EQ(rs->intForColumn("ab"), row);
        EXPECT_EQ(rs->intForColumn("cd"), row * 10);
        EXPECT_EQ(rs->intForColumn("AB"), row);
        EXPECT_EQ(rs->intForColumn("Cd"), row * 10);
        // Out of the order they were first asked in.
        EXPECT_EQ(rs->intForColumn("cd"), row * 10);
        EXPECT_EQ(rs->intForColumn("ab"), row);
        EXPECT_EQ(rs->columnIndexForName("zz"), -1);
        EXPECT_TRUE(rs->columnIsNull("zz"));
    }
}

// The column count is kept once a row is read; a cached statement closed
// under its reader must still read as having no columns.
TEST_F(SqlResultSetTest, StatementClosedUnderItsReaderHasNoColumns)
{
    // Switched on before the query, so that the reader's statement is in the cache when it is
    // cleared below.
    db.setShouldCacheStatements(true);
    auto reader = db.executeQuery("SELECT Name, Age FROM People");
    ASSERT_TRUE(reader && reader->next());
    EXPECT_EQ(reader->columnCount(), 2);
    db.clearCachedStatements();
    EXPECT_EQ(reader->columnCount(), 0);
    EXPECT_EQ(reader->stringForColumn("Name"), std::nullopt);
    EXPECT_FALSE(reader->next());
}

TEST_F(SqlResultSetTest, LaterColumnWinsWhenNamesDifferOnlyInCase)
{
    auto twins = db.executeQuery("SELECT 1 AS a, 2 AS A");
    ASSERT_TRUE(twins && twins->next());
    // Both names fold to "a", which leaves one map entry; index 1 replaces index 0, so the value
    // is 2.
    EXPECT_EQ(twins->intForColumn("a"), 2);
    EXPECT_EQ(twins->columnNameToIndexMap().size(), 1u);
}

}  // namespace
