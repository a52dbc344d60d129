#pragma once
// The field slots of the analytics records: a value and an is-set flag per
// field, tagged with the field's Thrift id, name and kind.
//
// Every field is optional. A setter stores the value and sets the flag, also
// for a nil object value (an absent text, record, list or map); such a field
// stays off the wire. Unsetting clears the flag; an object field also drops
// its value, a scalar keeps its last value for the getter.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace cvt {

// Thrift type codes on the wire.
enum : std::int8_t {
    kTypeStop = 0,
    kTypeBool = 2,
    kTypeDouble = 4,
    kTypeI32 = 8,
    kTypeI64 = 10,
    kTypeString = 11,
    kTypeStruct = 12,
    kTypeMap = 13,
    kTypeList = 15,
};

// The kinds of field. Text and bytes are std::string; nullopt (or a null
// record) is the platform's nil.
struct String {
    using Value = std::optional<std::string>;
    static constexpr std::int8_t kType = kTypeString;
};
struct Binary {
    using Value = std::optional<std::string>;
    static constexpr std::int8_t kType = kTypeString;
};
struct Bool {
    using Value = bool;
    static constexpr std::int8_t kType = kTypeBool;
};
struct I32 {
    using Value = std::int32_t;
    static constexpr std::int8_t kType = kTypeI32;
};
// An enumeration travels as an i32.
struct Enum {
    using Value = std::int32_t;
    static constexpr std::int8_t kType = kTypeI32;
};
struct I64 {
    using Value = std::int64_t;
    static constexpr std::int8_t kType = kTypeI64;
};
struct Double {
    using Value = double;
    static constexpr std::int8_t kType = kTypeDouble;
};
template <class Record>
struct Struct {
    using Value = std::shared_ptr<Record>;
    using Element = Record;
    static constexpr std::int8_t kType = kTypeStruct;
};
template <class Record>
struct List {
    using Value = std::optional<std::vector<std::shared_ptr<Record>>>;
    using Element = Record;
    static constexpr std::int8_t kType = kTypeList;
};
// Text keys to records; a repeated key replaces the earlier entry.
template <class Record>
struct Map {
    using Value = std::optional<std::map<std::string, std::shared_ptr<Record>>>;
    using Element = Record;
    static constexpr std::int8_t kType = kTypeMap;
};

template <class Kind>
struct Field {
    using KindType = Kind;
    using Value = typename Kind::Value;

    Field(std::int16_t fieldId, const char* fieldName) : id(fieldId), name(fieldName) {}
    Field(std::int16_t fieldId, const char* fieldName, Value initial)
        : id(fieldId), name(fieldName), value(std::move(initial)), isSet(true)
    {
    }

    void set(Value newValue)
    {
        value = std::move(newValue);
        isSet = true;
    }
    void unset()
    {
        isSet = false;
        if constexpr (!std::is_arithmetic_v<Value>)
            value = Value {};
    }
    // Set, and for an object field not nil.
    bool onWire() const
    {
        if constexpr (std::is_arithmetic_v<Value>)
            return isSet;
        else
            return isSet && static_cast<bool>(value);
    }

    const std::int16_t id;
    const char* const name;
    Value value {};
    bool isSet { false };
};

}  // namespace cvt
