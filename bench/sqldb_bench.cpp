// The SQLite wrapper beside the bare C API, on a real file in a temp folder.
//
// Inserts: 100k rows in one transaction, through SqlDatabase the way
// AFDbManager calls it (executeUpdate with the SQL text and ns::Value
// arguments, on a connection set up as AFDbManager sets up its own), against
// one statement prepared once and bound, stepped and reset per row.
//
// Select: the same 100k rows read back with every column read by its name
// (as AFDbManager reads them) into text, against sqlite3_column_text by
// index copied into the same std::string.
//
// The "InTurns" forms run both sides in one loop, turn about, a few
// thousand rows a turn on each side's own connection, and report each
// side's fastest turn per row and their ratio: on a shared, loaded machine
// a whole run's time scatters with the load, the best turn far less.
#include "AFLib/libs/sqldb/SqlDatabase.h"
#include "AFLib/libs/sqldb/SqlTransaction.h"
#include "platform/foundation/Format.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr const char* kCreate = "CREATE TABLE UserCustom (excode text, code text)";
constexpr const char* kInsert = "INSERT INTO UserCustom (excode, code) VALUES (?,?)";

std::filesystem::path benchFile(const char* name)
{
    auto path = std::filesystem::temp_directory_path() / ns::format("sqldb_bench_%d_%s.db", int(::getpid()), name);
    std::filesystem::remove(path);
    return path;
}

// The rows' values, made once outside the timed loops. Each list is
// reserved first, so that the values of both sides lie in memory in row
// order rather than scattered by the lists' regrowth.
struct Rows {
    std::vector<ns::Value> excodes;
    std::vector<ns::Value> codes;
    std::vector<std::string> excodeTexts;
    std::vector<std::string> codeTexts;
    Rows()
    {
        excodes.reserve(kRows);
        codes.reserve(kRows);
        excodeTexts.reserve(kRows);
        codeTexts.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            excodeTexts.push_back(i % 2 ? "SH" : "SZ");
            codeTexts.push_back(ns::format("%06d", 600000 + i));
            excodes.emplace_back(excodeTexts.back());
            codes.emplace_back(codeTexts.back());
        }
    }
};

const Rows& rows()
{
    static const Rows r;
    return r;
}

// The connection as AFDbManager opens it (statement cache on), or with the
// cache off, the wrapper's default.
std::shared_ptr<SqlDatabase> openWrapper(const std::filesystem::path& path, bool cacheStatements = true)
{
    auto db = SqlDatabase::databaseWithPath(path.string());
    db->open();
    db->setShouldCacheStatements(cacheStatements);
    db->executeUpdate(kCreate);
    return db;
}

void insertThroughWrapper(SqlDatabase& db, int row)
{
    db.executeUpdate(kInsert, rows().excodes[row], rows().codes[row]);
}

// The bare C API side: one statement prepared once, bound (without copies),
// stepped and reset per row.
class RawInserter {
public:
    explicit RawInserter(const std::filesystem::path& path)
    {
        sqlite3_open(path.c_str(), &m_db);
        sqlite3_exec(m_db, kCreate, nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(m_db, kInsert, -1, &m_insert, nullptr);
    }
    ~RawInserter()
    {
        sqlite3_finalize(m_insert);
        sqlite3_close(m_db);
    }
    void run(const char* sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    void insert(int row)
    {
        const std::string& excode = rows().excodeTexts[row];
        const std::string& code = rows().codeTexts[row];
        sqlite3_bind_text(m_insert, 1, excode.data(), int(excode.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_insert, 2, code.data(), int(code.size()), SQLITE_STATIC);
        sqlite3_step(m_insert);
        sqlite3_reset(m_insert);
    }

private:
    sqlite3* m_db { nullptr };
    sqlite3_stmt* m_insert { nullptr };
};

// The fastest turn of each side, in nanoseconds per row.
class Turns {
public:
    static constexpr int kRowsPerTurn = 2000;
    enum Side { Wrapper, Raw };

    template <class Work>
    void time(Side side, Work&& work)
    {
        auto start = std::chrono::steady_clock::now();
        work();
        std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
        m_best[side] = std::min(m_best[side], spent.count() / kRowsPerTurn);
    }
    // Turn by turn, each side in turn goes first.
    template <class WrapperTurn, class RawTurn>
    void alternate(int turn, WrapperTurn&& wrapperTurn, RawTurn&& rawTurn)
    {
        if (turn % 2) {
            time(Wrapper, wrapperTurn);
            time(Raw, rawTurn);
        } else {
            time(Raw, rawTurn);
            time(Wrapper, wrapperTurn);
        }
    }
    void report(benchmark::State& state) const
    {
        state.counters["wrapper_ns_per_row"] = m_best[Wrapper];
        state.counters["raw_ns_per_row"] = m_best[Raw];
        state.counters["ratio"] = m_best[Wrapper] / m_best[Raw];
    }

private:
    double m_best[2] { 1e30, 1e30 };
};

void BM_InsertWrapper(benchmark::State& state)
{
    auto path = benchFile("insert_wrapper");
    auto db = openWrapper(path, state.range(0) != 0);
    state.SetLabel(state.range(0) ? "cache on" : "cache off");
    for (auto _ : state) {
        {
            SqlTransaction transaction(*db);
            for (int i = 0; i < kRows; ++i)
                insertThroughWrapper(*db, i);
            transaction.commit();
        }
        state.PauseTiming();
        db->executeUpdate("DELETE FROM UserCustom");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    db->close();
    std::filesystem::remove(path);
}

void BM_InsertRaw(benchmark::State& state)
{
    auto path = benchFile("insert_raw");
    {
        RawInserter raw(path);
        for (auto _ : state) {
            raw.run("begin exclusive transaction");
            for (int i = 0; i < kRows; ++i)
                raw.insert(i);
            raw.run("commit transaction");
            state.PauseTiming();
            raw.run("DELETE FROM UserCustom");
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * kRows);
    }
    std::filesystem::remove(path);
}

// Both inserts in one transaction each, turn about.
void BM_InsertInTurns(benchmark::State& state)
{
    auto wrapperPath = benchFile("turns_wrapper");
    auto rawPath = benchFile("turns_raw");
    auto db = openWrapper(wrapperPath);
    {
        RawInserter raw(rawPath);
        Turns turns;
        for (auto _ : state) {
            SqlTransaction transaction(*db);
            raw.run("begin exclusive transaction");
            for (int first = 0, turn = 0; first < kRows; first += Turns::kRowsPerTurn, ++turn) {
                int end = first + Turns::kRowsPerTurn;
                turns.alternate(
                    turn,
                    [&] {
                        for (int i = first; i < end; ++i)
                            insertThroughWrapper(*db, i);
                    },
                    [&] {
                        for (int i = first; i < end; ++i)
                            raw.insert(i);
                    });
            }
            transaction.commit();
            raw.run("commit transaction");
            state.PauseTiming();
            db->executeUpdate("DELETE FROM UserCustom");
            raw.run("DELETE FROM UserCustom");
            state.ResumeTiming();
        }
        turns.report(state);
    }
    db->close();
    std::filesystem::remove(wrapperPath);
    std::filesystem::remove(rawPath);
}

// A file holding the rows, for the select benchmarks; removed at exit.
struct FilledFile {
    std::filesystem::path path = benchFile("select");
    FilledFile()
    {
        auto db = openWrapper(path);
        SqlTransaction transaction(*db);
        for (int i = 0; i < kRows; ++i)
            insertThroughWrapper(*db, i);
        transaction.commit();
    }
    ~FilledFile() { std::filesystem::remove(path); }
};

const std::filesystem::path& filledFile()
{
    static const FilledFile file;
    return file.path;
}

constexpr const char* kSelect = "SELECT * FROM UserCustom";

std::shared_ptr<SqlDatabase> openFilledWrapper()
{
    auto db = SqlDatabase::databaseWithPath(filledFile().string());
    db->open();
    db->setShouldCacheStatements(true);
    return db;
}

// Reads the next row by the columns' names; false at the end.
bool readRowByName(SqlResultSet& rs)
{
    if (!rs.next())
        return false;
    auto excode = rs.stringForColumn("excode");
    auto code = rs.stringForColumn("code");
    benchmark::DoNotOptimize(excode);
    benchmark::DoNotOptimize(code);
    return true;
}

// The bare C API side: the columns' text by index, copied into strings.
class RawReader {
public:
    RawReader()
    {
        sqlite3_open(filledFile().c_str(), &m_db);
        sqlite3_prepare_v2(m_db, kSelect, -1, &m_select, nullptr);
    }
    ~RawReader()
    {
        sqlite3_finalize(m_select);
        sqlite3_close(m_db);
    }
    bool readRow()
    {
        if (sqlite3_step(m_select) != SQLITE_ROW)
            return false;
        auto excode = text(0);
        auto code = text(1);
        benchmark::DoNotOptimize(excode);
        benchmark::DoNotOptimize(code);
        return true;
    }
    void rewind() { sqlite3_reset(m_select); }

private:
    std::string text(int column)
    {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_select, column));
        return std::string(bytes, std::size_t(sqlite3_column_bytes(m_select, column)));
    }

    sqlite3* m_db { nullptr };
    sqlite3_stmt* m_select { nullptr };
};

void BM_SelectByNameWrapper(benchmark::State& state)
{
    auto db = openFilledWrapper();
    for (auto _ : state) {
        long count = 0;
        auto rs = db->executeQuery(kSelect);
        while (rs && readRowByName(*rs))
            ++count;
        if (count != kRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SelectRaw(benchmark::State& state)
{
    RawReader raw;
    for (auto _ : state) {
        long count = 0;
        while (raw.readRow())
            ++count;
        raw.rewind();
        if (count != kRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Both scans of the whole table, turn about.
void BM_SelectInTurns(benchmark::State& state)
{
    auto db = openFilledWrapper();
    RawReader raw;
    Turns turns;
    for (auto _ : state) {
        auto rs = db->executeQuery(kSelect);
        long wrapperRows = 0, rawRows = 0;
        for (int turn = 0; turn < kRows / Turns::kRowsPerTurn; ++turn) {
            turns.alternate(
                turn,
                [&] {
                    for (int i = 0; i < Turns::kRowsPerTurn && rs && readRowByName(*rs); ++i)
                        ++wrapperRows;
                },
                [&] {
                    for (int i = 0; i < Turns::kRowsPerTurn && raw.readRow(); ++i)
                        ++rawRows;
                });
        }
        raw.rewind();
        if (wrapperRows != kRows || rawRows != kRows)
            state.SkipWithError("wrong row count");
    }
    turns.report(state);
}

BENCHMARK(BM_InsertRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertWrapper)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectByNameWrapper)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertInTurns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectInTurns)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
