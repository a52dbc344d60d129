/*
 * Keeps the analytics records in memory, mirrors them in a cache file and feeds them to one upload
 * at a time. Added records go into lists guarded by m_state and schedule a delayed save; loadCache
 * merges what an earlier run left. An upload starts with beginPerformJob, which builds or reloads
 * an envelope and marks the records of a new one, goes on to markJobDone on acceptance, which
 * removes them, and ends with endJob. Loading, saving and changing the pending envelope run under
 * m_cacheFile; where both locks are needed, that one is taken first and m_state inside it.
 */
#include "analytics/CVStatsInternal.h"

#include "analytics/CVANEkv.h"
#include "analytics/CVANError.h"
#include "analytics/CVANEvent.h"
#include "analytics/CVANLaunch.h"
#include "analytics/CVANLog.h"
#include "analytics/CVANStepHook.h"
#include "analytics/CVANTerminate.h"
#include "analytics/CVANUtil.h"
#include "analytics/CVStatsApp.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/BinaryPropertyListWriter.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <malloc.h>
#include <unordered_set>
#include <utility>

namespace {

ns::SharedInstance<CVStatsInternal> s_sharedCVStatsInternal;

// The keyed archive of `list`, written with `archive` into `file` as a data
// object.
template <class T>
ns::BinaryPropertyListWriter::Ref archiveList(
    const std::vector<std::shared_ptr<T>>& list, ns::BinaryPropertyListWriter& archive, ns::BinaryPropertyListWriter& file)
{
    // The archiver fills the scratch writer first; only the finished archive goes into file, as
    // one data object, and the returned reference belongs to that writer.
    ns::KeyedArchiver archiver(archive);
    archiver.encodeObjects(list, ns::KeyedArchiver::kRootKey);
    return archiver.encodedDataIn(file);
}

// Adds the records archived under key to list. A missing, non-binary or too short entry adds
// nothing, and neither does an archive with a decoding error, even if some of its records were
// read; single null records are skipped.
template <class T>
void unarchiveInto(const ns::Value& body, const char* key, std::vector<std::shared_ptr<T>>& list)
{
    auto found = body.find(key);
    if (found == body.end() || !found->is_binary() || found->get_binary().size() < CVStatsInternal::kMinArchiveBytes)
        return;
    ns::Data data(found->get_binary().begin(), found->get_binary().end());
    ns::KeyedUnarchiver coder(data);
    auto records = coder.decodeObjectsOfClass<T>(ns::KeyedUnarchiver::kRootKey);
    if (coder.failed()) {
        cvanLog("cache list %@ does not decode: %@", key, coder.error()->localizedDescription());
        return;
    }
    for (auto& record : records) {
        if (record)
            list.push_back(std::move(record));
    }
}

// The terminate record of a session that a crash or a kill ended, from what
// the last save knew of it: its id, start, the time of the save and the
// pages viewed by then. Nothing for a malformed entry.
std::shared_ptr<CVANTerminate> interruptedSession(const ns::Value& session)
{
    if (!session.is_object())
        return nullptr;
    auto id = session.value("id", ns::Value());
    auto start = session.value("start", ns::Value());
    auto end = session.value("end", ns::Value());
    if (!id.is_string() || !start.is_number() || !end.is_number())
        return nullptr;
    auto record = std::make_shared<CVANTerminate>(CVANTerminate::sessionDuration(start.get<double>(), end.get<double>()));
    // The time of the last save stands in for the unknown moment the session ended: with start 100
    // and end 160 the record is stamped 160, and its duration is worked out from those two times.
    record->setTs(end.get<double>());
    record->setSession_id(id.get<std::string>());
    std::vector<CVANTerminate::PageView> pages;
    for (const auto& page : session.value("pages", ns::Value::array())) {
        // A malformed page is left out on its own and the session is still kept: ["Home", 3.5] is
        // read, ["Home"] is not.
        if (page.is_array() && page.size() == 2 && page[0].is_string() && page[1].is_number())
            pages.emplace_back(page[0].get<std::string>(), page[1].get<double>());
    }
    record->setPageViews(std::move(pages));
    return record;
}

// The session under way as a save keeps it.
struct OpenSession {
    std::string id;
    double start { 0 };
    double end { 0 };  // the time of the save
};

// {"id", "start", "end", "pages": [[name, seconds], ...]}, what
// interruptedSession reads back.
ns::BinaryPropertyListWriter::Ref writeSession(ns::BinaryPropertyListWriter& writer, const OpenSession& session,
    const std::vector<std::pair<std::string, double>>& sessionPages)
{
    std::vector<ns::BinaryPropertyListWriter::Ref> pages;
    pages.reserve(sessionPages.size());
    for (const auto& [name, seconds] : sessionPages) {
        const ns::BinaryPropertyListWriter::Ref page[] = { writer.string(name), writer.real(seconds) };
        pages.push_back(writer.array(page));
    }
    const ns::BinaryPropertyListWriter::Entry entries[] = {
        { writer.string("id"), writer.string(session.id) },
        { writer.string("start"), writer.real(session.start) },
        { writer.string("end"), writer.real(session.end) },
        { writer.string("pages"), writer.array(pages) },
    };
    return writer.dictionary(entries);
}

// Runs `visit` on each of the five lists of `records` with the same list of
// `other`.
template <class Visit>
void forEachList(auto& records, const CVANRecords& other, Visit&& visit)
{
    // Both sets are walked in step, so a visit sees two lists of the same type; callers that need
    // one set only pass it twice.
    visit(records.launches, other.launches);
    visit(records.terminates, other.terminates);
    visit(records.events, other.events);
    visit(records.ekv, other.ekv);
    visit(records.errors, other.errors);
}

template <class T>
void removeFlagged(std::vector<std::shared_ptr<T>>& list)
{
    std::erase_if(list, [](const auto& record) { return record->sendingFlag(); });
}

template <class T>
void appendAttributes(ns::Value& body, const char* key, const std::vector<std::shared_ptr<T>>& list)
{
    // Left out rather than written as an empty array, so updateJson can tell from an empty body
    // that there is nothing to show.
    if (list.empty())
        return;
    ns::Value rendered = ns::Value::array();
    for (const auto& record : list)
        rendered.push_back(record->attributes());
    body[key] = rendered;
}

ns::UserDefaults& defaults() { return ns::UserDefaults::standard(); }

}  // namespace

CVStatsInternal& CVStatsInternal::shared() { return *s_sharedCVStatsInternal.get(); }

void CVStatsInternal::resetShared()
{
    std::shared_ptr<CVStatsInternal> old = s_sharedCVStatsInternal.reset();
    if (!old)
        return;
    // A save it scheduled must not write its memory over the next one's.
    old->m_cacheFile.with([](CacheFile& file) { file.closed = true; });
}

// The loaded flag starts true only when there is no cache file. With one on disk, saves do nothing
// until loadCache has merged it, or the first save would overwrite the earlier run's records.
CVStatsInternal::CVStatsInternal()
    : m_sessionID(CVANUtil::sessionId())
    // Set without taking its lock: the store is made under the creation lock,
    // and a cache load takes the creation lock (its records ask for the
    // store) while it holds this one.
    , m_cacheFile(CacheFile { .loaded = !ns::Files::exists(cacheFile()) })
    , m_saveQueue(gcd::Queue::serial("analytics.save"))
    , m_sendLogQueue(gcd::Queue::serial("analytics.send"))
    , m_otherQueue(gcd::Queue::concurrent("analytics.other"))
{
}

CVStatsInternal::~CVStatsInternal() = default;

// ---- Session state -------------------------------------------------------------

std::string CVStatsInternal::sessionID() const { return m_sessionID.get(); }

// Each session value is held on its own, outside m_state, so values read one after another, as a
// save does, may come from different moments.
void CVStatsInternal::setSessionID(std::string sessionID) { m_sessionID.set(std::move(sessionID)); }

double CVStatsInternal::lastLaunchTime() const { return m_lastLaunchTime.get(); }

void CVStatsInternal::setLastLaunchTime(double seconds) { m_lastLaunchTime.set(seconds); }

bool CVStatsInternal::appInBackground() const { return m_appInBackground.get(); }

void CVStatsInternal::setAppInBackground(bool background) { m_appInBackground.set(background); }

bool CVStatsInternal::launchHasBegan() const { return m_launchHasBegan.get(); }

void CVStatsInternal::setLaunchHasBegan(bool began) { m_launchHasBegan.set(began); }

bool CVStatsInternal::appBeKilling() const { return m_appBeKilling.get(); }

void CVStatsInternal::setAppBeKilling(bool killing) { m_appBeKilling.set(killing); }

// ---- Records -------------------------------------------------------------------

template <typename Pick, typename Record>
void CVStatsInternal::append(Pick pick, std::shared_ptr<Record> record)
{
    // The pick function runs under the lock and must return a reference to a list inside the
    // state; a copy would take the record and be thrown away.
    m_state.with([&](State& state) { pick(state).push_back(std::move(record)); });
    // Called after the lock is released, since scheduleSave takes m_state itself.
    scheduleSave();
}

void CVStatsInternal::addLaunch(std::shared_ptr<CVANLaunch> record)
{
    append(
        [](State & state) -> auto& { return state.records.launches; }, std::move(record));
}

void CVStatsInternal::addTerminate(std::shared_ptr<CVANTerminate> record)
{
    append(
        [](State & state) -> auto& { return state.records.terminates; }, std::move(record));
}

void CVStatsInternal::addEvent(std::shared_ptr<CVANEvent> record)
{
    append(
        [](State & state) -> auto& { return state.records.events; }, std::move(record));
}

void CVStatsInternal::addEkv(std::shared_ptr<CVANEkv> record)
{
    append(
        [](State & state) -> auto& { return state.records.ekv; }, std::move(record));
}

void CVStatsInternal::addError(std::shared_ptr<CVANError> record)
{
    append(
        [](State & state) -> auto& { return state.records.errors; }, std::move(record));
}

void CVStatsInternal::addToHolding(std::shared_ptr<CVANBaseEvent> record)
{
    // Held records are saved as well: the cache file has no holding list and stores them among the
    // events and ekv.
    append(
        [](State & state) -> auto& { return state.holding; }, std::move(record));
}

// Sorts held records by their real class, behind those already in the lists. Only the two classes
// that route puts here are kept; a record of another class would be lost at the clear. No save is
// scheduled, and a save writes held records into the same two lists anyway.
void CVStatsInternal::moveHoldingIntoLists()
{
    m_state.with([](State& state) {
        for (auto& record : state.holding) {
            if (auto event = std::dynamic_pointer_cast<CVANEvent>(record))
                state.records.events.push_back(std::move(event));
            else if (auto ekv = std::dynamic_pointer_cast<CVANEkv>(record))
                state.records.ekv.push_back(std::move(ekv));
        }
        state.holding.clear();
    });
}

CVStatsInternal::Records CVStatsInternal::snapshot() const
{
    // The lists are copied but the records are shared, so a flag set through the store shows in
    // the snapshot too.
    return m_state.with([](const State& state) { return state.records; });
}

bool CVStatsInternal::hasJob() const
{
    // Held records do not count as work; a pending envelope does, even with no records in memory.
    if (!m_state.with([](const State& state) { return state.records.empty(); }))
        return true;
    return CVStatsEnvelope::shared().hasPendingFile();
}

void CVStatsInternal::addPageView(std::string name, double seconds)
{
    m_state.with([&](State& state) { state.pageViews.emplace_back(std::move(name), seconds); });
    scheduleSave();
}

std::vector<std::pair<std::string, double>> CVStatsInternal::takePageViews()
{
    // Takes and empties in one step, so no page view is handed out twice or lost between the two.
    return m_state.with([](State& state) { return std::exchange(state.pageViews, {}); });
}

template <typename Record>
void CVStatsInternal::beginTimed(
    TimedTable<Record> State::*table, const std::string& key, std::shared_ptr<Record> record)
{
    m_state.with([&](State& state) {
        auto& list = (state.*table)[key];
        // Newest first, and takeTimed takes from the front: begins A then B under one key end as B
        // then A, like nested calls.
        list.insert(list.begin(), std::move(record));
    });
}

template <typename Record>
std::shared_ptr<Record> CVStatsInternal::takeTimed(TimedTable<Record> State::*table, const std::string& key)
{
    return m_state.with([&](State& state) -> std::shared_ptr<Record> {
        auto found = (state.*table).find(key);
        if (found == (state.*table).end() || found->second.empty())
            return nullptr;
        auto record = found->second.front();
        // The emptied list stays in the table, which is why the lookup above also tests for an
        // empty one.
        found->second.erase(found->second.begin());
        return record;
    });
}

void CVStatsInternal::beginTimedEvent(const std::string& key, std::shared_ptr<CVANEvent> record)
{
    beginTimed(&State::eventBeginTimes, key, std::move(record));
}

std::shared_ptr<CVANEvent> CVStatsInternal::takeTimedEvent(const std::string& key)
{
    return takeTimed(&State::eventBeginTimes, key);
}

void CVStatsInternal::beginTimedEkv(const std::string& key, std::shared_ptr<CVANEkv> record)
{
    beginTimed(&State::ekvBeginTimes, key, std::move(record));
}

std::shared_ptr<CVANEkv> CVStatsInternal::takeTimedEkv(const std::string& key)
{
    return takeTimed(&State::ekvBeginTimes, key);
}

void CVStatsInternal::removeTimedEvents()
{
    m_state.with([](State& state) { state.eventBeginTimes.clear(); });
}

void CVStatsInternal::removeInstanceData()
{
    // Held records, page views and timed key-value records survive this. The cache file keeps the
    // old records until the next save, which is not scheduled here.
    m_state.with([](State& state) {
        state.records = {};
        state.eventBeginTimes.clear();
    });
}

void CVStatsInternal::removeMarkedRecords()
{
    // Goes by the flags alone: records that markSending left unmarked stay for a later envelope.
    m_state.with([](State& state) {
        removeFlagged(state.records.launches);
        removeFlagged(state.records.terminates);
        removeFlagged(state.records.events);
        removeFlagged(state.records.ekv);
        removeFlagged(state.records.errors);
    });
}

// Compares by address, so included must hold the store's own record objects, not copies. Flags are
// set both ways, which wipes the marks of an earlier envelope: with A, B and C in memory and A and
// B included, A and B become true and C false. The guid changes under the same lock, since
// loadCache accepts marks only together with the guid they belong to.
void CVStatsInternal::markSending(const Records& included, const std::string& guid)
{
    m_state.with([&](State& state) {
        forEachList(state.records, included, [](const auto& all, const auto& chosen) {
            std::unordered_set<const void*> marked;
            for (const auto& record : chosen)
                marked.insert(record.get());
            for (const auto& record : all)
                record->setSendingFlag(marked.count(record.get()) > 0);
        });
        state.pendingGuid = guid;
    });
}

void CVStatsInternal::dropUnsendable(const std::vector<std::shared_ptr<CVANBaseEvent>>& records)
{
    if (records.empty())
        return;
    m_state.with([&](State& state) {
        for (const auto& record : records) {
            auto drop = [&](auto& list) { std::erase_if(list, [&](const auto& item) { return item == record; }); };
            drop(state.records.launches);
            drop(state.records.terminates);
            drop(state.records.events);
            drop(state.records.ekv);
            drop(state.records.errors);
        }
    });
    for (const auto& record : records)
        cvanLog("a %@ record is too large for any upload and was dropped", record->type());
    // Adds to a total kept in the user defaults, so it counts across launches: 3 stored and 2
    // dropped now give 5.
    defaults().setInteger(
        defaults().integerForKey(kDroppedRecordsKey) + static_cast<long long>(records.size()), kDroppedRecordsKey);
    defaults().synchronize();
}

// ---- Cache file ------------------------------------------------------------------

std::filesystem::path CVStatsInternal::cacheFile() const
{
    return ns::AppHome::cachesDirectory() / ("." + CVANUtil::appPackageNameString() + "_corvaneCache.plist");
}

void CVStatsInternal::loadCache()
{
    m_cacheFile.with([&](CacheFile& file) {
        if (file.read)
            return;
        // Set before the read, so a file that fails to read or parse is not tried again; it counts
        // as empty, and later saves may replace it.
        file.read = true;
        auto bytes = ns::Files::read(cacheFile());
        auto root = bytes ? ns::PropertyList::propertyListWithData(*bytes) : std::nullopt;
        ns::Value body = ns::Value::object();
        std::string savedPending;
        if (root && root->is_object()) {
            if (root->contains("body") && (*root)["body"].is_object())
                body = (*root)["body"];
            if (root->contains("pending") && (*root)["pending"].is_string())
                savedPending = (*root)["pending"].get<std::string>();
        }
        Records loaded;
        if (root && root->is_object() && root->contains("session")) {
            // Saves write this entry only while a session is under way, so finding it means the
            // earlier run had no save after that session ended.
            if (auto record = interruptedSession((*root)["session"]))
                loaded.terminates.push_back(record);
        }
        unarchiveInto(body, "launch", loaded.launches);
        unarchiveInto(body, "terminate", loaded.terminates);
        unarchiveInto(body, "event", loaded.events);
        unarchiveInto(body, "ekv", loaded.ekv);
        // Saved errors are taken over only while the app version is unchanged. After an update, or
        // with no stored version, they stay behind in the file and vanish with the next save.
        auto savedVersion = defaults().stringForKey(kAppVersionKey);
        if (savedVersion && ns::equalsIgnoringCase(*savedVersion, CVANUtil::appVersionString()))
            unarchiveInto(body, "error", loaded.errors);

        // The marks name the envelope that was pending at the save: while its
        // file is there they stand; otherwise its records go into a new one.
        auto& envelope = CVStatsEnvelope::shared();
        std::string pendingOnDisk;
        if (envelope.hasPendingFile())
            pendingOnDisk = CVStatsEnvelope::guidOf(ns::Files::read(envelope.envelopeFile()).value_or(""));
        // Both guids are empty when nothing was pending, so equality alone is not enough.
        bool marksStand = !savedPending.empty() && savedPending == pendingOnDisk;
        forEachList(loaded, loaded, [&](auto& list, const auto&) {
            for (auto& record : list)
                record->setSendingFlag(marksStand && record->sendingFlag());
        });

        // Launch records alone do not travel.
        m_earlierRunWaiting.set(loaded.size() > loaded.launches.size() || envelope.hasPendingFile());
        // Saves are allowed from here on, but one waiting for m_cacheFile runs only after the
        // merge below and so sees the earlier records.
        file.loaded = true;
        m_state.with([&](State& state) {
            if (marksStand)
                state.pendingGuid = savedPending;
            forEachList(state.records, loaded,
                [](auto& to, const auto& from) { to.insert(to.end(), from.begin(), from.end()); });
            if (!savedVersion)
                state.records.errors.clear();
        });
    });
}

bool CVStatsInternal::earlierRunWaiting() const { return m_earlierRunWaiting.get(); }

void CVStatsInternal::saveCacheFile()
{
    m_cacheFile.with([this](CacheFile& file) { saveCacheFileLocked(file); });
}

void CVStatsInternal::saveAtSessionEnd()
{
    if (hasJob())
        m_saveBackgroundTask.begin({});
    saveCacheFile();
}

void CVStatsInternal::saveCacheFileLocked(CacheFile& file)
{
    // The caller holds m_cacheFile. A closed store no longer owns the file, and one not yet loaded
    // would lose what is in it.
    if (file.closed || !file.loaded)
        return;
    if (!file.writers)
        file.writers = std::make_unique<SaveWriters>();
    SaveWriters& writers = *file.writers;
    // Copied into the memory the last save's copies took.
    Records& records = writers.records;
    auto& pages = writers.pages;
    std::string pending;
    std::optional<OpenSession> openSession;
    // A session counts as open after launch and in the foreground. The time of this save becomes
    // its provisional end, which interruptedSession uses if no later save replaces it.
    if (launchHasBegan() && !appInBackground())
        openSession = OpenSession { sessionID(), lastLaunchTime(), ns::Clock::current().now() };
    m_state.with([&](const State& state) {
        records = state.records;
        pending = state.pendingGuid;
        if (openSession)
            pages = state.pageViews;
        for (const auto& record : state.holding) {
            if (auto event = std::dynamic_pointer_cast<CVANEvent>(record))
                records.events.push_back(event);
            else if (auto ekv = std::dynamic_pointer_cast<CVANEkv>(record))
                records.ekv.push_back(ekv);
        }
    });
    auto path = cacheFile();
    // With an open session the file is written even without records, so that a kill still leaves
    // the session to report.
    if (records.empty() && !openSession) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        CVANStepHook::reached("cache removed");
        releaseSaveWriters(file);
        return;
    }
    // Straight into the file's bytes, each list's archive too.
    ns::BinaryPropertyListWriter& writer = writers.file;
    // Gives the writer the last file's buffer to write into, so repeated saves reuse its memory.
    // The buffer comes back to fileBytes only after a successful finish.
    writer.reset(std::move(writers.fileBytes));
    std::vector<ns::BinaryPropertyListWriter::Entry> body;
    auto put = [&](const char* key, const auto& list) {
        if (list.empty())
            return;
        // The archive is added before its key, as the file always had them.
        const auto archive = archiveList(list, writers.archive, writer);
        body.emplace_back(writer.string(key), archive);
    };
    put("launch", records.launches);
    put("terminate", records.terminates);
    put("event", records.events);
    put("error", records.errors);
    put("ekv", records.ekv);
    std::vector<ns::BinaryPropertyListWriter::Entry> root { { writer.string("body"), writer.dictionary(body) } };
    // Each value is added before its key, as files have always had them (the
    // order of a call's arguments is the compiler's choice, so it is spelt out).
    if (!pending.empty()) {
        const auto value = writer.string(pending);
        root.emplace_back(writer.string("pending"), value);
    }
    if (openSession) {
        const auto value = writeSession(writer, *openSession, pages);
        root.emplace_back(writer.string("session"), value);
    }
    auto bytes = writer.finish(writer.dictionary(root));
    if (bytes) {
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        CVANStepHook::reached("cache archived");
        ns::Error error;
        if (!ns::Files::writeAtomically(path, { reinterpret_cast<const char*>(bytes->data()), bytes->size() }, &error))
            cvanLog("the record cache could not be written: %@", error.localizedDescription());
        CVANStepHook::reached("cache written");
        writers.fileBytes = std::move(*bytes);
    } else {
        cvanLog("the record cache could not be archived; the last saved file stays");
    }
    // The writers live on from save to save only while a session is open; otherwise their memory
    // is given up now.
    if (!openSession) {
        releaseSaveWriters(file);
        return;
    }
    // The records go with the store, not with the next save.
    forEachList(records, records, [](auto& list, const auto&) { list.clear(); });
    pages.clear();
}

void CVStatsInternal::releaseSaveWriters(CacheFile& file)
{
    if (!file.writers)
        return;
    // Read before the reset destroys the buffer. It is the size of the buffer kept from the last
    // file, and as malloc_trim goes over the whole heap, small files do not trigger it.
    const std::size_t size = file.writers->fileBytes.size();
    file.writers.reset();
    // The freed memory stays with the allocator, in the arena of whichever
    // thread saved, unless a large file's is handed back.
    if (size >= kTrimAfterBytes)
        malloc_trim(0);
}

double CVStatsInternal::saveDelayAfter(double lastSaveSeconds)
{
    // The longer a save took, the longer the wait before the next: its time divided by
    // kSaveTimeShare, held within two limits. A save time of 0 gives 0 and is raised to
    // kSaveDelaySeconds; a very slow save stops at kMaxSaveDelaySeconds.
    return std::clamp(lastSaveSeconds / kSaveTimeShare, kSaveDelaySeconds, kMaxSaveDelaySeconds);
}

void CVStatsInternal::scheduleSave()
{
    double delay = kSaveDelaySeconds;
    if (m_state.with([&](State& state) {
            delay = saveDelayAfter(state.lastSaveSeconds);
            // Only the call that turns the flag from false to true queues a save; ten records
            // added during the delay share one write.
            return std::exchange(state.saveScheduled, true);
        }))
        return;
    // The block holds a weak reference, so a waiting save does not keep a replaced store alive.
    // weak_from_this works only while a shared_ptr owns the store.
    m_saveQueue->after(delay, [weak = weak_from_this()] {
        auto store = weak.lock();
        if (!store)
            return;
        // Cleared before the save, so a record added while the file is being written schedules
        // another one. Cleared afterwards, that record could stay off the disk.
        store->m_state.with([](State& state) { state.saveScheduled = false; });
        const double started = ns::Clock::current().monotonic();
        store->saveCacheFile();
        const double took = ns::Clock::current().monotonic() - started;
        store->m_state.with([&](State& state) { state.lastSaveSeconds = took; });
    });
}

void CVStatsInternal::waitForScheduledSave()
{
    // An empty block on the serial queue returns only after the blocks queued ahead of it. Calling
    // this from the save queue itself would wait forever.
    m_saveQueue->sync([] {});
}

// ---- Upload job ------------------------------------------------------------------

std::optional<std::string> CVStatsInternal::beginPerformJob()
{
    // Test and set in one step, so two threads cannot both start a job. After a body is returned
    // the flag stays set, and markJobDone does not clear it either: the caller must finish with
    // endJob, or no further job starts.
    if (m_state.with([](State& state) { return std::exchange(state.jobRunning, true); }))
        return std::nullopt;
    // The text is built before records are dropped or marked, so it covers the records in memory
    // rather than what the envelope carries.
    if (CVStatsApp::shared().logEnabled())
        updateJson();
    // The file lock is held from building to saving, so no other save comes between the new marks
    // and the envelope they belong to.
    auto envelope = m_cacheFile.with([this](CacheFile& file) {
        auto& builder = CVStatsEnvelope::shared();
        auto built = builder.loadEnvelopeData(snapshot());
        if (built && !built->pending) {
            dropUnsendable(built->unsendable);
            markSending(built->records, built->guid);
            CVANStepHook::reached("envelope built");
            // The marks are on disk before the envelope is: a kill in between
            // leaves marks without their envelope, which do not count.
            saveCacheFileLocked(file);
            builder.saveEnvelopeFile();
            CVANStepHook::reached("envelope saved");
        } else if (!builder.hasPendingFile()) {
            // There is no pending file, perhaps because it was too old or too large and was
            // deleted, so its guid must not be saved any longer.
            m_state.with([](State& state) { state.pendingGuid.clear(); });
        }
        return built;
    });
    // No envelope, or a body too short to be one, ends the job at once, so that a later call can
    // try again.
    if (!envelope || envelope->body.size() < kMinArchiveBytes) {
        endJob();
        return std::nullopt;
    }
    m_earlierRunWaiting.set(false);
    cvanLog("(Request  Applog) content=%@", json());
    return std::move(envelope->body);
}

bool CVStatsInternal::jobRunning() const
{
    return m_state.with([](const State& state) { return state.jobRunning; });
}

void CVStatsInternal::endJob()
{
    m_state.with([](State& state) { state.jobRunning = false; });
}

// Call only once the upload is accepted: the marked records are deleted for good, in memory and on
// disk.
void CVStatsInternal::markJobDone()
{
    updateSerialNum(1);
    CVStatsThrift::shared().saveIdTracking();
    setLastPostDate();
    CVANStepHook::reached("accepted");
    m_cacheFile.with([this](CacheFile& file) {
        removeMarkedRecords();
        m_state.with([](State& state) { state.pendingGuid.clear(); });
        // The delivered records leave the file before their envelope does: a
        // kill in between sends the same envelope again, never its records in a
        // new one.
        saveCacheFileLocked(file);
        CVStatsEnvelope::shared().removePendingFile();
        CVANStepHook::reached("pending removed");
    });
    m_json.set({});
}

// Gives up the pending envelope but keeps its records for a new one. Their flags may stay set:
// markSending sets them anew, and after a restart loadCache clears marks whose envelope file is
// missing.
void CVStatsInternal::removeEnvelopeData()
{
    m_cacheFile.with([this](const CacheFile&) {
        CVStatsEnvelope::shared().removePendingFile();
        m_state.with([](State& state) { state.pendingGuid.clear(); });
    });
}

// ---- Counters ---------------------------------------------------------------------

void CVStatsInternal::updateSerialNum(int n) { CVStatsEnvelope::advanceSerialNum(n); }

void CVStatsInternal::setLastPostDate()
{
    defaults().setObject(CVANUtil::dateString(), kLastPostDateKey);
    defaults().setDouble(ns::Clock::current().now(), kLastPostIntervalKey);
}

void CVStatsInternal::incrementRequest(bool success, int milliseconds)
{
    incrementRequestNumber(success);
    logLastRequestTime(milliseconds);
}

void CVStatsInternal::incrementRequestNumber(bool success)
{
    const char* key = success ? kSuccessfulRequestsKey : kFailedRequestsKey;
    defaults().setInteger(defaults().integerForKey(key) + 1, key);
}

void CVStatsInternal::logLastRequestTime(int milliseconds)
{
    // A time below 1 ms leaves the last stored time in place.
    if (milliseconds < 1)
        return;
    defaults().setInteger(milliseconds, kLastRequestSpentKey);
}

// ---- Diagnostics -------------------------------------------------------------------

ns::Value CVStatsInternal::header() const
{
    auto& app = CVStatsApp::shared();
    ns::Value header = ns::Value::object();
    header["appkey"] = app.appid();
    header["channel"] = app.channel();
    header["sdk_type"] = CVANUtil::sdkTypeString();
    header["os"] = CVANUtil::osString();
    header["os_version"] = CVANUtil::osVersionString();
    header["sdk_version"] = CVANUtil::sdkVersionString();
    header["app_version"] = CVANUtil::appVersionString();
    header["sv"] = CVANUtil::appShortVersionString();
    header["device_model"] = CVANUtil::deviceModelString();
    header["mc"] = CVANUtil::deviceMacAddressString();
    header["device_id"] = CVANUtil::sharedUDIDString();
    // This and the later optional values are left out when empty, so a reader finds no key instead
    // of an empty string.
    if (auto idfa = CVANUtil::idfa(); !idfa.empty())
        header["idfa"] = idfa;
    if (auto idfv = CVANUtil::idfv(); !idfv.empty() && idfv != "00000000-0000-0000-0000-000000000000")
        header["idfv"] = idfv;
    header["resolution"] = CVANUtil::resolutionString();
    header["access"] = CVANUtil::accessString();
    header["is_jailbroken"] = CVANUtil::isDeviceJailBreak();
    header["carrier"] = CVANUtil::carrierString();
    header["country"] = CVANUtil::countryString();
    header["timezone"] = CVANUtil::timezone();
    header["language"] = CVANUtil::languageString();
    header["package_name"] = CVANUtil::appPackageNameString();
    header["display_name"] = CVANUtil::appDisplayNameString();
    if (std::string type = m_wrapperType.get(); !type.empty())
        header["wrapper_type"] = type;
    if (std::string version = m_wrapperVersion.get(); !version.empty())
        header["wrapper_version"] = version;
    return header;
}

void CVStatsInternal::updateJson()
{
    auto records = snapshot();
    ns::Value body = ns::Value::object();
    appendAttributes(body, "launch", records.launches);
    appendAttributes(body, "terminate", records.terminates);
    appendAttributes(body, "event", records.events);
    appendAttributes(body, "error", records.errors);
    // Both types share the ekv list, so each takes its own pass and groups its records by session:
    // records a and b of session s1 and c of s2 give {"s1": [a, b], "s2": [c]}.
    for (const char* type : { "ekv", "gkv" }) {
        ns::Value bySession = ns::Value::object();
        for (const auto& record : records.ekv) {
            if (record->type() == type)
                bySession[record->session_id()].push_back(record->attributes());
        }
        if (!bySession.empty())
            body[type] = bySession;
    }
    // With nothing to show, the text of the last call stays in place.
    if (body.empty())
        return;
    auto text = CVANUtil::JSONFragment(ns::Value { { "header", header() }, { "body", body } });
    m_json.set(text.value_or(""));
}

std::string CVStatsInternal::json() const { return m_json.get(); }

void CVStatsInternal::setWrapperType(std::string type) { m_wrapperType.set(std::move(type)); }

void CVStatsInternal::setWrapperVersion(std::string version) { m_wrapperVersion.set(std::move(version)); }

ns::Value CVStatsInternal::errorSupportInfo() const { return m_errorSupportInfo.get(); }

void CVStatsInternal::updateErrorSupportInfo(const ns::Value& info)
{
    // Null is ignored, so the last info stays; an empty object would replace it.
    if (info.is_null())
        return;
    shared().m_errorSupportInfo.set(info);
}
