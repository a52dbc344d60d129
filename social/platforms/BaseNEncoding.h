#pragma once
// Bytes as text in a base-2^n alphabet (n from 1 to 7) and back: RFC 4648
// Base64, Base32 and Base16 and their variants, with optional padding,
// characters to skip when decoding and decode synonyms ("a" read as "A").
//
// The sharing client's encoder (CVStringEncoding) and the push client's
// (CVPushStringEncoding) are named views of this one codec.

#include "platform/foundation/Data.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class BaseNEncoding {
public:
    // nullopt unless the alphabet is ASCII, 2 to 128 characters long, a power
    // of two, and holds no character twice. Padding is off and no padding
    // character is set.
    static std::optional<BaseNEncoding> withAlphabet(std::string_view alphabet);

    static BaseNEncoding rfc4648Base64();
    static BaseNEncoding rfc4648Base64Websafe();
    static BaseNEncoding rfc4648Base32();
    static BaseNEncoding rfc4648Base32Hex();
    static BaseNEncoding crockfordBase32();
    static BaseNEncoding hex();
    static BaseNEncoding binary();

    bool doPad() const { return m_doPad; }
    void setDoPad(bool pad) { m_doPad = pad; }
    void setPaddingChar(char padding);
    // Characters that decoding skips.
    void ignoreCharacters(std::string_view characters);
    // Reads the characters in order: one that already decodes makes its value
    // current; one that does not is made to decode as the current value.
    void addDecodeSynonyms(std::string_view synonyms);

    std::string encode(std::span<const std::uint8_t> bytes) const;
    std::string encodeString(std::string_view text) const;
    // nullopt for a character outside the alphabet, an alphabet character
    // after padding began, non-zero leftover bits, or non-ASCII text.
    std::optional<ns::Data> decode(std::string_view text) const;
    // decode() read back as UTF-8 text; nullopt when it is not UTF-8.
    std::optional<std::string> stringByDecoding(std::string_view text) const;

    // "<Base64 StringEncoder: <41424344 ...>>"
    std::string description() const;

private:
    BaseNEncoding() = default;

    static constexpr int kOutside = -1;
    static constexpr int kPadding = -2;
    static constexpr int kIgnored = -3;

    std::string m_alphabet;
    std::array<int, 128> m_reverse {};
    int m_shift { 0 };
    int m_mask { 0 };
    bool m_doPad { false };
    char m_paddingChar { '\0' };
    int m_padLength { 0 };
};
