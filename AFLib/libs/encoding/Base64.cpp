/*
 * Converts between bytes and Base64 text through OpenSSL's block functions, in pieces small enough
 * for their int lengths. Decoding first filters the text and checks its padding, then hands the
 * bare characters to decodeClean, which puts back the padding OpenSSL needs. Wrapped output is
 * made by cutting the single line from encode.
 */
#include "AFLib/libs/encoding/Base64.h"

#include "platform/foundation/Text.h"

#include <openssl/evp.h>

#include <algorithm>

namespace Base64 {

namespace {

// OpenSSL counts in int; larger inputs go through in pieces.
constexpr std::size_t kChunk = std::size_t(3) << 28;  // a multiple of 3 and 4, below INT_MAX

}  // namespace

std::string encode(std::span<const std::uint8_t> data)
{
    std::string out;
    // Pieces are a multiple of 3 bytes, so only the last can end in padding and the joined text
    // stays valid.
    for (std::size_t at = 0; at < data.size(); at += kChunk) {
        std::size_t length = std::min(kChunk, data.size() - at);
        std::size_t start = out.size();
        // Five bytes need (5 + 2) / 3 * 4 = 8 characters. The extra one is for the terminating
        // zero that EVP_EncodeBlock writes; the second resize drops it.
        out.resize(start + (length + 2) / 3 * 4 + 1);
        int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + start), data.data() + at,
                                      static_cast<int>(length));
        out.resize(start + written);
    }
    return out;
}

ns::Data decodeClean(std::string_view text)
{
    // One character alone holds 6 bits: no byte can be made of it.
    if (text.size() % 4 == 1)
        text.remove_suffix(1);
    ns::Data out;
    out.reserve(text.size() / 4 * 3 + 2);
    for (std::size_t at = 0; at < text.size(); at += kChunk) {
        std::string piece(text.substr(at, kChunk));
        // Six characters need 2 padding signs. EVP_DecodeBlock counts padding as zero bytes, so
        // the 8 characters give 6 bytes, of which the last 2 are cut below.
        std::size_t padding = (4 - piece.size() % 4) % 4;
        piece.append(padding, '=');
        std::size_t start = out.size();
        out.resize(start + piece.size() / 4 * 3);
        int written = EVP_DecodeBlock(out.data() + start, reinterpret_cast<const unsigned char*>(piece.data()),
                                      static_cast<int>(piece.size()));
        // A piece that OpenSSL rejects adds nothing to the output.
        out.resize(written < 0 ? start : out.size() - padding);
    }
    return out;
}

std::optional<ns::Data> dataWithBase64EncodedString(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=')
            kept += c;
    }
    // Padding may only close the last group: at most two "=", at the end.
    const std::size_t lastData = kept.find_last_not_of('=');
    // Text made only of ignored characters leaves nothing here, passes the checks and gives empty
    // data, whereas empty text gives nullopt.
    const std::size_t padding = kept.size() - (lastData == std::string::npos ? 0 : lastData + 1);
    // "QQ==" passes. "Q=Q=" has one closing sign but an earlier one at index 1, before 4 - 1 = 3,
    // and is refused.
    if (kept.size() % 4 != 0 || padding > 2 || kept.find('=') < kept.size() - padding)
        return std::nullopt;
    kept.resize(kept.size() - padding);
    return decodeClean(kept);
}

std::optional<std::string> stringWithBase64EncodedString(std::string_view text)
{
    std::optional<ns::Data> data = dataWithBase64EncodedString(text);
    if (!data)
        return std::nullopt;
    std::string decoded(data->begin(), data->end());
    if (!ns::isValidUtf8(decoded))
        return std::nullopt;
    return decoded;
}

std::optional<std::string> base64EncodedStringWithWrapWidth(std::span<const std::uint8_t> data, unsigned width)
{
    if (data.empty())
        return std::nullopt;
    std::string encoded = encode(data);
    // A width of 10 gives lines of 8, so 20 characters become lines of 8, 8 and 4.
    const std::size_t line = width / 4 * 4;
    if (line == 0 || encoded.size() <= width)
        return encoded;
    std::string wrapped;
    wrapped.reserve(encoded.size() + encoded.size() / line * 2);
    for (std::size_t at = 0; at < encoded.size(); at += line) {
        if (at > 0)
            wrapped += "\r\n";
        wrapped.append(encoded, at, line);
    }
    return wrapped;
}

}  // namespace Base64
