#pragma once
// The envelope of the sharing service's requests and replies: AES-128-CBC
// over the UTF-8 text padded with zero bytes to the next whole block (a full
// block when it already ends on one), written as Base64.
//
// The key is the first 16 characters of the upper-case hex MD5 of the
// application key; the vector is the setting "sharing.envelopeIV". The
// envelope hides nothing from someone who knows the application key, so it
// is no protection by itself: the transport must be.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class CVSocialCryptor {
public:
    // The shared cryptor, made on first use with the application key set by
    // then; its key is not rebuilt when the application key changes later.
    static CVSocialCryptor& sharedInstance();
    static void setAppKey(std::string appKey);

    static std::optional<std::string> AES128Encrypt(std::string_view text) { return sharedInstance().encrypt(text); }
    static std::optional<std::string> AES128Decrypt(std::string_view cipherText) { return sharedInstance().decrypt(cipherText); }

    CVSocialCryptor(std::string_view appKey, std::string initialisationVector);

    // Base64 cipher text; nullopt on failure.
    std::optional<std::string> encrypt(std::string_view text) const;
    // The text, without the zero padding; nullopt when the input is not
    // Base64 of whole blocks or does not decipher to UTF-8.
    std::optional<std::string> decrypt(std::string_view cipherText) const;

private:
    std::array<std::uint8_t, 17> m_aesKey {};  // 16 key bytes and a zero
    std::string m_iv;
};
