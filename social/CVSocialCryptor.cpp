/*
 * Encrypts text to Base64 and back with AES-128 in CBC mode, under a key derived from the app key.
 * The app key is parked by setAppKey and read once, when sharedInstance builds its object, so it
 * must be set before that first use. Both directions return none on failure instead of a partial
 * result.
 */
#include "social/CVSocialCryptor.h"

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Text.h"
#include "platform/security/Aes128Cbc.h"
#include "social/CVSocialBase64.h"
#include "social/CVUtils.h"

#include <mutex>

namespace {

std::mutex& appKeyMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Shared between setAppKey and the first sharedInstance call; touch it only with appKeyMutex held.
std::string& pendingAppKey()
{
    static std::string key;
    return key;
}

}  // namespace

void CVSocialCryptor::setAppKey(std::string appKey)
{
    std::lock_guard lock(appKeyMutex());
    pendingAppKey() = std::move(appKey);
}

CVSocialCryptor& CVSocialCryptor::sharedInstance()
{
    // Built once and never deleted, so it stays usable while other statics are destroyed at exit.
    // A later setAppKey does not change it.
    static CVSocialCryptor* instance = [] {
        std::lock_guard lock(appKeyMutex());
        return new CVSocialCryptor(pendingAppKey(), ns::Configuration::shared().string("sharing.envelopeIV"));
    }();
    return *instance;
}

CVSocialCryptor::CVSocialCryptor(std::string_view appKey, std::string initialisationVector)
    : m_iv(std::move(initialisationVector))
{
    const std::string digest = CVUtils::md5Value(appKey);
    // The first 16 characters of the digest string serve directly as the 16 key bytes.
    for (std::size_t i = 0; i < 16; ++i)
        m_aesKey[i] = static_cast<std::uint8_t>(digest[i]);
}

std::optional<std::string> CVSocialCryptor::encrypt(std::string_view text) const
{
    std::string padded(text);
    // The cipher runs without padding of its own, so zero bytes fill the last block. A whole block
    // is added when the length already fits: 5 bytes become 16, and 16 become 32.
    padded.resize(text.size() + 16 - text.size() % 16, '\0');
    std::optional<ns::Data> cipher = sec::Aes128Cbc::encrypt(sec::ByteView(std::span(m_aesKey.data(), 16)), m_iv, padded,
                                                             sec::Aes128Cbc::Padding::None);
    if (!cipher)
        return std::nullopt;
    return CVUtils::base64EncodeData(*cipher);
}

std::optional<std::string> CVSocialCryptor::decrypt(std::string_view cipherText) const
{
    std::optional<ns::Data> cipher = CVSocialBase64::decodeBytes(cipherText.data(), cipherText.size());
    if (!cipher)
        return std::nullopt;
    std::optional<ns::Data> plain = sec::Aes128Cbc::decrypt(sec::ByteView(std::span(m_aesKey.data(), 16)), m_iv, *cipher,
                                                            sec::Aes128Cbc::Padding::None);
    if (!plain)
        return std::nullopt;
    std::string text(plain->begin(), plain->end());
    // The zero padding is not part of the text.
    text.erase(text.find_last_not_of('\0') + 1);
    // A wrong key usually yields bytes that are not UTF-8, which are turned into none here.
    if (!ns::isValidUtf8(text))
        return std::nullopt;
    return text;
}
