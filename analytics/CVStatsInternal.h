#pragma once
// The record store: every record not yet delivered, the cache file that
// keeps them between runs, the upload job's body, and the request counters
// and dates in the user defaults.
//
// One mutex guards every list, the holding list, the timed-event tables and
// the session id; building and saving work on snapshots taken under it. The
// cache file is rewritten whole (atomically) whenever the set of records it
// should hold changes at a save, and is never deleted before a rewrite, so a
// kill at any moment loses no saved record and duplicates none. Callable
// from any thread.

#include "platform/foundation/Guarded.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CVANBaseEvent;
class CVANEkv;
class CVANError;
class CVANEvent;
class CVANLaunch;
class CVANTerminate;

namespace gcd {
class Queue;
}

class CVStatsInternal {
public:
    static CVStatsInternal& shared();
    // A fresh store, as in a new process (tests). The old one must be idle.
    static void resetShared();

    struct Records {
        std::vector<std::shared_ptr<CVANLaunch>> launches;
        std::vector<std::shared_ptr<CVANTerminate>> terminates;
        std::vector<std::shared_ptr<CVANEvent>> events;
        std::vector<std::shared_ptr<CVANEkv>> ekv;
        std::vector<std::shared_ptr<CVANError>> errors;
        bool empty() const;
        std::size_t size() const;
    };

    // ---- Session state -----------------------------------------------------
    std::string sessionID() const;
    void setSessionID(std::string sessionID);
    double lastLaunchTime() const;
    void setLastLaunchTime(double seconds);
    bool appInBackground() const;
    void setAppInBackground(bool background);
    bool launchHasBegan() const;
    void setLaunchHasBegan(bool began);
    // The termination notification has been seen.
    bool appBeKilling() const;
    void setAppBeKilling(bool killing);

    // ---- Records -----------------------------------------------------------
    void addLaunch(std::shared_ptr<CVANLaunch> record);
    void addTerminate(std::shared_ptr<CVANTerminate> record);
    void addEvent(std::shared_ptr<CVANEvent> record);
    void addEkv(std::shared_ptr<CVANEkv> record);
    void addError(std::shared_ptr<CVANError> record);
    // Events made in the background or before the first launch record wait
    // here until the next session start.
    void addToHolding(std::shared_ptr<CVANBaseEvent> record);
    // Moves the held events into the event and key-value lists.
    void moveHoldingIntoLists();
    Records snapshot() const;
    bool hasJob() const;

    // Timed events, newest first per key.
    void beginTimedEvent(const std::string& key, std::shared_ptr<CVANEvent> record);
    std::shared_ptr<CVANEvent> takeTimedEvent(const std::string& key);
    void beginTimedEkv(const std::string& key, std::shared_ptr<CVANEkv> record);
    std::shared_ptr<CVANEkv> takeTimedEkv(const std::string& key);

    // Empties the five lists and the timed events (not the timed key-value
    // events, not the holding list).
    void removeInstanceData();
    // removeInstanceData unless an upload job is running.
    void clearData();
    void removeMarkedRecords();
    // Marks exactly the given records as going into the upload now built.
    void markSending(const Records& included);
    // Removes one record that can never be sent, and counts it.
    void dropUnsendable(const std::shared_ptr<CVANBaseEvent>& record);

    // ---- Cache file ---------------------------------------------------------
    std::filesystem::path cacheFile() const;
    // Appends the saved records after those in memory. Saved errors come back
    // only when "CVAppVersion" equals the running version. The file stays
    // until the next save rewrites it.
    void loadCache();
    // At a session start: memory becomes the held events and the saved
    // records, with no save in between.
    void reloadFromCache();
    // Writes the pending envelope file, then the cache file (or deletes it
    // when there are no records). Synchronous.
    void saveCacheFile();
    // When records are in memory: saveCacheFile, then clearData when `clean`.
    void saveCacheAndClean(bool clean);
    // Saves and then empties memory, with no reload in between.
    void saveCacheFileAndRemoveInstanceData();

    // ---- Upload job -----------------------------------------------------------
    // Marks the job running; the body when there is something to send (at
    // least 11 bytes), else nothing and the job ends.
    std::optional<std::string> beginPerformJob();
    bool jobRunning() const;
    void endJob();
    // After an accepted upload: serial + 1, identity tracking saved, last post
    // date, pending file and sent records removed, cache file rewritten.
    void markJobDone();
    void removeSentData();
    void removeEnvelopeData();

    // ---- Counters in the user defaults -----------------------------------
    void updateSerialNum(int n);
    void setLastPostDate();
    void incrementRequest(bool success, int milliseconds);
    void incrementRequestNumber(bool success);
    void logLastRequestTime(int milliseconds);

    // ---- Diagnostics ------------------------------------------------------------
    ns::Value header() const;
    // Refreshes json() from the lists; only while logging is on.
    void updateJson();
    std::string json() const;
    void setWrapperType(std::string type);
    void setWrapperVersion(std::string version);
    ns::Value errorSupportInfo() const;
    static void updateErrorSupportInfo(const ns::Value& info);

    std::shared_ptr<gcd::Queue> sendLogQueue() const { return m_sendLogQueue; }
    std::shared_ptr<gcd::Queue> otherQueue() const { return m_otherQueue; }

    static constexpr const char* kSerialNumKey = "cvSerialNum";
    static constexpr const char* kLastPostDateKey = "lastPostDate";
    static constexpr const char* kLastPostIntervalKey = "lastPostInterval";
    static constexpr const char* kSuccessfulRequestsKey = "cvSuccessfulRequests";
    static constexpr const char* kFailedRequestsKey = "cvFailedRequests";
    static constexpr const char* kLastRequestSpentKey = "cvLastRequestSpentMS";
    static constexpr const char* kAppVersionKey = "CVAppVersion";
    static constexpr const char* kDroppedRecordsKey = "cvDroppedRecords";
    // Archived lists shorter than this hold nothing.
    static constexpr std::size_t kMinArchiveBytes = 11;

    CVStatsInternal();
    ~CVStatsInternal();

private:
    // Takes m_mutex and appends to one of its lists.
    template <typename Record>
    void appendUnderLock(std::vector<std::shared_ptr<Record>>& list, std::shared_ptr<Record> record)
    {
        std::lock_guard lock(m_mutex);
        list.push_back(std::move(record));
    }
    // Begun timed records by key, the newest first; each function takes
    // m_mutex.
    template <typename Record>
    using TimedTable = std::map<std::string, std::vector<std::shared_ptr<Record>>>;
    template <typename Record>
    void beginTimed(TimedTable<Record>& table, const std::string& key, std::shared_ptr<Record> record);
    template <typename Record>
    std::shared_ptr<Record> takeTimed(TimedTable<Record>& table, const std::string& key);
    std::optional<std::string> archiveCacheLocked(const Records& records) const;
    // With m_saveMutex held.
    void loadCacheLocked();
    void saveCacheFileLocked();

    mutable std::mutex m_mutex;
    Records m_records;
    std::vector<std::shared_ptr<CVANBaseEvent>> m_holding;
    TimedTable<CVANEvent> m_eventBeginTimes;
    TimedTable<CVANEkv> m_ekvBeginTimes;
    ns::Guarded<std::string> m_sessionID;
    ns::Guarded<double> m_lastLaunchTime { 0 };
    ns::Guarded<bool> m_appInBackground { false };
    ns::Guarded<bool> m_launchHasBegan { false };
    ns::Guarded<bool> m_appBeKilling { false };
    bool m_jobRunning { false };
    // Memory holds every record the cache file holds, so a save may replace
    // the file. False once memory has been emptied after a save, until the
    // file is read again.
    bool m_memoryHoldsCache { true };
    ns::Guarded<std::string> m_json;
    ns::Guarded<std::string> m_wrapperType;
    ns::Guarded<std::string> m_wrapperVersion;
    ns::Guarded<ns::Value> m_errorSupportInfo { ns::Value::object() };
    // Serialises the cache file's reads and writes, which run outside m_mutex.
    std::mutex m_saveMutex;
    std::shared_ptr<gcd::Queue> m_sendLogQueue;
    std::shared_ptr<gcd::Queue> m_otherQueue;
};
