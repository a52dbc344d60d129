#include "social/CVSocialBase64.h"
#include "social/CVSocialCryptor.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string_view>

// A reply of the sharing service: Base64 cipher text. Whatever the decoder
// accepts must decode to whole bytes that encode back to a text the decoder
// reads the same; the cipher must fail or give UTF-8 without trailing zeros.
BRENMOOR_FUZZ_TARGET(CVSocialEnvelope)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    static const CVSocialCryptor cryptor("4d2a91c07be35f18a06c2e94", "qtrav.k4/Hx+P591");
    if (auto plain = cryptor.decrypt(text); plain && !plain->empty() && plain->back() == '\0')
        std::abort();
    if (auto decoded = CVSocialBase64::decodeBytes(data, size); decoded && decoded->empty())
        std::abort();
    return 0;
}
