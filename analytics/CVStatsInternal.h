#pragma once
// The record store: every record not yet delivered, the cache file that
// keeps them between runs, the upload job's body, and the request counters
// and dates in the user defaults.
//
// Memory holds every undelivered record of the process; the cache file is
// a copy of it, read once per process and rewritten whole (atomically) at
// every save: a second after records are added (longer after a slow save,
// at most five seconds), at a session end, when an envelope is built (its
// records marked as in it) and when one is accepted (its records gone)
// before its pending file is deleted. A record marked in
// the file counts as in the pending envelope only while that envelope's file
// exists, so a kill at any step loses no saved record and a restart sends
// none twice in new envelopes (the pending one is sent again as it is). Each
// record is in one list. Callable from any thread: the lists live in one
// guarded state, the cache file's flags in another, whose lock is held while
// the file or the pending envelope changes.

#include "analytics/CVANRecords.h"
#include "analytics/CVStatsEnvelope.h"
#include "analytics/CVStatsThrift.h"
#include "platform/foundation/BinaryPropertyListWriter.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/HeldBackgroundTask.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CVANBaseEvent;

namespace gcd {
class Queue;
}

class CVStatsInternal : public std::enable_shared_from_this<CVStatsInternal> {
public:
    static CVStatsInternal& shared();
    // A fresh store, as in a new process (tests). The old one must be idle.
    static void resetShared();

    using Records = CVANRecords;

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
    // Each schedules a save.
    void addLaunch(std::shared_ptr<CVANLaunch> record);
    void addTerminate(std::shared_ptr<CVANTerminate> record);
    void addEvent(std::shared_ptr<CVANEvent> record);
    void addEkv(std::shared_ptr<CVANEkv> record);
    void addError(std::shared_ptr<CVANError> record);
    // Events made in the background wait here, and only here, until the next
    // session start.
    void addToHolding(std::shared_ptr<CVANBaseEvent> record);
    // Moves the held events into the event and key-value lists.
    void moveHoldingIntoLists();
    // The five lists (not the held events).
    Records snapshot() const;
    // Records in the lists, or a pending envelope to send.
    bool hasJob() const;
    // Page views finished in the session under way, until its terminate
    // record takes them. Saved with the records, with the session itself, so
    // a session that a crash or a kill ends is reported by the next run as
    // long as it had lasted at its last save.
    void addPageView(std::string name, double seconds);
    std::vector<std::pair<std::string, double>> takePageViews();

    // Timed events, newest first per key.
    void beginTimedEvent(const std::string& key, std::shared_ptr<CVANEvent> record);
    std::shared_ptr<CVANEvent> takeTimedEvent(const std::string& key);
    void beginTimedEkv(const std::string& key, std::shared_ptr<CVANEkv> record);
    std::shared_ptr<CVANEkv> takeTimedEkv(const std::string& key);
    // The timed events begun (not the timed key-value events): a session
    // start forgets them.
    void removeTimedEvents();

    // Empties the five lists and the timed events (tests).
    void removeInstanceData();
    void removeMarkedRecords();

    // ---- Cache file ---------------------------------------------------------
    std::filesystem::path cacheFile() const;
    // Once per store: appends the saved records after those in memory.
    // Saved errors come back only when "CVAppVersion" equals the running
    // version. Marks stay only on records of the pending envelope that is
    // still on disk.
    void loadCache();
    // Writes memory to the cache file (or deletes it when there are no
    // records). Synchronous; nothing before the file was read.
    void saveCacheFile();
    // The session end's save. With records or an envelope to keep it holds
    // a background task (one at a time), which only the allowance's end
    // finishes.
    void saveAtSessionEnd();
    ui::BackgroundTaskIdentifier backgroundTaskIdentifier() const { return m_saveBackgroundTask.identifier(); }
    // The save a second after records were added has run (tests).
    void waitForScheduledSave();
    // An earlier run left records or a pending envelope, and no upload has
    // been committed since.
    bool earlierRunWaiting() const;

    // ---- Upload job -----------------------------------------------------------
    // Marks the job running; the body when there is something to send (at
    // least 11 bytes), else nothing and the job ends. A new envelope's
    // records are marked and saved before its pending file is written.
    std::optional<std::string> beginPerformJob();
    bool jobRunning() const;
    void endJob();
    // After an accepted upload: serial + 1, identity tracking saved, last post
    // date; the sent records go and the cache file is rewritten, then the
    // defaults are written and the pending file goes.
    void markJobDone();
    // The pending envelope is finished with; its records go into the next.
    void removeEnvelopeData();

    // ---- Counters in the user defaults ----------------------------------------
    // Written behind; the removal of a pending envelope writes them at once.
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

    static constexpr const char* kSerialNumKey = CVStatsEnvelope::kSerialNumKey;
    static constexpr const char* kLastPostDateKey = "lastPostDate";
    static constexpr const char* kLastPostIntervalKey = "lastPostInterval";
    static constexpr const char* kSuccessfulRequestsKey = CVStatsThrift::kSuccessfulRequestsKey;
    static constexpr const char* kFailedRequestsKey = CVStatsThrift::kFailedRequestsKey;
    static constexpr const char* kLastRequestSpentKey = CVStatsThrift::kLastRequestSpentKey;
    static constexpr const char* kAppVersionKey = "CVAppVersion";
    static constexpr const char* kDroppedRecordsKey = "cvDroppedRecords";
    // Archived lists shorter than this hold nothing.
    static constexpr std::size_t kMinArchiveBytes = 11;
    // How long after records are added the cache file is rewritten: a
    // crash loses what came in that time. A save that took long (a day of
    // records in the foreground) waits longer, so that saving takes at most
    // kSaveTimeShare of the time, up to kMaxSaveDelaySeconds.
    static constexpr double kSaveDelaySeconds = 1.0;
    static constexpr double kMaxSaveDelaySeconds = 5.0;
    static constexpr double kSaveTimeShare = 0.05;
    // The wait before the next save when the last one took `lastSaveSeconds`.
    static double saveDelayAfter(double lastSaveSeconds);
    // A save in the foreground keeps what it wrote with (SaveWriters) for
    // the next; one in the background lets it go and, when the file was at
    // least this large, gives the freed memory back to the system.
    static constexpr std::size_t kTrimAfterBytes = 256 * 1024;

    CVStatsInternal();
    ~CVStatsInternal();

private:
    // Begun timed records by key, the newest first.
    template <typename Record>
    using TimedTable = std::map<std::string, std::vector<std::shared_ptr<Record>>>;

    // The records and what changes with them.
    struct State {
        Records records;
        std::vector<std::shared_ptr<CVANBaseEvent>> holding;
        std::vector<std::pair<std::string, double>> pageViews;
        TimedTable<CVANEvent> eventBeginTimes;
        TimedTable<CVANEkv> ekvBeginTimes;
        // The pending envelope the marked records are in; empty when none.
        std::string pendingGuid;
        bool jobRunning { false };
        bool saveScheduled { false };
        // How long the last delayed save took.
        double lastSaveSeconds { 0 };
    };
    // What a save writes the file and each list's archive with, kept from
    // one save to the next with the memory it grew to while the app is in
    // the foreground: a day of records would otherwise take megabytes from
    // the system, and give them back, at every save a few seconds apart.
    struct SaveWriters {
        ns::BinaryPropertyListWriter file;
        ns::BinaryPropertyListWriter archive;
        ns::Data fileBytes;  // the last save's, written into by the next
        // What a save copies from the state (emptied after it, keeping
        // their memory).
        Records records;
        std::vector<std::pair<std::string, double>> pages;
    };
    // The cache file's flags. Its lock is held across each read or write of
    // the file and each change of the pending envelope, and taken before the
    // state's.
    struct CacheFile {
        bool read { false };
        // Memory holds what the file holds: it was read, or there was none.
        bool loaded { false };
        // The store was reset: a save it scheduled writes nothing.
        bool closed { false };
        // Between saves in the foreground.
        std::unique_ptr<SaveWriters> writers {};
    };

    // Appends to the list that `pick` chooses and schedules a save.
    template <typename Pick, typename Record>
    void append(Pick pick, std::shared_ptr<Record> record);
    template <typename Record>
    void beginTimed(TimedTable<Record> State::*table, const std::string& key, std::shared_ptr<Record> record);
    template <typename Record>
    std::shared_ptr<Record> takeTimed(TimedTable<Record> State::*table, const std::string& key);
    void scheduleSave();
    // Marks exactly the given records as in the pending envelope `guid`.
    void markSending(const Records& included, const std::string& guid);
    void dropUnsendable(const std::vector<std::shared_ptr<CVANBaseEvent>>& records);
    // Under the cache file's lock.
    void saveCacheFileLocked(CacheFile& file);
    // Lets the save's writers go (a save in the background).
    static void releaseSaveWriters(CacheFile& file);

    ns::Guarded<State> m_state;
    ns::Guarded<std::string> m_sessionID;
    ns::Guarded<double> m_lastLaunchTime { 0 };
    ns::Guarded<bool> m_appInBackground { false };
    ns::Guarded<bool> m_launchHasBegan { false };
    ns::Guarded<bool> m_appBeKilling { false };
    ns::Guarded<bool> m_earlierRunWaiting { false };
    ns::Guarded<std::string> m_json;
    ns::Guarded<std::string> m_wrapperType;
    ns::Guarded<std::string> m_wrapperVersion;
    ns::Guarded<ns::Value> m_errorSupportInfo { ns::Value::object() };
    ns::Guarded<CacheFile> m_cacheFile;
    std::shared_ptr<gcd::Queue> m_saveQueue;
    ui::HeldBackgroundTask m_saveBackgroundTask;
    std::shared_ptr<gcd::Queue> m_sendLogQueue;
    std::shared_ptr<gcd::Queue> m_otherQueue;
};
