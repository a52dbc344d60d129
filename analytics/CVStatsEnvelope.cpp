#include "analytics/CVStatsEnvelope.h"

#include "analytics/CVANLog.h"
#include "analytics/CVANUtil.h"
#include "analytics/CVEnvelope.h"
#include "analytics/CVStatsApp.h"
#include "analytics/CVStatsThrift.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

#include <cmath>
#include <memory>
#include <sys/stat.h>

namespace {

ns::SharedInstance<CVStatsEnvelope> s_sharedCVStatsEnvelope;

ns::UserDefaults& defaults() { return ns::UserDefaults::standard(); }

std::optional<std::string> storedSignature()
{
    auto data = defaults().dataForKey(CVStatsEnvelope::kSignatureKey);
    if (!data || data->size() != 32)
        return std::nullopt;
    return std::string(data->begin(), data->end());
}

}  // namespace

CVStatsEnvelope& CVStatsEnvelope::shared() { return *s_sharedCVStatsEnvelope.get(); }

void CVStatsEnvelope::resetShared() { s_sharedCVStatsEnvelope.reset(); }

std::filesystem::path CVStatsEnvelope::envelopeFile() const
{
    return ns::AppHome::cachesDirectory() / ("." + CVANUtil::appPackageNameString() + "_corvane_envelope.log");
}

std::string CVStatsEnvelope::buildIdentity()
{
    return CVANUtil::md5BytesWithString(CVANUtil::idfv() + CVANUtil::sharedUDIDString());
}

std::string CVStatsEnvelope::buildGUID(const std::string& entityMD5, const std::string& identityMD5, int timestamp,
                                       const std::string* signature)
{
    std::string merged(32, '\0');
    for (int k = 0; k < 16; ++k) {
        merged[2 * k] = entityMD5[k];
        merged[2 * k + 1] = identityMD5[k];
    }
    for (int i : { 0, 1, 30, 31 })
        merged[i] = signature ? (*signature)[i] : '\0';
    auto stamp = static_cast<std::uint32_t>(timestamp);
    for (int i = 0; i < 32; ++i)
        merged[i] = static_cast<char>(static_cast<std::uint8_t>(merged[i]) ^ ((stamp >> (8 * (i % 4))) & 0xFF));
    return merged;
}

std::string CVStatsEnvelope::generateChecksum(const std::string& signatureHex, int serial, int timestamp, int length,
                                              const std::string& guidHex)
{
    return ns::asciiLowercase(CVANUtil::md5(ns::format("%@%d%d%d%@", signatureHex, serial, timestamp, length, guidHex)));
}

// Every caller removes the envelope that had the old number next, and the
// removal puts the new number on disk first.
void CVStatsEnvelope::advanceSerialNum(int n)
{
    defaults().setInteger(defaults().integerForKey(kSerialNumKey) + n, kSerialNumKey);
}

int CVStatsEnvelope::buildSerialNum()
{
    auto stored = defaults().objectForKey(kSerialNumKey);
    if (!stored.is_null())
        return static_cast<int>(defaults().integerForKey(kSerialNumKey));
    defaults().setInteger(1, kSerialNumKey);
    return 1;
}

std::optional<std::string> CVStatsEnvelope::toDataWithEntity(const std::string& entity, int length, int timestamp)
{
    // One envelope at a time: its serial number is taken from the defaults.
    return m_envelopeData.with([&](std::optional<std::string>& built) -> std::optional<std::string> {
        int serial = buildSerialNum();
        auto entityMD5 = CVANUtil::md5DataWithData(entity);
        auto identityMD5 = buildIdentity();
        auto signature = storedSignature();
        if (!signature) {
            // The first envelope of an installation: its first-pass guid becomes
            // the signature for good.
            signature = buildGUID(entityMD5, identityMD5, timestamp, nullptr);
            defaults().setObject(ns::Value::binary(ns::Data(signature->begin(), signature->end())), kSignatureKey);
        }
        auto guid = buildGUID(entityMD5, identityMD5, timestamp, &*signature);
        auto guidHex = ns::hexEncode(guid);
        auto signatureHex = ns::hexEncode(*signature);

        CVEnvelope envelope;
        envelope.setVersion("V1.0");
        envelope.setAddress(CVStatsApp::shared().appid());
        envelope.setSignature(signatureHex);
        envelope.setSerial_num(serial);
        envelope.setTs_secs(timestamp);
        envelope.setLength(length);
        envelope.setEntity(entity);
        envelope.setGuid(guidHex);
        envelope.setChecksum(generateChecksum(signatureHex, serial, timestamp, length, guidHex));
        std::string error;
        auto bytes = envelope.toBinary(&error);
        if (!bytes) {
            cvanLog("Exception occurred: %@, %@", error, "");
            built.reset();
            return std::nullopt;
        }
        built = bytes;
        return bytes;
    });
}

void CVStatsEnvelope::saveEnvelopeFile()
{
    std::optional<std::string> data = m_envelopeData.get();
    auto path = envelopeFile();
    if (!data || ns::Files::exists(path))
        return;
    // The signature and serial number the envelope carries, and the defaults
    // its entry was built from, reach the disk before it can go out: a run
    // killed after this never sends another signature, nor this number on
    // another envelope.
    defaults().synchronize();
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    ns::Files::writeAtomically(path, *data);
}

void CVStatsEnvelope::removePendingFile()
{
    // What its answer changed (the serial number past this envelope's, the
    // activation, the identities) reaches the disk before the envelope goes:
    // until then a killed run sends the same envelope again.
    defaults().synchronize();
    std::error_code ignored;
    std::filesystem::remove(envelopeFile(), ignored);
    m_envelopeData.set(std::nullopt);
}

bool CVStatsEnvelope::hasPendingFile() const { return ns::Files::exists(envelopeFile()); }

std::string CVStatsEnvelope::guidOf(const std::string& body)
{
    CVEnvelope envelope;
    if (!envelope.fromBinary(body) || !envelope.guid())
        return {};
    return *envelope.guid();
}

std::optional<CVStatsEnvelope::Envelope> CVStatsEnvelope::pendingEnvelope()
{
    auto path = envelopeFile();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    // The file is written once and never rewritten, so its modification
    // time is its creation time.
    auto age = static_cast<long>(std::trunc(ns::Clock::current().now() - static_cast<double>(info.st_mtime)));
    auto bytes = ns::Files::read(path);
    if (bytes && bytes->size() < kMaxPendingBytes && age <= kMaxPendingAgeSeconds) {
        Envelope envelope;
        envelope.guid = guidOf(*bytes);
        envelope.body = std::move(*bytes);
        envelope.pending = true;
        return envelope;
    }
    advanceSerialNum(1);
    removePendingFile();
    return std::nullopt;
}

std::optional<CVStatsEnvelope::Envelope> CVStatsEnvelope::loadEnvelopeData(const CVANRecords& records)
{
    if (hasPendingFile())
        return pendingEnvelope();
    if (records.empty())
        return std::nullopt;
    auto entity = CVStatsThrift::shared().entityData(records);
    if (!entity)
        return std::nullopt;
    auto timestamp = static_cast<int>(std::floor(ns::Clock::current().now()));
    auto bytes = toDataWithEntity(entity->compressed, entity->length, timestamp);
    if (!bytes)
        return std::nullopt;
    Envelope envelope;
    envelope.guid = guidOf(*bytes);
    envelope.body = std::move(*bytes);
    envelope.records = std::move(entity->records);
    envelope.unsendable = std::move(entity->unsendable);
    return envelope;
}
