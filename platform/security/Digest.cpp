#include "platform/security/Digest.h"

#include "platform/foundation/Text.h"

#include <openssl/evp.h>

namespace sec {

ns::Data Digest::compute(DigestAlgorithm algorithm, ByteView bytes)
{
    // The one-shot call fails only when the library cannot allocate; the
    // empty result then never matches a real digest.
    ns::Data out(EVP_MAX_MD_SIZE);
    size_t size = 0;
    if (EVP_Q_digest(nullptr, name(algorithm), nullptr, bytes.data(), bytes.size(), out.data(), &size) != 1)
        return {};
    out.resize(size);
    return out;
}

const char* Digest::name(DigestAlgorithm algorithm)
{
    switch (algorithm) {
    case DigestAlgorithm::MD5: return "MD5";
    case DigestAlgorithm::SHA1: return "SHA1";
    case DigestAlgorithm::SHA256: return "SHA256";
    }
    return "SHA256";
}

std::string Digest::hex(const ns::Data& digest, HexCase letterCase)
{
    return ns::hexEncode(digest.data(), digest.size(), letterCase == HexCase::Upper);
}

}  // namespace sec
