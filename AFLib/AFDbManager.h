#pragma once
// The application's local database "QVAFV201.db" in Documents: the watch
// list, the news favourites and a cache of adverts, each a table of text
// columns read and written with fixed statements.
//
// A file that SQLite reports as damaged or as no database (or a FIFO or
// device in its place) is moved aside with the files beside it as the
// settings file is, "QVAFV201.db.corrupt" and up, a new one is made, and the
// log says so. A -journal, -wal or -shm that is not a plain file (a FIFO, a
// folder, a device, any link) holds nothing of the database's: it alone is
// moved aside, and the database is kept.
//
// Updates answer whether they were done (an unopened file makes
// them fail rather than seem to succeed); queries answer empty results on a
// failure. The database wrapper logs failures (a file that cannot be
// written or read once, by its name): the app runs on with what it can
// read, and such a file is not set aside. Main thread only.

#include "platform/foundation/ValueFwd.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SqlDatabase;

class AFDbManager {
public:
    // The shared instance; made on first use, which opens the file and
    // creates the tables.
    static std::shared_ptr<AFDbManager> dbManager();
    static void resetDbManager();  // tests: the next call opens the file again

    AFDbManager();
    ~AFDbManager();

    // ---- Watch list (UserCustom)
    bool insertDataWithExCode(const ns::Value& excode, const ns::Value& code);
    bool deleteDataWithCode(std::string_view code);  // every row of the code
    bool deleteAllData();
    bool isExistCode(std::string_view code);
    // [{"excode", "code"}] in insertion order; empty when none.
    ns::Value selectAllData();
    int userSelfTableCount();
    // The column "KindKey" of the last row of the code, which the table does
    // not have: nullopt when a row matches, "" when none does.
    std::optional<std::string> selectKindKeyWithCode(std::string_view code);

    // ---- News favourites (NewsCollecting)
    bool newsCollectionInsertDataWithColumn(const ns::Value& column, const ns::Value& newsId, const ns::Value& title,
                                            const ns::Value& time, const ns::Value& imageUrl);
    bool newsCollectionDeleteDataWithId(std::string_view newsId);
    bool newsCollectionDeleteAllData();
    bool newsCollectionIsExistCode(std::string_view newsId);
    // Rows keyed like news-list items: NewsColumn, NewsID, NewsTitle,
    // NewsTime, FirstColImage. Empty array when none.
    ns::Value newsCollectioSelectAll();
    // Article texts are not kept here: always "".
    std::string newsCollectioContentWithId(std::string_view newsId);

    // ---- Advert cache (QVAdvert)
    bool appAdvertInsertDataWithKindKind(const ns::Value& kind, const ns::Value& key, const ns::Value& title,
                                         const ns::Value& url, const ns::Value& type, const ns::Value& imageurl);
    bool appAdvertDeleteAllData();
    // The whole table replaced by `adverts` ({"key", "title", "url",
    // "imageurl"} each, of `kind`, no type) in one transaction: one write to
    // the disk instead of one a row.
    bool appAdvertReplaceAllData(const ns::Value& kind, const std::vector<ns::Value>& adverts);
    // {"key", "title", "url", "type", "imageurl"} of the last row of the key
    // ("" for a NULL type or imageurl); null when no row matches.
    ns::Value appAdvertIsExistWithKey(std::string_view key);

private:
    void initDb();
    void openDb();
    // The files SQLite keeps beside the database.
    static constexpr const char* kCompanions[] = { "-journal", "-wal", "-shm" };
    // Moves each file beside the database that is not a plain file out of
    // the way, and logs why.
    static void setOddCompanionsAside(const std::filesystem::path& file);
    // Why the database itself would block SQLite's open; empty when it
    // would not.
    static std::string oddFile(const std::filesystem::path& file);
    // Moves a file SQLite cannot use out of the way with the files beside
    // it, and logs why.
    static void setAside(const std::filesystem::path& file, const std::string& why);
    void createTable();
    bool exists(const char* sql, std::string_view value);

    std::shared_ptr<SqlDatabase> m_db;
};
