#include "platform/security/Hmac.h"

#include <openssl/evp.h>

namespace sec {

ns::Data Hmac::compute(DigestAlgorithm algorithm, ByteView key, ByteView bytes)
{
    // An empty key is valid for HMAC but still needs a pointer.
    static const unsigned char noKey = 0;
    ns::Data out(EVP_MAX_MD_SIZE);
    size_t size = 0;
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, Digest::name(algorithm), nullptr,
                   key.empty() ? &noKey : key.data(), key.size(), bytes.data(), bytes.size(),
                   out.data(), out.size(), &size))
        return {};
    out.resize(size);
    return out;
}

}  // namespace sec
