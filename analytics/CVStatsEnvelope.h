#pragma once
// Turns one compressed log entry into the upload body: an envelope with the
// installation's signature, a guid that hides the build time, the serial
// number, the entry's length and a checksum over them, written with Thrift's
// binary protocol. The last body built stays in a pending file in the caches
// folder and is sent again byte for byte until it is confirmed, refused, too
// large or too old. A body that cannot be serialised is never built or kept.
// It is handed the records by the record store and hands them to the log
// entry builder; it calls neither back. Callable from any thread; building
// runs under one lock.

#include "analytics/CVANRecords.h"
#include "platform/foundation/Guarded.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class CVANBaseEvent;

class CVStatsEnvelope : public std::enable_shared_from_this<CVStatsEnvelope> {
public:
    static CVStatsEnvelope& shared();
    static void resetShared();

    struct Envelope {
        std::string body;
        // As the envelope carries it (hexadecimal); empty for a pending file
        // that does not read as an envelope.
        std::string guid;
        // The pending file's body, sent again as it is.
        bool pending { false };
        // A new envelope: the records it carries, and those too large for
        // any upload, which the store drops.
        CVANRecords records;
        std::vector<std::shared_ptr<CVANBaseEvent>> unsendable;
    };
    // The pending envelope when its file is still good; else a new one of
    // (the oldest of) `records`, not yet saved. Nothing when there is nothing
    // to send, or the pending file was too large or too old (it is deleted
    // and the serial number advances).
    std::optional<Envelope> loadEnvelopeData(const CVANRecords& records);
    // Builds and serialises the envelope for a compressed entry whose
    // uncompressed length is `length`, stamped `timestamp` (seconds).
    std::optional<std::string> toDataWithEntity(const std::string& entity, int length, int timestamp);
    // Writes the last built body to the pending file unless the file exists.
    void saveEnvelopeFile();
    void removePendingFile();
    bool hasPendingFile() const;
    std::filesystem::path envelopeFile() const;
    // The guid of an envelope body; empty when it does not read as one.
    static std::string guidOf(const std::string& body);

    // "cvSerialNum": the number of the next envelope.
    static void advanceSerialNum(int n);

    // MD5(idfv + shared device id), 16 bytes.
    static std::string buildIdentity();
    // The 32 guid bytes (see the collector's check) for the digests, time
    // stamp and optional signature.
    static std::string buildGUID(const std::string& entityMD5, const std::string& identityMD5, int timestamp,
                                 const std::string* signature);
    static std::string generateChecksum(const std::string& signatureHex, int serial, int timestamp, int length,
                                        const std::string& guidHex);

    static constexpr const char* kSignatureKey = "cvSignature";
    static constexpr const char* kSerialNumKey = "cvSerialNum";
    static constexpr std::size_t kMaxPendingBytes = 262144;
    static constexpr long kMaxPendingAgeSeconds = 1209600;

private:
    int buildSerialNum();

    std::optional<Envelope> pendingEnvelope();

    // The last envelope built, until its file is written or gone.
    ns::Guarded<std::optional<std::string>> m_envelopeData;
};
