#include "AFLib/libs/xml/LiteXML_Compression.h"

#include "AFLib/libs/encoding/Base64.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace LiteXML_Compression {

namespace {

// zlib counts in uInt; larger inputs go through in pieces.
constexpr std::size_t kChunk = std::size_t(3) << 28;  // a multiple of 3 and 4, below INT_MAX

bool isBase64Character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::optional<ns::Data> dataWithUncompressedContentsOfFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    ns::Data bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return std::nullopt;
    if (std::filesystem::path(path).extension() == ".gz")
        return gzipInflate(bytes);
    return bytes;
}

ns::Data newDataWithBase64EncodedString(std::string_view text)
{
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (c == '=')
            break;
        if (isBase64Character(c))
            clean += c;
    }
    return Base64::decodeClean(clean);
}

std::string base64Encoding(std::span<const std::uint8_t> data)
{
    return Base64::encode(data);
}

std::string base64EncodingWithLineLength(std::span<const std::uint8_t> data, unsigned lineLength)
{
    std::string encoded = base64Encoding(data);
    if (lineLength == 0)
        return encoded;
    // Lines grow a group of 4 at a time and end once they reach the length.
    const std::size_t width = (std::size_t(lineLength) + 3) / 4 * 4;
    std::string out;
    out.reserve(encoded.size() + encoded.size() / width + 1);
    for (std::size_t at = 0; at < encoded.size(); at += width) {
        out.append(encoded, at, width);
        if (at + width <= encoded.size())
            out += '\n';
    }
    return out;
}

std::optional<ns::Data> gzipDeflate(std::span<const std::uint8_t> data)
{
    if (data.empty())
        return ns::Data();
    z_stream stream {};
    // Window bits 31: a gzip wrapper around the deflate stream.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    ns::Data out(deflateBound(&stream, data.size()));
    std::size_t consumed = 0;
    std::size_t produced = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        if (produced == out.size())
            out.resize(out.size() * 2);
        const std::size_t inLeft = data.size() - consumed;
        stream.next_in = const_cast<Bytef*>(data.data() + consumed);
        stream.avail_in = static_cast<uInt>(std::min(inLeft, kChunk));
        stream.next_out = out.data() + produced;
        stream.avail_out = static_cast<uInt>(std::min(out.size() - produced, kChunk));
        const uInt inGiven = stream.avail_in;
        const uInt outGiven = stream.avail_out;
        result = deflate(&stream, inLeft <= kChunk ? Z_FINISH : Z_NO_FLUSH);
        consumed += inGiven - stream.avail_in;
        produced += outGiven - stream.avail_out;
    }
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    out.resize(produced);
    return out;
}

std::optional<ns::Data> gzipInflate(std::span<const std::uint8_t> data, std::size_t maxLength)
{
    if (data.empty())
        return ns::Data();
    z_stream stream {};
    // Window bits 47: a zlib or a gzip header, whichever the data has.
    if (inflateInit2(&stream, 47) != Z_OK)
        return std::nullopt;
    // The output doubles as it fills, so highly compressed input costs a few
    // reallocations rather than one per half input length.
    ns::Data out(std::min(maxLength, data.size() + data.size() / 2));
    std::size_t consumed = 0;
    std::size_t produced = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        // At the limit inflate still runs with no room, which only lets it
        // read the stream's end; more output would fail with Z_BUF_ERROR.
        if (produced == out.size() && out.size() < maxLength)
            out.resize(std::min(maxLength, std::max<std::size_t>(out.size() * 2, 4096)));
        stream.next_in = const_cast<Bytef*>(data.data() + consumed);
        stream.avail_in = static_cast<uInt>(std::min(data.size() - consumed, kChunk));
        stream.next_out = out.data() + produced;
        stream.avail_out = static_cast<uInt>(std::min(out.size() - produced, kChunk));
        const uInt inGiven = stream.avail_in;
        const uInt outGiven = stream.avail_out;
        // Truncated input ends here with Z_BUF_ERROR: no input left to go on.
        result = inflate(&stream, Z_SYNC_FLUSH);
        consumed += inGiven - stream.avail_in;
        produced += outGiven - stream.avail_out;
    }
    if (inflateEnd(&stream) != Z_OK || result != Z_STREAM_END)
        return std::nullopt;
    out.resize(produced);
    return out;
}

}  // namespace LiteXML_Compression
