/*
 * Compresses a source into one string behind an uncompressed prefix, writing straight into the
 * final buffer so that the two parts need no joining afterwards.
 */
#include "analytics/CVANDeflated.h"

#include <zlib.h>

#include <new>

std::optional<std::string> CVANDeflated::deflatedData(std::string_view source)
{
    return deflatedDataPrefixedWith({}, Z_DEFAULT_COMPRESSION, source);
}

std::optional<std::string> CVANDeflated::deflatedDataPrefixedWith(std::string_view prefix, int level, std::string_view source)
{
    // zlib's own worst case for the source, so compress2 never runs short.
    uLongf capacity = compressBound(static_cast<uLong>(source.size()));
    std::string out;
    try {
        out.resize(prefix.size() + capacity);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    out.replace(0, prefix.size(), prefix);
    // On entry capacity is the room after the prefix; on success zlib sets it to the bytes
    // written. A 4-byte prefix and a 20-byte stream leave 24 bytes after the resize.
    int status = compress2(reinterpret_cast<Bytef*>(out.data() + prefix.size()), &capacity,
                           reinterpret_cast<const Bytef*>(source.data()), static_cast<uLong>(source.size()), level);
    if (status != Z_OK)
        return std::nullopt;
    out.resize(prefix.size() + capacity);
    return out;
}
