#pragma once
// AES-128 in CBC mode, with PKCS#7 padding or without padding (the caller
// then hands whole 16-byte blocks, as the sharing service's envelope does
// after its own zero padding).
//
// Failures are error values in kErrorDomain, with the platform's crypto
// status numbers as codes: a key or IV that is not 16 bytes is kParamError;
// input that is not whole blocks where whole blocks are needed (any
// ciphertext, plaintext without padding, a truncated or empty ciphertext
// with padding) is kAlignmentError; padding that does not check out on
// decryption is kDecodeError.

#include "platform/foundation/Error.h"
#include "platform/foundation/Data.h"
#include "platform/security/ByteView.h"

#include <cstddef>
#include <optional>

namespace sec {

class Aes128Cbc {
public:
    enum class Padding { PKCS7, None };

    static constexpr std::size_t kKeySize = 16;
    static constexpr std::size_t kBlockSize = 16;

    static constexpr const char* kErrorDomain = "SecCryptorErrorDomain";
    static constexpr long kParamError = -4300;
    static constexpr long kAlignmentError = -4303;
    static constexpr long kDecodeError = -4304;
    static constexpr long kUnspecifiedError = -4308;

    static std::optional<ns::Data> encrypt(ByteView key, ByteView iv, ByteView plaintext,
                                           Padding padding = Padding::PKCS7, ns::ErrorOut error = nullptr);
    static std::optional<ns::Data> decrypt(ByteView key, ByteView iv, ByteView ciphertext,
                                           Padding padding = Padding::PKCS7, ns::ErrorOut error = nullptr);
};

}  // namespace sec
