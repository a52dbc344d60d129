/*
 * Decodes Base64 with a four-state loop. The public decoders end in decodeBytes, which sizes a
 * zero-filled buffer and calls baseDecode with padding required. Each character adds six bits,
 * split between the byte being finished and the next one; when the input or the loop ends, the
 * tail is checked for padding and leftover bits. Failure is a count of 0, which decodeBytes turns
 * into nullopt.
 */
#include "social/CVSocialBase64.h"

#include <array>

namespace {

constexpr std::int8_t kInvalid = -1;

// Reverse table, built at compile time: 'A' gives 0, 'a' 26, '0' 52 and '/' 63. It has 256 entries
// so that any byte can index it.
constexpr std::array<std::int8_t, 256> standardAlphabet()
{
    std::array<std::int8_t, 256> table {};
    table.fill(kInvalid);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = std::int8_t(i);
    return table;
}

constexpr std::array<std::int8_t, 256> kAlphabet = standardAlphabet();

bool isSkipped(std::uint8_t c)
{
    return (c >= 9 && c <= 13) || c == 32 || c == 160 || c == 255;
}

}  // namespace

std::size_t CVSocialBase64::baseDecode(const std::uint8_t* src, std::size_t srcLength, std::uint8_t* dest,
                                       std::size_t destLength, bool requirePadding)
{
    if (!src || !dest || srcLength == 0 || destLength == 0)
        return 0;
    std::size_t i = 0;
    std::size_t out = 0;
    int state = 0;
    bool padded = false;
    while (i < srcLength) {
        const std::uint8_t c = src[i++];
        if (c == 0) {
            i = srcLength;  // the zero byte ends the input
            break;
        }
        if (isSkipped(c))
            continue;
        if (c == '=') {
            padded = true;
            break;
        }
        const int value = kAlphabet[c];
        if (value == kInvalid)
            return 0;
        // The state is the number of characters taken in the current group of four. "TWFu" has the
        // values 19, 22, 5, 46: 19 << 2 is 76, then 76 | 1 gives 77 and starts 96, then 96 | 1
        // gives 97 and starts 64, and 64 | 46 gives 110, so the bytes spell "Man".
        switch (state) {
        case 0:
            if (out >= destLength)
                return 0;
            dest[out] = std::uint8_t(value << 2);
            state = 1;
            break;
        case 1:
            // This step finishes one byte and starts the next, so it needs room for both: "TQ=="
            // yields one byte but needs a dest of two.
            if (out + 1 >= destLength)
                return 0;
            dest[out++] |= std::uint8_t(value >> 4);
            dest[out] = std::uint8_t((value & 0x0F) << 4);
            state = 2;
            break;
        case 2:
            if (out + 1 >= destLength)
                return 0;
            dest[out++] |= std::uint8_t(value >> 2);
            dest[out] = std::uint8_t((value & 0x03) << 6);
            state = 3;
            break;
        default:
            if (out >= destLength)
                return 0;
            dest[out++] |= std::uint8_t(value);
            state = 0;
        }
    }
    // Shares i with the loop above, so each call goes on behind the character returned last.
    auto nextUnskipped = [&]() -> int {  // -1 at the end of the input
        while (i < srcLength && src[i] != 0) {
            const std::uint8_t c = src[i++];
            if (!isSkipped(c))
                return c;
        }
        return -1;
    };
    if (padded) {
        // A group cannot be padded after no character or just one, as six bits do not fill a byte.
        if (state == 0 || state == 1)
            return 0;
        // The input ended at the first '=': enough for "TWE=" (state 3), too little for "TQ="
        // (state 2).
        if (i == srcLength) {
            if (state == 2)
                return 0;  // the second '=' is missing
        } else {
            if (state == 2 && nextUnskipped() != '=')
                return 0;
            // In state 2 the check above has already consumed the second '=', so this call must
            // find the end.
            if (nextUnskipped() != -1)
                return 0;  // only blanks may follow the padding
        }
    } else if (requirePadding ? state != 0 : state == 1) {
        return 0;
    }
    // Bits left over in a byte that was started but not finished.
    if (out < destLength && dest[out] != 0)
        return 0;
    return out;
}

std::optional<ns::Data> CVSocialBase64::decodeBytes(const void* bytes, std::size_t length)
{
    // Three bytes for each four characters, rounded up: 5 characters give 6 bytes. The zero fill
    // matters, because baseDecode finally reads dest[out] for leftover bits even where no byte was
    // started.
    ns::Data decoded((length + 3) / 4 * 3, 0);
    const std::size_t written = baseDecode(static_cast<const std::uint8_t*>(bytes), length, decoded.data(), decoded.size(), true);
    if (written == 0)
        return std::nullopt;
    decoded.resize(written);
    return decoded;
}

std::optional<ns::Data> CVSocialBase64::decodeData(const ns::Data& data) { return decodeBytes(data.data(), data.size()); }

std::optional<ns::Data> CVSocialBase64::decodeString(std::string_view text)
{
    // Also refuses bytes 160 and 255, which baseDecode alone would skip.
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return std::nullopt;
    }
    return decodeBytes(text.data(), text.size());
}
