#pragma once
// JSON reading and writing with the platform serializer's rules.
//
// Reading takes UTF-8 bytes. Without FragmentsAllowed the top level must be
// an object or an array. Syntax errors, invalid UTF-8, trailing garbage,
// empty input and nesting deeper than kMaxDepth are errors in the Cocoa
// domain with code 3840 whose description names the byte position. Numbers
// keep their kinds: integers stay integers, reals reals, booleans booleans.
//
// Writing gives compact or indented UTF-8 with sorted keys; "/" is written as
// it is (every JSON reader treats "\/" and "/" alike). Values that JSON cannot
// carry (data, non-finite reals) are an error with code 3852.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace ns {

class JsonSerialization {
public:
    enum ReadingOptions : unsigned {
        MutableContainers = 1 << 0,  // accepted; every Value is mutable
        MutableLeaves = 1 << 1,      // accepted; every Value is mutable
        FragmentsAllowed = 1 << 2,
    };
    enum WritingOptions : unsigned {
        PrettyPrinted = 1 << 0,
        SortedKeys = 1 << 1,  // accepted; keys are always sorted
    };

    // nullopt and the error when the bytes are not acceptable JSON; a JSON
    // null fragment gives a null Value.
    static std::optional<Value> JSONObjectWithData(std::string_view bytes, unsigned options = 0, ErrorOut error = nullptr);
    static std::optional<Value> JSONObjectWithData(const Data& bytes, unsigned options = 0, ErrorOut error = nullptr)
    {
        return JSONObjectWithData(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options, error);
    }

    static std::optional<std::string> dataWithJSONObject(const Value& value, unsigned options = 0, ErrorOut error = nullptr);

    static constexpr long kReadCorruptError = 3840;
    static constexpr long kWriteInvalidError = 3852;
    // Deeper documents are refused rather than risking the stack.
    static constexpr std::size_t kMaxDepth = 512;
};

}  // namespace ns
