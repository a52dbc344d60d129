#pragma once
// Byte-data helpers that come with the XML parser: files that may be
// gzip-compressed, Base64, and gzip itself.
//
// Base64 here is the forgiving kind used for feed payloads: decoding skips
// every byte outside the alphabet and stops at the first "="; encoding breaks
// lines with "\n" after every full line, the last one included.

#include "platform/foundation/Data.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace LiteXML_Compression {

// The file's bytes, inflated when the path ends in ".gz"; nullopt when it
// cannot be read or inflated.
std::optional<ns::Data> dataWithUncompressedContentsOfFile(const std::string& path);

// Never fails: characters outside the alphabet are skipped, an unpadded tail
// is decoded, and a single character left over (6 bits, less than a byte) is
// dropped.
ns::Data newDataWithBase64EncodedString(std::string_view text);
std::string base64Encoding(std::span<const std::uint8_t> data);
// 0 gives one line; otherwise lines hold `lineLength` characters rounded up to
// a multiple of 4.
std::string base64EncodingWithLineLength(std::span<const std::uint8_t> data, unsigned lineLength);

// A gzip stream of the data. Empty data is answered as it is; nullopt when
// the compressor fails.
std::optional<ns::Data> gzipDeflate(std::span<const std::uint8_t> data);

// Inflation stops with nullopt once the output would pass this, so a small
// hostile stream cannot exhaust memory.
constexpr std::size_t kDefaultInflateLimit = std::size_t(64) << 20;

// The data of a gzip or zlib stream (the header says which). Empty data is
// answered as it is; corrupt or truncated input, or output beyond `maxLength`,
// gives nullopt.
std::optional<ns::Data> gzipInflate(std::span<const std::uint8_t> data, std::size_t maxLength = kDefaultInflateLimit);

}  // namespace LiteXML_Compression
