/*
 * Takes an upload body apart layer by layer and gives it back only if the layers agree with each
 * other. decode() parses the envelope, checks its fields and checksum, then ties the guid to the
 * signature, the time stamp and the entity's digest, and only after that inflates the entity and
 * parses the log entry. The order matters, since later steps use fields and sizes that earlier
 * ones have checked. The first check that does not hold ends the call through fail(), so a caller
 * never gets a half-filled upload.
 */
#include "tests/fakes/AnalyticsEnvelopeDecoder.h"

#include "analytics/CVEnvelope.h"
#include "analytics/CVTUALogEntry.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>

namespace fakes {

namespace {

// Gives the 16 raw bytes, not hex. The buffer has room for the longest digest OpenSSL knows, so
// the result is cut to the size reported.
std::string md5Bytes(std::string_view text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string md5LowerHex(std::string_view text)
{
    auto digest = md5Bytes(text);
    auto size = digest.size();
    std::string hex;
    char pair[3];
    for (unsigned i = 0; i < size; ++i) {
        // Where char is signed, a byte such as 0xf0 would be widened to a negative int without the
        // cast, and the pair would read "ff" instead of "f0".
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(digest[i]));
        hex += pair;
    }
    return hex;
}

std::optional<std::string> bytesOfHex(const std::string& hex)
{
    // Two digits make one byte, so an odd count cannot be decoded. Empty text gives empty bytes,
    // which the size check in decode() turns down.
    if (hex.size() % 2)
        return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(hex.c_str() + i, "%2x", &value) != 1)
            return std::nullopt;
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// nullopt_t converts to any optional, so a check can report and return in one statement; with a
// null error the reason is dropped.
std::nullopt_t fail(std::string* error, std::string reason)
{
    if (error)
        *error = std::move(reason);
    return std::nullopt;
}

}  // namespace

std::optional<AnalyticsEnvelopeDecoder::Upload> AnalyticsEnvelopeDecoder::decode(std::string_view body,
                                                                                 std::string_view expectedKey,
                                                                                 std::string* error)
{
    Upload upload;
    upload.envelope = std::make_shared<CVEnvelope>();
    auto& envelope = *upload.envelope;
    std::string readError;
    if (!envelope.fromBinary(body, &readError))
        return fail(error, "envelope does not parse: " + readError);
    if (!envelope.versionIsSet() || envelope.version() != "V1.0")
        return fail(error, "envelope version is not V1.0");
    // The code below dereferences several of these getters, so a missing field has to be caught
    // first.
    if (!envelope.addressIsSet() || !envelope.signatureIsSet() || !envelope.serial_numIsSet() || !envelope.ts_secsIsSet()
        || !envelope.lengthIsSet() || !envelope.entityIsSet() || !envelope.guidIsSet() || !envelope.checksumIsSet())
        return fail(error, "envelope lacks a field");
    if (!expectedKey.empty() && *envelope.address() != expectedKey)
        return fail(error, "unknown application key " + *envelope.address());

    char numbers[64];
    // The numbers are joined in decimal without separators: serial 1, stamp 1700000000 and length
    // 300 give "11700000000300".
    std::snprintf(numbers, sizeof numbers, "%d%d%d", envelope.serial_num(), envelope.ts_secs(), envelope.length());
    if (md5LowerHex(*envelope.signature() + numbers + *envelope.guid()) != *envelope.checksum())
        return fail(error, "checksum does not match");

    auto guid = bytesOfHex(*envelope.guid());
    auto signature = bytesOfHex(*envelope.signature());
    // The loops below index up to byte 31, so both sizes must be settled here.
    if (!guid || !signature || guid->size() != 32 || signature->size() != 32)
        return fail(error, "guid or signature is not 32 bytes of hex");
    std::uint32_t hidden = 0;
    // Guid XOR signature at these four places gives the stamp, lowest byte first: 0x01020304 comes
    // out as 04, 03, 02, 01.
    const int positions[4] = { 0, 1, 30, 31 };
    for (int i = 0; i < 4; ++i) {
        auto byte = static_cast<std::uint8_t>((*guid)[positions[i]] ^ (*signature)[positions[i]]);
        hidden |= static_cast<std::uint32_t>(byte) << (8 * i);
    }
    // Serial number 1 may hide 0 in place of its stamp; any other serial must match.
    bool stampOk = hidden == static_cast<std::uint32_t>(envelope.ts_secs()) || (envelope.serial_num() == 1 && hidden == 0);
    if (!stampOk)
        return fail(error, "time stamp hidden in the guid does not match");

    // The guid's even bytes are the entity's digest (but for the two ends,
    // which carry the signature) XOR the time stamp.
    auto entityDigest = md5Bytes(*envelope.entity());
    // Guid byte 2k pairs with digest byte k, and the shift alternates between 16 and 0: k = 1
    // compares guid byte 2 using stamp bits 16 to 23, k = 2 compares guid byte 4 using bits 0 to
    // 7.
    for (int k = 1; k < 15; ++k) {
        auto stampByte = static_cast<std::uint8_t>(static_cast<std::uint32_t>(envelope.ts_secs()) >> (8 * ((2 * k) % 4)));
        if ((static_cast<std::uint8_t>((*guid)[2 * k]) ^ stampByte) != static_cast<std::uint8_t>(entityDigest[k]))
            return fail(error, "guid does not carry the entity's digest");
    }

    // Checked before the buffer is allocated, as a negative length would turn into a huge size. A
    // length equal to kMaxEntryLength still passes.
    if (envelope.length() <= 0 || static_cast<std::size_t>(envelope.length()) > kMaxEntryLength)
        return fail(error, "entry length out of range");
    std::string inflated(static_cast<std::size_t>(envelope.length()), '\0');
    // Goes in as the room available and comes back as the bytes produced. Too much data fails by
    // status and too little by this count, so the stated length must be exact.
    uLongf inflatedLength = static_cast<uLongf>(inflated.size());
    const auto& entity = *envelope.entity();
    int status = uncompress(reinterpret_cast<Bytef*>(inflated.data()), &inflatedLength,
                            reinterpret_cast<const Bytef*>(entity.data()), static_cast<uLong>(entity.size()));
    if (status != Z_OK || inflatedLength != inflated.size())
        return fail(error, "entity does not inflate to its length");

    upload.entry = std::make_shared<CVTUALogEntry>();
    if (!upload.entry->fromBinary(inflated, &readError))
        return fail(error, "log entry does not parse: " + readError);
    return upload;
}

}  // namespace fakes
