/*
 * Converts bytes to text and back by moving bits through a small buffer, m_shift bits per
 * character. withAlphabet checks the alphabet and derives the tables and sizes; the presets add
 * padding and synonyms on top. Encoding indexes the alphabet, while decoding looks only at
 * m_reverse, where a value of 0 or more is a digit and the negative marks mean outside, padding or
 * ignored. The setters change those marks, so call them before decoding.
 */
#include "social/platforms/BaseNEncoding.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"

#include <numeric>

namespace {

bool isAscii(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

BaseNEncoding preset(std::string_view alphabet, bool padded, std::string_view synonyms = {})
{
    // Dereferenced unchecked: the alphabet passed in must meet the rules of withAlphabet, as the
    // literals below do.
    BaseNEncoding encoding = *BaseNEncoding::withAlphabet(alphabet);
    if (padded) {
        // Both calls are needed: with padding on and no character set, encode would fill up with
        // '\0'.
        encoding.setPaddingChar('=');
        encoding.setDoPad(true);
    }
    if (!synonyms.empty())
        encoding.addDecodeSynonyms(synonyms);
    return encoding;
}

}  // namespace

std::optional<BaseNEncoding> BaseNEncoding::withAlphabet(std::string_view alphabet)
{
    if (!isAscii(alphabet))
        return std::nullopt;
    const std::size_t length = alphabet.size();
    // A power of two has a single bit set, so length & (length - 1) is 0: 64 & 63 is 0, but 63 &
    // 62 is 62.
    if (length < 2 || length > 128 || (length & (length - 1)) != 0)
        return std::nullopt;
    BaseNEncoding encoding;
    encoding.m_alphabet = alphabet;
    encoding.m_reverse.fill(kOutside);
    for (std::size_t i = 0; i < length; ++i) {
        int& entry = encoding.m_reverse[static_cast<unsigned char>(alphabet[i])];
        if (entry != kOutside)
            return std::nullopt;
        entry = int(i);
    }
    // Finds the base-2 logarithm of the length: 64 characters give a shift of 6 and a mask of 63.
    while ((std::size_t(1) << encoding.m_shift) < length)
        ++encoding.m_shift;
    encoding.m_mask = (1 << encoding.m_shift) - 1;
    // Characters in the smallest group that ends on a byte boundary: for Base64 lcm(8, 6) / 6 = 4,
    // for Base32 lcm(8, 5) / 5 = 8.
    encoding.m_padLength = std::lcm(8, encoding.m_shift) / encoding.m_shift;
    return encoding;
}

BaseNEncoding BaseNEncoding::rfc4648Base64()
{
    return preset("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", true);
}

BaseNEncoding BaseNEncoding::rfc4648Base64Websafe()
{
    return preset("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", true);
}

BaseNEncoding BaseNEncoding::rfc4648Base32() { return preset("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", true); }

BaseNEncoding BaseNEncoding::rfc4648Base32Hex() { return preset("0123456789ABCDEFGHIJKLMNOPQRSTUV", true); }

BaseNEncoding BaseNEncoding::crockfordBase32()
{
    // The first character of each run is in the alphabet and the rest take its value: o and O read
    // as 0; i, I, l and L read as 1.
    return preset("0123456789ABCDEFGHJKMNPQRSTVWXYZ", false, "0oO1iIlLAaBbCcDdEeFfGgHhJjKkMmNnPpQqRrSsTtVvWwXxYyZz");
}

BaseNEncoding BaseNEncoding::hex() { return preset("0123456789ABCDEF", false, "AaBbCcDdEeFf"); }

BaseNEncoding BaseNEncoding::binary() { return preset("01", false); }

void BaseNEncoding::setPaddingChar(char padding)
{
    m_paddingChar = padding;
    if (static_cast<unsigned char>(padding) < 0x80)
        m_reverse[static_cast<unsigned char>(padding)] = kPadding;
}

void BaseNEncoding::ignoreCharacters(std::string_view characters)
{
    for (char c : characters) {
        if (static_cast<unsigned char>(c) < 0x80)
            m_reverse[static_cast<unsigned char>(c)] = kIgnored;
    }
}

void BaseNEncoding::addDecodeSynonyms(std::string_view synonyms)
{
    // Characters before the first one that decodes have no value to take and stay as they are.
    // Padding and ignored marks are negative too, so such a character is remapped when it is
    // listed as a synonym.
    int current = kOutside;
    for (char c : synonyms) {
        if (static_cast<unsigned char>(c) >= 0x80)
            continue;
        int& entry = m_reverse[static_cast<unsigned char>(c)];
        if (entry >= 0)
            current = entry;
        else if (current >= 0)
            entry = current;
    }
}

std::string BaseNEncoding::encode(std::span<const std::uint8_t> bytes) const
{
    if (bytes.empty())
        return {};
    // Rounds up to whole characters, then to whole groups when padding. One byte in Base64 gives
    // (8 + 5) / 6 = 2 characters, padded to 4.
    std::size_t length = (bytes.size() * 8 + std::size_t(m_shift) - 1) / std::size_t(m_shift);
    if (m_doPad)
        length = (length + std::size_t(m_padLength) - 1) / std::size_t(m_padLength) * std::size_t(m_padLength);
    std::string text;
    text.reserve(length);
    unsigned buffer = 0;
    int bits = 0;
    for (std::uint8_t byte : bytes) {
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= m_shift) {
            bits -= m_shift;
            text += m_alphabet[(buffer >> bits) & unsigned(m_mask)];
        }
        // Keeps only the bits not yet written, so the buffer never holds more than 14 bits.
        buffer &= (1u << bits) - 1;
    }
    // The last bits are moved to the top of a character and filled with zeros. "M" (77) gives 19,
    // "T", and leaves 2 bits of value 1; 1 << 4 = 16 is "Q", so the padded text is "TQ==".
    if (bits > 0)
        text += m_alphabet[(buffer << (m_shift - bits)) & unsigned(m_mask)];
    text.resize(length, m_paddingChar);
    return text;
}

std::string BaseNEncoding::encodeString(std::string_view text) const
{
    return encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<ns::Data> BaseNEncoding::decode(std::string_view text) const
{
    if (!isAscii(text))
        return std::nullopt;
    ns::Data bytes;
    bytes.reserve(std::size_t(m_shift) * text.size() / 8);
    unsigned buffer = 0;
    int bits = 0;
    bool padding = false;
    for (char c : text) {
        const int value = m_reverse[static_cast<unsigned char>(c)];
        if (value == kIgnored)
            continue;
        if (value == kOutside)
            return std::nullopt;
        // Padding ends the data: more padding or ignored characters may follow, but an alphabet
        // character may not.
        if (value == kPadding) {
            padding = true;
            continue;
        }
        if (padding)
            return std::nullopt;
        buffer = (buffer << m_shift) | unsigned(value);
        bits += m_shift;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(std::uint8_t(buffer >> bits));
            buffer &= (1u << bits) - 1;
        }
    }
    // Only the zero fill of the encoder may remain: "TQ==" leaves 0000 and decodes to "M", while
    // "TR==" leaves 0001 and is refused.
    if (buffer != 0)  // leftover bits that carry something
        return std::nullopt;
    return bytes;
}

std::optional<std::string> BaseNEncoding::stringByDecoding(std::string_view text) const
{
    std::optional<ns::Data> bytes = decode(text);
    if (!bytes)
        return std::nullopt;
    std::string decoded(bytes->begin(), bytes->end());
    if (!ns::isValidUtf8(decoded))
        return std::nullopt;
    return decoded;
}

std::string BaseNEncoding::description() const
{
    return ns::format("<Base%d StringEncoder: %@>", 1 << m_shift,
                      ns::description(ns::makeData(ns::Data(m_alphabet.begin(), m_alphabet.end()))));
}
