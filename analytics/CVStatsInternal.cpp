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
#include "analytics/CVStatsEnvelope.h"
#include "analytics/CVStatsThrift.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <unordered_set>

namespace {

std::mutex& sharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<CVStatsInternal>& sharedStore()
{
    static std::unique_ptr<CVStatsInternal> store;
    return store;
}

template <class T>
std::optional<ns::Data> archiveList(const std::vector<std::shared_ptr<T>>& list)
{
    ns::KeyedArchiver archiver;
    archiver.encodeObjects(list, ns::KeyedArchiver::kRootKey);
    return archiver.encodedData();
}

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

template <class T>
void removeFlagged(std::vector<std::shared_ptr<T>>& list)
{
    std::erase_if(list, [](const auto& record) { return record->sendingFlag(); });
}

template <class T>
void appendAttributes(ns::Value& body, const char* key, const std::vector<std::shared_ptr<T>>& list)
{
    if (list.empty())
        return;
    ns::Value rendered = ns::Value::array();
    for (const auto& record : list)
        rendered.push_back(record->attributes());
    body[key] = rendered;
}

ns::UserDefaults& defaults() { return ns::UserDefaults::standard(); }

}  // namespace

bool CVStatsInternal::Records::empty() const
{
    return launches.empty() && terminates.empty() && events.empty() && ekv.empty() && errors.empty();
}

std::size_t CVStatsInternal::Records::size() const
{
    return launches.size() + terminates.size() + events.size() + ekv.size() + errors.size();
}

CVStatsInternal& CVStatsInternal::shared()
{
    std::lock_guard lock(sharedMutex());
    if (!sharedStore())
        sharedStore() = std::make_unique<CVStatsInternal>();
    return *sharedStore();
}

void CVStatsInternal::resetShared()
{
    std::lock_guard lock(sharedMutex());
    sharedStore().reset();
}

CVStatsInternal::CVStatsInternal()
    : m_sessionID(CVANUtil::sessionId())
    , m_sendLogQueue(gcd::Queue::serial("analytics.send"))
    , m_otherQueue(gcd::Queue::concurrent("analytics.other"))
{
    m_memoryHoldsCache = !std::filesystem::exists(cacheFile());
}

CVStatsInternal::~CVStatsInternal() = default;

// ---- Session state -------------------------------------------------------------

std::string CVStatsInternal::sessionID() const { return m_sessionID.get(); }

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

void CVStatsInternal::addLaunch(std::shared_ptr<CVANLaunch> record)
{
    appendUnderLock(m_records.launches, std::move(record));
}

void CVStatsInternal::addTerminate(std::shared_ptr<CVANTerminate> record)
{
    appendUnderLock(m_records.terminates, std::move(record));
}

void CVStatsInternal::addEvent(std::shared_ptr<CVANEvent> record)
{
    appendUnderLock(m_records.events, std::move(record));
}

void CVStatsInternal::addEkv(std::shared_ptr<CVANEkv> record) { appendUnderLock(m_records.ekv, std::move(record)); }

void CVStatsInternal::addError(std::shared_ptr<CVANError> record)
{
    appendUnderLock(m_records.errors, std::move(record));
}

void CVStatsInternal::addToHolding(std::shared_ptr<CVANBaseEvent> record)
{
    appendUnderLock(m_holding, std::move(record));
}

void CVStatsInternal::moveHoldingIntoLists()
{
    std::lock_guard lock(m_mutex);
    for (auto& record : m_holding) {
        if (auto event = std::dynamic_pointer_cast<CVANEvent>(record))
            m_records.events.push_back(std::move(event));
        else if (auto ekv = std::dynamic_pointer_cast<CVANEkv>(record))
            m_records.ekv.push_back(std::move(ekv));
    }
    m_holding.clear();
}

CVStatsInternal::Records CVStatsInternal::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

bool CVStatsInternal::hasJob() const
{
    std::lock_guard lock(m_mutex);
    return !m_records.empty();
}

template <typename Record>
void CVStatsInternal::beginTimed(TimedTable<Record>& table, const std::string& key, std::shared_ptr<Record> record)
{
    std::lock_guard lock(m_mutex);
    auto& list = table[key];
    list.insert(list.begin(), std::move(record));
}

template <typename Record>
std::shared_ptr<Record> CVStatsInternal::takeTimed(TimedTable<Record>& table, const std::string& key)
{
    std::lock_guard lock(m_mutex);
    auto found = table.find(key);
    if (found == table.end() || found->second.empty())
        return nullptr;
    auto record = found->second.front();
    found->second.erase(found->second.begin());
    return record;
}

void CVStatsInternal::beginTimedEvent(const std::string& key, std::shared_ptr<CVANEvent> record)
{
    beginTimed(m_eventBeginTimes, key, std::move(record));
}

std::shared_ptr<CVANEvent> CVStatsInternal::takeTimedEvent(const std::string& key)
{
    return takeTimed(m_eventBeginTimes, key);
}

void CVStatsInternal::beginTimedEkv(const std::string& key, std::shared_ptr<CVANEkv> record)
{
    beginTimed(m_ekvBeginTimes, key, std::move(record));
}

std::shared_ptr<CVANEkv> CVStatsInternal::takeTimedEkv(const std::string& key)
{
    return takeTimed(m_ekvBeginTimes, key);
}

void CVStatsInternal::removeInstanceData()
{
    std::lock_guard lock(m_mutex);
    m_records = {};
    m_eventBeginTimes.clear();
}

void CVStatsInternal::clearData()
{
    m_json.set({});
    std::lock_guard lock(m_mutex);
    if (m_jobRunning)
        return;
    m_records = {};
    m_eventBeginTimes.clear();
    m_memoryHoldsCache = false;
}

void CVStatsInternal::removeMarkedRecords()
{
    std::lock_guard lock(m_mutex);
    removeFlagged(m_records.launches);
    removeFlagged(m_records.terminates);
    removeFlagged(m_records.events);
    removeFlagged(m_records.ekv);
    removeFlagged(m_records.errors);
}

void CVStatsInternal::markSending(const Records& included)
{
    std::lock_guard lock(m_mutex);
    auto mark = [](const auto& all, const auto& chosen) {
        std::unordered_set<const void*> included;
        for (const auto& record : chosen)
            included.insert(record.get());
        for (const auto& record : all)
            record->setSendingFlag(included.count(record.get()) > 0);
    };
    mark(m_records.launches, included.launches);
    mark(m_records.terminates, included.terminates);
    mark(m_records.events, included.events);
    mark(m_records.ekv, included.ekv);
    mark(m_records.errors, included.errors);
}

void CVStatsInternal::dropUnsendable(const std::shared_ptr<CVANBaseEvent>& record)
{
    {
        std::lock_guard lock(m_mutex);
        auto drop = [&](auto& list) { std::erase_if(list, [&](const auto& item) { return item == record; }); };
        drop(m_records.launches);
        drop(m_records.terminates);
        drop(m_records.events);
        drop(m_records.ekv);
        drop(m_records.errors);
    }
    cvanLog("a %@ record is too large for any upload and was dropped", record->type());
    defaults().setInteger(defaults().integerForKey(kDroppedRecordsKey) + 1, kDroppedRecordsKey);
    defaults().synchronize();
}

// ---- Cache file ------------------------------------------------------------------

std::filesystem::path CVStatsInternal::cacheFile() const
{
    return ns::AppHome::cachesDirectory() / ("." + CVANUtil::appPackageNameString() + "_corvaneCache.plist");
}

void CVStatsInternal::loadCache()
{
    std::lock_guard saving(m_saveMutex);
    loadCacheLocked();
}

void CVStatsInternal::reloadFromCache()
{
    std::lock_guard saving(m_saveMutex);
    removeInstanceData();
    moveHoldingIntoLists();
    loadCacheLocked();
}

void CVStatsInternal::loadCacheLocked()
{
    auto bytes = ns::Files::read(cacheFile());
    auto root = bytes ? ns::PropertyList::propertyListWithData(*bytes) : std::nullopt;
    ns::Value body = ns::Value::object();
    if (root && root->is_object() && root->contains("body") && (*root)["body"].is_object())
        body = (*root)["body"];
    Records loaded;
    unarchiveInto(body, "launch", loaded.launches);
    unarchiveInto(body, "terminate", loaded.terminates);
    unarchiveInto(body, "event", loaded.events);
    unarchiveInto(body, "ekv", loaded.ekv);
    auto savedVersion = defaults().stringForKey(kAppVersionKey);
    bool sameVersion = savedVersion && ns::equalsIgnoringCase(*savedVersion, CVANUtil::appVersionString());
    if (sameVersion)
        unarchiveInto(body, "error", loaded.errors);

    std::lock_guard lock(m_mutex);
    m_memoryHoldsCache = true;
    auto append = [](auto& to, auto& from) { to.insert(to.end(), from.begin(), from.end()); };
    append(m_records.launches, loaded.launches);
    append(m_records.terminates, loaded.terminates);
    append(m_records.events, loaded.events);
    append(m_records.ekv, loaded.ekv);
    if (!savedVersion)
        m_records.errors.clear();
    else
        append(m_records.errors, loaded.errors);
}

std::optional<std::string> CVStatsInternal::archiveCacheLocked(const Records& records) const
{
    ns::Value body = ns::Value::object();
    auto put = [&](const char* key, const auto& list) {
        if (list.empty())
            return true;
        auto data = archiveList(list);
        if (!data)
            return false;
        body[key] = ns::Value::binary(std::move(*data));
        return true;
    };
    if (!put("launch", records.launches) || !put("terminate", records.terminates) || !put("event", records.events)
        || !put("error", records.errors) || !put("ekv", records.ekv))
        return std::nullopt;
    return ns::PropertyList::dataWithPropertyList(ns::Value { { "body", body } }, ns::PropertyList::Format::Binary);
}

void CVStatsInternal::saveCacheFile()
{
    std::lock_guard saving(m_saveMutex);
    saveCacheFileLocked();
}

void CVStatsInternal::saveCacheFileAndRemoveInstanceData()
{
    std::lock_guard saving(m_saveMutex);
    saveCacheFileLocked();
    removeInstanceData();
    std::lock_guard lock(m_mutex);
    m_memoryHoldsCache = false;
}

void CVStatsInternal::saveCacheFileLocked()
{
    CVStatsEnvelope::shared().saveEnvelopeFile();
    Records records;
    {
        std::lock_guard lock(m_mutex);
        if (!m_memoryHoldsCache)
            return;
        records = m_records;
    }
    auto path = cacheFile();
    if (records.empty()) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return;
    }
    auto bytes = archiveCacheLocked(records);
    if (!bytes) {
        cvanLog("the record cache could not be archived; the last saved file stays");
        return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    CVANStepHook::reached("cache archived");
    ns::Error error;
    if (!ns::Files::writeAtomically(path, *bytes, &error))
        cvanLog("the record cache could not be written: %@", error.localizedDescription());
    CVANStepHook::reached("cache written");
}

void CVStatsInternal::saveCacheAndClean(bool clean)
{
    // Nothing in memory: what the file holds (an upload in the background may
    // just have moved the records there) stays as it is.
    if (!hasJob())
        return;
    saveCacheFile();
    if (clean)
        clearData();
}

// ---- Upload job ------------------------------------------------------------------

std::optional<std::string> CVStatsInternal::beginPerformJob()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_jobRunning)
            return std::nullopt;
        m_jobRunning = true;
        if (m_records.empty()) {
            m_jobRunning = false;
            return std::nullopt;
        }
    }
    if (CVStatsApp::shared().logEnabled())
        updateJson();
    auto body = CVStatsEnvelope::shared().loadEnvelopeData();
    if (!body || body->size() < kMinArchiveBytes) {
        endJob();
        return std::nullopt;
    }
    cvanLog("(Request  Applog) content=%@", json());
    return body;
}

bool CVStatsInternal::jobRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_jobRunning;
}

void CVStatsInternal::endJob()
{
    std::lock_guard lock(m_mutex);
    m_jobRunning = false;
}

void CVStatsInternal::markJobDone()
{
    updateSerialNum(1);
    CVStatsThrift::shared().saveIdTracking();
    setLastPostDate();
    removeSentData();
    // The saved cache must not bring the delivered records back.
    if (std::filesystem::exists(cacheFile()))
        saveCacheFile();
}

void CVStatsInternal::removeSentData()
{
    removeEnvelopeData();
    removeMarkedRecords();
    m_json.set({});
}

void CVStatsInternal::removeEnvelopeData()
{
    CVStatsEnvelope::shared().removePendingFile();
}

// ---- Counters ---------------------------------------------------------------------

void CVStatsInternal::updateSerialNum(int n)
{
    defaults().setInteger(defaults().integerForKey(kSerialNumKey) + n, kSerialNumKey);
    defaults().synchronize();
}

void CVStatsInternal::setLastPostDate()
{
    defaults().setObject(CVANUtil::dateString(), kLastPostDateKey);
    defaults().setDouble(ns::Clock::current().now(), kLastPostIntervalKey);
    defaults().synchronize();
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
    defaults().synchronize();
}

void CVStatsInternal::logLastRequestTime(int milliseconds)
{
    if (milliseconds < 1)
        return;
    defaults().setInteger(milliseconds, kLastRequestSpentKey);
    defaults().synchronize();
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
    for (const char* type : { "ekv", "gkv" }) {
        ns::Value bySession = ns::Value::object();
        for (const auto& record : records.ekv) {
            if (record->type() == type)
                bySession[record->session_id()].push_back(record->attributes());
        }
        if (!bySession.empty())
            body[type] = bySession;
    }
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
    if (info.is_null())
        return;
    shared().m_errorSupportInfo.set(info);
}
