#pragma once
// Keyed-hash message authentication codes over MD5, SHA-1 or SHA-256.

#include "platform/foundation/Data.h"
#include "platform/security/ByteView.h"
#include "platform/security/Digest.h"

namespace sec {

class Hmac {
public:
    // The raw code, as long as the algorithm's digest. Any key length works.
    static ns::Data compute(DigestAlgorithm algorithm, ByteView key, ByteView bytes);
};

}  // namespace sec
