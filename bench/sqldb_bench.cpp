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
#include "AFLib/libs/sqldb/SqlDatabase.h"
#include "AFLib/libs/sqldb/SqlTransaction.h"
#include "platform/foundation/Format.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>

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

// The rows' values, made once outside the timed loops.
struct Rows {
    std::vector<ns::Value> excodes;
    std::vector<ns::Value> codes;
    std::vector<std::string> excodeTexts;
    std::vector<std::string> codeTexts;
    Rows()
    {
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

void BM_InsertWrapper(benchmark::State& state)
{
    auto path = benchFile("insert_wrapper");
    auto db = openWrapper(path, state.range(0) != 0);
    state.SetLabel(state.range(0) ? "cache on" : "cache off");
    const Rows& r = rows();
    for (auto _ : state) {
        {
            SqlTransaction transaction(*db);
            for (int i = 0; i < kRows; ++i)
                db->executeUpdate(kInsert, r.excodes[i], r.codes[i]);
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
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr);
    const Rows& r = rows();
    for (auto _ : state) {
        sqlite3_exec(db, "begin exclusive transaction", nullptr, nullptr, nullptr);
        for (int i = 0; i < kRows; ++i) {
            const std::string& excode = r.excodeTexts[i];
            const std::string& code = r.codeTexts[i];
            sqlite3_bind_text(insert, 1, excode.data(), int(excode.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, code.data(), int(code.size()), SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "commit transaction", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_exec(db, "DELETE FROM UserCustom", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    std::filesystem::remove(path);
}

// A file holding the rows, for the select benchmarks; removed at exit.
struct FilledFile {
    std::filesystem::path path = benchFile("select");
    FilledFile()
    {
        auto db = openWrapper(path);
        SqlTransaction transaction(*db);
        for (int i = 0; i < kRows; ++i)
            db->executeUpdate(kInsert, rows().excodes[i], rows().codes[i]);
        transaction.commit();
    }
    ~FilledFile() { std::filesystem::remove(path); }
};

const std::filesystem::path& filledFile()
{
    static const FilledFile file;
    return file.path;
}

void BM_SelectByNameWrapper(benchmark::State& state)
{
    auto db = SqlDatabase::databaseWithPath(filledFile().string());
    db->open();
    db->setShouldCacheStatements(true);
    for (auto _ : state) {
        long count = 0;
        auto rs = db->executeQuery("SELECT * FROM UserCustom");
        while (rs && rs->next()) {
            auto excode = rs->stringForColumn("excode");
            auto code = rs->stringForColumn("code");
            benchmark::DoNotOptimize(excode);
            benchmark::DoNotOptimize(code);
            ++count;
        }
        if (count != kRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SelectRaw(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(filledFile().c_str(), &db);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM UserCustom", -1, &select, nullptr);
    auto text = [select](int column) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(select, column));
        return std::string(bytes, std::size_t(sqlite3_column_bytes(select, column)));
    };
    for (auto _ : state) {
        long count = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            auto excode = text(0);
            auto code = text(1);
            benchmark::DoNotOptimize(excode);
            benchmark::DoNotOptimize(code);
            ++count;
        }
        sqlite3_reset(select);
        if (count != kRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    sqlite3_finalize(select);
    sqlite3_close(db);
}

BENCHMARK(BM_InsertRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertWrapper)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectByNameWrapper)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
