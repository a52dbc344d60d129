#pragma once
// zlib compression of upload bodies: an optional prefix followed by one
// zlib stream (RFC 1950) of the source.

#include <optional>
#include <string>
#include <string_view>

class CVANDeflated {
public:
    // deflatedDataPrefixedWith with no prefix at zlib's default level.
    static std::optional<std::string> deflatedData(std::string_view source);
    // nullopt when memory cannot be had or zlib fails.
    static std::optional<std::string> deflatedDataPrefixedWith(std::string_view prefix, int level, std::string_view source);
};
