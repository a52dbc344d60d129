#pragma once
// Message digests (MD5, SHA-1, SHA-256) of text or data, as raw bytes or as
// hexadecimal text. The system signs its requests with the upper-case hex MD5
// of a text; other callers want lower case, so both are offered.

#include "platform/foundation/Data.h"
#include "platform/security/ByteView.h"

#include <string>

namespace sec {

enum class DigestAlgorithm { MD5, SHA1, SHA256 };
enum class HexCase { Lower, Upper };

class Digest {
public:
    // The raw digest: 16, 20 or 32 bytes.
    static ns::Data compute(DigestAlgorithm algorithm, ByteView bytes);
    static ns::Data md5(ByteView bytes) { return compute(DigestAlgorithm::MD5, bytes); }
    static ns::Data sha1(ByteView bytes) { return compute(DigestAlgorithm::SHA1, bytes); }
    static ns::Data sha256(ByteView bytes) { return compute(DigestAlgorithm::SHA256, bytes); }

    // The algorithm's name as the crypto library knows it ("MD5", "SHA1",
    // "SHA256").
    static const char* name(DigestAlgorithm algorithm);

    static std::string hex(const ns::Data& digest, HexCase letterCase = HexCase::Lower);
    static std::string hexDigest(DigestAlgorithm algorithm, ByteView bytes, HexCase letterCase = HexCase::Lower)
    {
        return hex(compute(algorithm, bytes), letterCase);
    }
    static std::string md5Hex(ByteView bytes, HexCase letterCase = HexCase::Lower)
    {
        return hexDigest(DigestAlgorithm::MD5, bytes, letterCase);
    }
};

}  // namespace sec
