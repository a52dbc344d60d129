#pragma once
// Turns one compressed log entry into the upload body: an envelope with the
// installation's signature, a guid that hides the build time, the serial
// number, the entry's length and a checksum over them, written with Thrift's
// binary protocol. The last body built stays in a pending file in the caches
// folder and is sent again byte for byte until it is confirmed, refused, too
// large or too old. A body that cannot be serialised is never built or kept.
// Callable from any thread; building runs under one lock.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

class CVStatsEnvelope {
public:
    static CVStatsEnvelope& shared();
    static void resetShared();

    // The pending body when it is still good, else a new one from the log
    // entry builder; nothing when there is nothing to send.
    std::optional<std::string> loadEnvelopeData();
    // Builds and serialises the envelope for a compressed entry whose
    // uncompressed length is `length`, stamped `timestamp` (seconds).
    std::optional<std::string> toDataWithEntity(const std::string& entity, int length, int timestamp);
    // Writes the last built body to the pending file unless the file exists.
    void saveEnvelopeFile();
    void removePendingFile();
    std::filesystem::path envelopeFile() const;

    // MD5(idfv + shared device id), 16 bytes.
    static std::string buildIdentity();
    // The 32 guid bytes (see the collector's check) for the digests, time
    // stamp and optional signature.
    static std::string buildGUID(const std::string& entityMD5, const std::string& identityMD5, int timestamp,
                                 const std::string* signature);
    static std::string generateChecksum(const std::string& signatureHex, int serial, int timestamp, int length,
                                        const std::string& guidHex);

    static constexpr const char* kSignatureKey = "cvSignature";
    static constexpr std::size_t kMaxPendingBytes = 262144;
    static constexpr long kMaxPendingAgeSeconds = 1209600;

private:
    int buildSerialNum();

    std::mutex m_mutex;
    std::optional<std::string> m_envelopeData;
};
