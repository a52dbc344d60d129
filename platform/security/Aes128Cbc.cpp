/*
 * Encrypts and decrypts through one routine that differs only in a direction flag. It checks the
 * sizes before touching the cipher, then does setup, update and final in that order, and returns
 * the whole output or nothing, with the error filled in.
 */
#include "platform/security/Aes128Cbc.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace sec {

namespace {

std::nullopt_t fail(ns::ErrorOut error, long code, const char* description)
{
    // Empties the thread's OpenSSL error queue, so a failure here is not taken for that of a later
    // call.
    ERR_clear_error();
    ns::setError(error, ns::Error::make(Aes128Cbc::kErrorDomain, code, description));
    return std::nullopt;
}

std::optional<ns::Data> run(bool encrypting, ByteView key, ByteView iv, ByteView input,
                            Aes128Cbc::Padding padding, ns::ErrorOut error)
{
    const bool padded = padding == Aes128Cbc::Padding::PKCS7;
    if (key.size() != Aes128Cbc::kKeySize)
        return fail(error, Aes128Cbc::kParamError, "AES-128 needs a key of 16 bytes");
    if (iv.size() != Aes128Cbc::kBlockSize)
        return fail(error, Aes128Cbc::kParamError, "AES-128-CBC needs an IV of 16 bytes");
    // The cipher call takes an int length, and the block held back keeps the output size within
    // int as well.
    if (input.size() > static_cast<std::size_t>(INT_MAX) - Aes128Cbc::kBlockSize)
        return fail(error, Aes128Cbc::kParamError, "the input is too large");
    // Only padded encryption accepts a partial block; a padded ciphertext
    // holds at least the padding block.
    if ((!encrypting || !padded) && input.size() % Aes128Cbc::kBlockSize != 0)
        return fail(error, Aes128Cbc::kAlignmentError, "the input is not a whole number of 16-byte blocks");
    if (!encrypting && padded && input.empty())
        return fail(error, Aes128Cbc::kAlignmentError, "the ciphertext is empty");

    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!context
        || EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data(), encrypting ? 1 : 0) != 1
        || EVP_CIPHER_CTX_set_padding(context.get(), padded ? 1 : 0) != 1)
        return fail(error, Aes128Cbc::kUnspecifiedError, "the cipher could not be set up");

    // Padding adds 1 to 16 bytes, so one extra block is enough: 20 bytes of input get a 36-byte
    // buffer and give 32, and 16 also give 32.
    ns::Data out(input.size() + Aes128Cbc::kBlockSize);
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(context.get(), out.data(), &written, input.data(), static_cast<int>(input.size())) != 1)
        return fail(error, Aes128Cbc::kUnspecifiedError, "the cipher failed");
    // With padding, decryption holds back the last block until this call, which checks and strips
    // it. Without padding it adds nothing, as the input is whole blocks.
    if (EVP_CipherFinal_ex(context.get(), out.data() + written, &last) != 1)
        return fail(error, Aes128Cbc::kDecodeError, "the padding of the ciphertext is not valid");
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

}  // namespace

std::optional<ns::Data> Aes128Cbc::encrypt(ByteView key, ByteView iv, ByteView plaintext, Padding padding,
                                           ns::ErrorOut error)
{
    return run(true, key, iv, plaintext, padding, error);
}

std::optional<ns::Data> Aes128Cbc::decrypt(ByteView key, ByteView iv, ByteView ciphertext, Padding padding,
                                           ns::ErrorOut error)
{
    return run(false, key, iv, ciphertext, padding, error);
}

}  // namespace sec
