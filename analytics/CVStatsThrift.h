#pragma once
// Builds the log entry of each upload from the records in the store, with
// the device, application and environment descriptions made once per
// process, the identity tracking record and the imprint the collector handed
// out; serialises and compresses it for the envelope; reads the collector's
// replies.
//
// An entry too large for one upload is split: the oldest records go first
// and the rest wait in the store for the next envelope; a single record too
// large for any upload is handed back for the store to drop. It is handed
// the records and calls neither the store nor the envelope builder.
// Callable from any thread; one build runs at a time.

#include "analytics/CVANRecords.h"
#include "platform/foundation/Guarded.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CVANBaseEvent;
class CVANEkv;
class CVANError;
class CVANEvent;
class CVANTerminate;
class CVTAppInfo;
class CVTActivateMsg;
class CVTDeviceInfo;
class CVTIdTracking;
class CVTImprint;
class CVTInstantMsg;
class CVTMiscInfo;
class CVTSession;
class CVTUALogEntry;

class CVStatsThrift : public std::enable_shared_from_this<CVStatsThrift> {
public:
    static CVStatsThrift& shared();
    static void resetShared();

    struct Entity {
        std::string compressed;
        int length { 0 };  // bytes before compression
        // The records in the entry, and those too large for any upload.
        CVANRecords records;
        std::vector<std::shared_ptr<CVANBaseEvent>> unsendable;
    };
    // The compressed entry for the next envelope of (the oldest of) the
    // records; nothing when it cannot be built (a serialisation or
    // compression failure) or nothing is left.
    std::optional<Entity> entityData(const CVANRecords& records);
    // The serialised entry of all the records (no size limit); nothing on a
    // serialisation failure.
    std::optional<std::string> toData(const CVANRecords& records);
    std::shared_ptr<CVTUALogEntry> fromData(const std::string& bytes);

    // Whether the reply accepts the upload (resp_code 1); a valid imprint in
    // an accepting reply is taken over.
    bool isResponseOK(const std::string& reply);
    // After an accepted upload: the activation message is stored and no
    // longer sent.
    void setActivateMsgFlag();
    // After an accepted upload: the journals are emptied and the identity
    // record stored.
    void saveIdTracking();
    void updateImprint(const CVTImprint& serverImprint);

    std::shared_ptr<CVTIdTracking> idTracking() const;
    std::shared_ptr<CVTActivateMsg> activateMsg() const;

    // Lower-case MD5 over every property (name, value, time stamp, guid, in
    // case-insensitive name order) and then the version.
    static std::string generateImprintChecksum(const CVTImprint& imprint);
    // False for no imprint or no property map; else whether the checksum holds.
    static bool validateImprintChecksum(const std::shared_ptr<CVTImprint>& imprint);

    // Session and event records as the entry carries them.
    static std::shared_ptr<CVTSession> buildSessionFrom(const CVANTerminate& record);

    static constexpr std::size_t kMaxEntryBytes = 4194304;
    static constexpr std::size_t kMaxCompressedBytes = 209920;
    static constexpr int kMaxIdentityChanges = 19;
    static constexpr const char* kIdTrackingKey = "cvIDTracking";
    static constexpr const char* kImprintKey = "cvImprint";
    static constexpr const char* kActivateMsgKey = "cvActivateMsg";
    // The request counters the record store keeps, read into every entry.
    static constexpr const char* kSuccessfulRequestsKey = "cvSuccessfulRequests";
    static constexpr const char* kFailedRequestsKey = "cvFailedRequests";
    static constexpr const char* kLastRequestSpentKey = "cvLastRequestSpentMS";

    CVStatsThrift();
    ~CVStatsThrift();

private:
    struct Selection;
    // The parts every entry carries.
    struct State {
        std::shared_ptr<CVTDeviceInfo> deviceInfo;
        std::shared_ptr<CVTAppInfo> appInfo;
        std::shared_ptr<CVTMiscInfo> miscInfo;
        std::shared_ptr<CVTIdTracking> idTracking;
        std::shared_ptr<CVTActivateMsg> activateMsg;
        std::shared_ptr<CVTImprint> imprint;
    };

    std::shared_ptr<CVTUALogEntry> buildEntry(const Selection& records, State& state);
    static void buildIdTracking(State& state);
    std::shared_ptr<CVTImprint> storedImprint() const;

    ns::Guarded<State> m_state;
};
