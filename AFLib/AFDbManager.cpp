#include "AFLib/AFDbManager.h"

#include "AFLib/libs/sqldb/SqlDatabase.h"
#include "AFLib/libs/sqldb/SqlTransaction.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/SharedInstance.h"

#include <sys/stat.h>

#include <filesystem>

namespace {

ns::SharedInstance<AFDbManager> s_sharedAFDbManager;

// The column's text under `key`; a NULL column leaves the key out.
void copyColumn(const SqlResultSet& rs, const char* column, ns::Value& row, const char* key)
{
    if (auto text = rs.stringForColumn(column))
        row[key] = *text;
}

}  // namespace

std::shared_ptr<AFDbManager> AFDbManager::dbManager() { return s_sharedAFDbManager.get(); }
void AFDbManager::resetDbManager() { s_sharedAFDbManager.reset(); }

AFDbManager::AFDbManager() { initDb(); }
AFDbManager::~AFDbManager() = default;

void AFDbManager::initDb()
{
    openDb();
    createTable();
}

void AFDbManager::openDb()
{
    const std::filesystem::path file = ns::AppHome::documentsDirectory() / "QVAFV201.db";
    setOddCompanionsAside(file);
    if (std::string odd = oddFile(file); !odd.empty())
        setAside(file, odd);
    m_db = SqlDatabase::databaseWithPath(file.string());
    // A damaged file would read as empty and lose whatever is added: it is
    // set aside for a look and a new one made.
    if (m_db->open()) {
        if (std::string damage = m_db->damage(); !damage.empty()) {
            // The WAL and the shared memory go aside with the file, as they
            // are, for a look.
            m_db->closeWithoutCheckpoint();
            setAside(file, damage);
            m_db = SqlDatabase::databaseWithPath(file.string());
            m_db->open();
        }
    }
    // Carry on unopened: every later statement then fails quietly.
    if (!m_db->sqliteHandle())
        ns::log("Could not open db.");
    // Every statement here is fixed text run again and again: keep each
    // prepared.
    m_db->setShouldCacheStatements(true);
}

void AFDbManager::setOddCompanionsAside(const std::filesystem::path& file)
{
    // SQLite opens the journal, WAL and shared memory when they are there,
    // following a link: on a FIFO it would wait for good, and beside a link
    // that leads nowhere it refuses every write. Only a plain file can hold
    // what SQLite would play back into the database, so one that is not
    // (a link counts, whatever it leads to) goes aside alone and the
    // database stays with its rows.
    for (const char* companion : kCompanions) {
        const std::filesystem::path beside = std::filesystem::path(file).concat(companion);
        struct stat status { };
        if (::lstat(beside.c_str(), &status) != 0 || S_ISREG(status.st_mode))
            continue;
        ns::Error error;
        if (auto aside = ns::Files::moveAside(beside, &error))
            ns::log("AFDbManager: " + beside.string() + " is not a plain file; moved aside to " + aside->string()
                + ", and the database is kept");
        else
            ns::log("AFDbManager: " + beside.string()
                + " is not a plain file and cannot be moved aside: " + error.localizedDescription());
    }
}

std::string AFDbManager::oddFile(const std::filesystem::path& file)
{
    // SQLite opens the file (a link followed): on a FIFO it would wait for
    // good, and through a link that leads nowhere it opens nothing, so
    // every statement would fail. A link to a plain file is used as it is;
    // a folder in the database's place, which cannot be opened, is left as
    // it is.
    struct stat status { };
    if (::lstat(file.c_str(), &status) != 0)
        return {};
    if (S_ISLNK(status.st_mode) && ::stat(file.c_str(), &status) != 0)
        return "a link that leads nowhere";
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
        return "not a plain file";
    return {};
}

void AFDbManager::setAside(const std::filesystem::path& file, const std::string& why)
{
    // What is beside it belongs to the damaged file: a journal or WAL played
    // into the new one would damage that too. They go even when the
    // database is not there, and before it: cut off between the two, the
    // damaged file is found again at the next start, and a new database
    // never starts beside its WAL.
    struct stat status { };
    for (const char* companion : kCompanions) {
        const std::filesystem::path beside = std::filesystem::path(file).concat(companion);
        if (::lstat(beside.c_str(), &status) != 0)
            continue;
        ns::Error error;
        if (auto aside = ns::Files::moveAside(beside, &error))
            ns::log("AFDbManager: " + beside.string() + " moved aside to " + aside->string() + " (" + why + ")");
        else
            ns::log("AFDbManager: " + beside.string() + " cannot be moved aside: " + error.localizedDescription());
    }
    if (::lstat(file.c_str(), &status) == 0) {
        ns::Error error;
        std::optional<std::filesystem::path> aside = ns::Files::moveAside(file, &error);
        if (aside)
            ns::log("AFDbManager: " + file.string() + " is damaged (" + why + "); moved aside to " + aside->string()
                + ", and a new database is made");
        else
            ns::log("AFDbManager: " + file.string() + " is damaged (" + why
                + ") and cannot be moved aside: " + error.localizedDescription());
    }
}

void AFDbManager::createTable()
{
    // From the second start on these fail because the tables exist; that is
    // expected and leaves the rows alone. One transaction for the three: a
    // first start writes and syncs the new file once, and a failed statement
    // does not undo the others.
    SqlTransaction transaction(*m_db, SqlTransaction::Kind::Deferred);
    m_db->executeUpdate("CREATE TABLE UserCustom (excode text, code text)");
    m_db->executeUpdate("CREATE TABLE NewsCollecting (ncolumn text, nid text, title text, time text, imageurl text)");
    m_db->executeUpdate("CREATE TABLE QVAdvert (kind text, key text, title text, url text, type text, imageurl text)");
    transaction.commit();
}

bool AFDbManager::exists(const char* sql, std::string_view value)
{
    auto rs = m_db->executeQuery(sql, std::string(value));
    return rs && rs->next();
}

// ---- Watch list

bool AFDbManager::insertDataWithExCode(const ns::Value& excode, const ns::Value& code)
{
    ns::requireMainThread();
    bool done = m_db->executeUpdate("INSERT INTO UserCustom (excode, code) VALUES (?,?)", excode, code);
    if (done)
        ns::log(" --- insertData success ---");
    return done;
}

bool AFDbManager::deleteDataWithCode(std::string_view code)
{
    ns::requireMainThread();
    bool done = m_db->executeUpdate("DELETE FROM UserCustom WHERE code = ?", std::string(code));
    if (done)
        ns::log(" --- deleteData success ---");
    return done;
}

bool AFDbManager::deleteAllData()
{
    ns::requireMainThread();
    return m_db->executeUpdate("DELETE FROM UserCustom");
}

bool AFDbManager::isExistCode(std::string_view code)
{
    ns::requireMainThread();
    return exists("SELECT * FROM UserCustom WHERE code = ?", code);
}

ns::Value AFDbManager::selectAllData()
{
    ns::requireMainThread();
    ns::Value rows = ns::Value::array();
    auto rs = m_db->executeQuery("SELECT * FROM UserCustom");
    while (rs && rs->next()) {
        ns::Value row = ns::Value::object();
        copyColumn(*rs, "excode", row, "excode");
        copyColumn(*rs, "code", row, "code");
        rows.push_back(std::move(row));
    }
    return rows;
}

int AFDbManager::userSelfTableCount()
{
    ns::requireMainThread();
    auto rs = m_db->executeQuery("SELECT COUNT(*) FROM UserCustom");
    return rs && rs->next() ? rs->intForColumnIndex(0) : 0;
}

std::optional<std::string> AFDbManager::selectKindKeyWithCode(std::string_view code)
{
    ns::requireMainThread();
    std::optional<std::string> kindKey = "";
    auto rs = m_db->executeQuery("SELECT * FROM UserCustom WHERE code = ?", std::string(code));
    while (rs && rs->next())
        kindKey = rs->stringForColumn("KindKey");
    return kindKey;
}

// ---- News favourites

bool AFDbManager::newsCollectionInsertDataWithColumn(const ns::Value& column, const ns::Value& newsId,
                                                     const ns::Value& title, const ns::Value& time,
                                                     const ns::Value& imageUrl)
{
    ns::requireMainThread();
    return m_db->executeUpdate("INSERT INTO NewsCollecting (ncolumn, nid, title, time, imageurl) VALUES (?,?,?,?,?)",
                        column, newsId, title, time, imageUrl);
}

bool AFDbManager::newsCollectionDeleteDataWithId(std::string_view newsId)
{
    ns::requireMainThread();
    return m_db->executeUpdate("DELETE FROM NewsCollecting WHERE nid = ?", std::string(newsId));
}

bool AFDbManager::newsCollectionDeleteAllData()
{
    ns::requireMainThread();
    return m_db->executeUpdate("DELETE FROM NewsCollecting");
}

bool AFDbManager::newsCollectionIsExistCode(std::string_view newsId)
{
    ns::requireMainThread();
    return exists("SELECT * FROM NewsCollecting WHERE nid = ?", newsId);
}

ns::Value AFDbManager::newsCollectioSelectAll()
{
    ns::requireMainThread();
    ns::Value rows = ns::Value::array();
    auto rs = m_db->executeQuery("SELECT * FROM NewsCollecting");
    while (rs && rs->next()) {
        ns::Value row = ns::Value::object();
        copyColumn(*rs, "ncolumn", row, "NewsColumn");
        copyColumn(*rs, "nid", row, "NewsID");
        copyColumn(*rs, "title", row, "NewsTitle");
        copyColumn(*rs, "time", row, "NewsTime");
        copyColumn(*rs, "imageurl", row, "FirstColImage");
        rows.push_back(std::move(row));
    }
    return rows;
}

// No table holds article texts, so there is nothing to ask the database.
std::string AFDbManager::newsCollectioContentWithId(std::string_view)
{
    ns::requireMainThread();
    return {};
}

// ---- Advert cache

bool AFDbManager::appAdvertInsertDataWithKindKind(const ns::Value& kind, const ns::Value& key, const ns::Value& title,
                                                  const ns::Value& url, const ns::Value& type,
                                                  const ns::Value& imageurl)
{
    ns::requireMainThread();
    return m_db->executeUpdate("INSERT INTO QVAdvert (kind, key, title, url, type, imageurl) VALUES (?,?,?,?,?,?)", kind,
                        key, title, url, type, imageurl);
}

bool AFDbManager::appAdvertDeleteAllData()
{
    ns::requireMainThread();
    return m_db->executeUpdate("DELETE FROM QVAdvert");
}

bool AFDbManager::appAdvertReplaceAllData(const ns::Value& kind, const std::vector<ns::Value>& adverts)
{
    ns::requireMainThread();
    if (!m_db->beginTransaction())
        return false;
    bool done = appAdvertDeleteAllData();
    for (const ns::Value& advert : adverts)
        done = done
            && appAdvertInsertDataWithKindKind(kind, advert["key"], advert["title"], advert["url"], ns::Value(),
                advert["imageurl"]);
    return done ? m_db->commit() : (m_db->rollback(), false);
}

ns::Value AFDbManager::appAdvertIsExistWithKey(std::string_view key)
{
    ns::requireMainThread();
    ns::Value advert;
    auto rs = m_db->executeQuery("SELECT * FROM QVAdvert WHERE key = ?", std::string(key));
    while (rs && rs->next()) {
        advert = ns::Value::object();
        copyColumn(*rs, "key", advert, "key");
        copyColumn(*rs, "title", advert, "title");
        copyColumn(*rs, "url", advert, "url");
        advert["type"] = rs->stringForColumn("type").value_or("");
        advert["imageurl"] = rs->stringForColumn("imageurl").value_or("");
    }
    return advert;
}
