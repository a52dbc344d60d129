#pragma once
// XML and binary property lists as ns::Value: dictionaries, arrays, strings,
// integers, reals, booleans, data (JSON binary) and dates. libplist reads
// both forms and writes XML; BinaryPropertyListWriter writes the binary one.
//
// Value has no date kind, so a date reads as a real number of seconds since
// 1970. To write a date, put PropertyList::date(seconds) in the value.
//
// Input is untrusted: malformed, truncated or hostile bytes (nesting deeper
// than kMaxDepth, reference cycles, containers shared so often that they
// would expand without bound) give an error in the Cocoa domain, code 3840.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

class PropertyList {
public:
    enum class Format { XML = 100, Binary = 200 };

    // The format found is stored in `format` when given.
    static std::optional<Value> propertyListWithData(std::string_view bytes, Format* format = nullptr,
                                                     ErrorOut error = nullptr);
    static std::optional<Value> propertyListWithData(const Data& bytes, Format* format = nullptr, ErrorOut error = nullptr)
    {
        return propertyListWithData(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), format, error);
    }

    // Nulls, strings holding NUL characters and dates outside the years
    // 1933 to 2068 (what the library can store) cannot be written: nullopt
    // and an error with code 3852.
    static std::optional<std::string> dataWithPropertyList(const Value& value, Format format, ErrorOut error = nullptr);

    // A value that is written as a date. It is binary data tagged with
    // kDateSubtype holding the seconds since 1970 as an 8-byte big-endian
    // IEEE double; reading the list back gives the plain number.
    static Value date(double secondsSince1970);
    // The seconds since 1970 that a date() value holds; nullopt for any
    // other value.
    static std::optional<double> secondsOfDate(const Value& value);
    // A date as the format stores it: whole seconds since 2001 and the
    // microseconds after them; nullopt outside what it can store.
    struct DateParts {
        std::int32_t seconds;
        std::int32_t microseconds;
    };
    static std::optional<DateParts> dateParts(double secondsSince1970);
    // The error of a value that cannot be written, saying what is wrong.
    static Error writeError(const std::string& detail);

    static constexpr long kReadCorruptError = 3840;
    static constexpr long kWriteInvalidError = 3852;
    static constexpr std::size_t kMaxDepth = 512;
    static constexpr std::uint64_t kDateSubtype = 0xDA7E;
};

}  // namespace ns
