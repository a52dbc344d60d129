/*
 * Each operation walks a record's forEachField() with a generic lambda, takes the field's kind
 * from KindType and picks the matching branch at compile time. Nested records go back through
 * their own write(), read() or description(), so structs, lists and maps recurse. Writing and
 * archiving pass over fields whose onWire() is false, while the description prints them
 * regardless. Errors take two routes: Thrift calls throw to the caller, whereas archive decoding
 * leaves the error on the coder and ends in a null record.
 */
#pragma once
// The one implementation behind every record's write, read, description and
// keyed archiving. A record class lists its fields once, in id order:
//
//   template <class Self, class Visit>
//   static void forEachField(Self& self, Visit&& visit);
//
// and its .cpp defines its overrides through CVT_DEFINE_RECORD. Only record
// sources include this header: it pulls in the Thrift protocol.

#include "analytics/CVTField.h"
#include "analytics/CVTRecord.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <thrift/protocol/TProtocol.h>
#include <thrift/protocol/TProtocolException.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace cvt {

using apache::thrift::protocol::TProtocol;
using apache::thrift::protocol::TType;

// These traits recognize a kind by its wrapper, whatever record class it wraps. std::is_same_v
// can't do that, because Struct<CVTImprint> and Struct<CVTTraffic> are unrelated types.
template <class T>
struct IsRecordKind : std::false_type {};
template <class R>
struct IsRecordKind<Struct<R>> : std::true_type {};
template <class T>
struct IsListKind : std::false_type {};
template <class R>
struct IsListKind<List<R>> : std::true_type {};
template <class T>
struct IsMapKind : std::false_type {};
template <class R>
struct IsMapKind<Map<R>> : std::true_type {};

// Counts read from the wire only size a reservation up to this; larger
// containers grow as their elements actually arrive.
constexpr std::uint32_t kMaxReserve = 1024;

// The value must not be nil: the text, record, list and map branches dereference it unchecked and
// rely on writeRecord() having asked onWire() first.
template <class Kind>
void writeValue(TProtocol& protocol, const typename Kind::Value& value)
{
    if constexpr (std::is_same_v<Kind, String>)
        protocol.writeString(*value);
    else if constexpr (std::is_same_v<Kind, Binary>)
        protocol.writeBinary(*value);
    else if constexpr (std::is_same_v<Kind, Bool>)
        protocol.writeBool(value);
    else if constexpr (std::is_same_v<Kind, I32> || std::is_same_v<Kind, Enum>)
        protocol.writeI32(value);
    else if constexpr (std::is_same_v<Kind, I64>)
        protocol.writeI64(value);
    else if constexpr (std::is_same_v<Kind, Double>)
        protocol.writeDouble(value);
    else if constexpr (IsRecordKind<Kind>::value)
        value->write(protocol);
    else if constexpr (IsListKind<Kind>::value) {
        // The count goes out ahead of the elements because readValue() loops exactly that many
        // times.
        protocol.writeListBegin(apache::thrift::protocol::T_STRUCT, static_cast<std::uint32_t>(value->size()));
        for (const auto& element : *value) {
            // A nil element can't just be left out once the count is written: a list announced as
            // 3 but holding 2 structs would make the reader take the bytes that follow for the
            // third. The exception ends the whole write, and toBinary() then returns nullopt.
            if (!element)
                throw apache::thrift::protocol::TProtocolException(apache::thrift::protocol::TProtocolException::INVALID_DATA,
                                                                   "nil element in a list");
            element->write(protocol);
        }
        protocol.writeListEnd();
    } else if constexpr (IsMapKind<Kind>::value) {
        protocol.writeMapBegin(apache::thrift::protocol::T_STRING, apache::thrift::protocol::T_STRUCT,
                               static_cast<std::uint32_t>(value->size()));
        for (const auto& [key, element] : *value) {
            if (!element)
                throw apache::thrift::protocol::TProtocolException(apache::thrift::protocol::TProtocolException::INVALID_DATA,
                                                                   "nil value in a map");
            protocol.writeString(key);
            element->write(protocol);
        }
        protocol.writeMapEnd();
    }
}

// Builds the value in a local and returns it whole. If the protocol throws midway, field.set() is
// never reached, so a half-read list or nested record is dropped and the field keeps what it had.
template <class Kind>
typename Kind::Value readValue(TProtocol& protocol)
{
    typename Kind::Value value {};
    if constexpr (std::is_same_v<Kind, String>) {
        // Gives readString() a string to fill, and keeps an empty text from the wire distinct from
        // nil.
        value.emplace();
        protocol.readString(*value);
    } else if constexpr (std::is_same_v<Kind, Binary>) {
        value.emplace();
        protocol.readBinary(*value);
    } else if constexpr (std::is_same_v<Kind, Bool>)
        protocol.readBool(value);
    else if constexpr (std::is_same_v<Kind, I32> || std::is_same_v<Kind, Enum>)
        protocol.readI32(value);
    else if constexpr (std::is_same_v<Kind, I64>)
        protocol.readI64(value);
    else if constexpr (std::is_same_v<Kind, Double>)
        protocol.readDouble(value);
    else if constexpr (IsRecordKind<Kind>::value) {
        value = std::make_shared<typename Kind::Element>();
        value->read(protocol);
    } else if constexpr (IsListKind<Kind>::value) {
        TType elementType;
        std::uint32_t size = 0;
        protocol.readListBegin(elementType, size);
        value.emplace();
        // A count of 3 reserves 3 places; a count of 5000 reserves 1024 and the vector grows from
        // there.
        value->reserve(std::min(size, kMaxReserve));
        for (std::uint32_t i = 0; i < size; ++i) {
            auto element = std::make_shared<typename Kind::Element>();
            element->read(protocol);
            value->push_back(std::move(element));
        }
        protocol.readListEnd();
    } else if constexpr (IsMapKind<Kind>::value) {
        TType keyType, valueType;
        std::uint32_t size = 0;
        protocol.readMapBegin(keyType, valueType, size);
        value.emplace();
        // If a key arrives twice, the later element replaces the earlier one, so the map can end
        // up smaller than the count.
        for (std::uint32_t i = 0; i < size; ++i) {
            std::string key;
            protocol.readString(key);
            auto element = std::make_shared<typename Kind::Element>();
            element->read(protocol);
            (*value)[key] = std::move(element);
        }
        protocol.readMapEnd();
    }
    return value;
}

// With the binary protocol, a CVTPage whose only field on the wire is duration 5 takes 12 bytes:
// one for the type, two for id 2, eight for the value and one for the stop marker.
template <class Record>
void writeRecord(const Record& record, TProtocol& protocol)
{
    protocol.writeStructBegin(Record::kStructName);
    Record::forEachField(record, [&](const auto& field) {
        using Kind = typename std::decay_t<decltype(field)>::KindType;
        if (!field.onWire())
            return;
        protocol.writeFieldBegin(field.name, static_cast<TType>(Kind::kType), field.id);
        writeValue<Kind>(protocol, field.value);
        protocol.writeFieldEnd();
    });
    // Required even when no field was written, since readRecord() leaves its loop on nothing but
    // this marker or an exception.
    protocol.writeFieldStop();
    protocol.writeStructEnd();
}

// Accepts fields in whatever order they arrive. The record isn't cleared first, so a field missing
// from the input keeps its earlier value and flag; start from a new record if that isn't wanted.
template <class Record>
void readRecord(Record& record, TProtocol& protocol)
{
    std::string name;
    protocol.readStructBegin(name);
    for (;;) {
        TType type;
        std::int16_t id = 0;
        protocol.readFieldBegin(name, type, id);
        if (type == apache::thrift::protocol::T_STOP)
            break;
        bool stored = false;
        Record::forEachField(record, [&](auto& field) {
            using Kind = typename std::decay_t<decltype(field)>::KindType;
            // The type has to match along with the id, because readValue() consumes bytes
            // according to the kind. For CVTPage, id 2 arriving as a string is not stored in the
            // I64 duration.
            if (stored || field.id != id || type != Kind::kType)
                return;
            field.set(readValue<Kind>(protocol));
            stored = true;
        });
        // Consumes the value of an unknown id or mismatched type. Without this the next
        // readFieldBegin() would start inside that value. It also lets a peer send fields this
        // record doesn't have.
        if (!stored)
            apache::thrift::protocol::skip(protocol, type);
        protocol.readFieldEnd();
    }
    protocol.readStructEnd();
}

template <class Kind>
std::string describeValue(const typename Kind::Value& value)
{
    // The quotes go around the nil marker too, so a nil text and the literal text (null) look the
    // same here.
    if constexpr (std::is_same_v<Kind, String> || std::is_same_v<Kind, Binary>)
        return "\"" + (value ? *value : std::string("(null)")) + "\"";
    else if constexpr (std::is_same_v<Kind, Bool>)
        return std::to_string(value ? 1 : 0);
    else if constexpr (std::is_same_v<Kind, I32> || std::is_same_v<Kind, Enum> || std::is_same_v<Kind, I64>)
        return std::to_string(value);
    else if constexpr (std::is_same_v<Kind, Double>)
        return ns::format("%f", value);
    else if constexpr (IsRecordKind<Kind>::value)
        return value ? value->description() : std::string("(null)");
    else if constexpr (IsListKind<Kind>::value) {
        // Keeps nil apart from empty: a nil list prints as (null), an empty one as ().
        if (!value)
            return "(null)";
        std::string text = "(";
        for (std::size_t i = 0; i < value->size(); ++i)
            text += (i ? "," : "") + ((*value)[i] ? (*value)[i]->description() : std::string("(null)"));
        return text + ")";
    } else if constexpr (IsMapKind<Kind>::value) {
        if (!value)
            return "(null)";
        // Every entry ends in a semicolon and a space, the last included, as in {a = X; b = Y; }.
        std::string text = "{";
        for (const auto& [key, element] : *value)
            text += key + " = " + (element ? element->description() : std::string("(null)")) + "; ";
        return text + "}";
    }
}

// Ignores the set flags and prints each field's current value. A CVTPage built from "home" and
// 1500 gives Page(page_name:"home",duration:1500).
template <class Record>
std::string describeRecord(const Record& record)
{
    std::string text = std::string(Record::kStructName) + "(";
    bool first = true;
    Record::forEachField(record, [&](const auto& field) {
        using Kind = typename std::decay_t<decltype(field)>::KindType;
        if (!first)
            text += ",";
        first = false;
        text += field.name;
        text += ":";
        text += describeValue<Kind>(field.value);
    });
    return text + ")";
}

// Map keys are archived as a list beside the values.
inline std::string mapKeysKey(const char* name) { return std::string(name) + ".keys"; }

// Uses field names as keys, not wire ids. A field that isn't on the wire leaves no key, which
// decodeRecord() takes as unset.
template <class Record>
void encodeRecord(const Record& record, ns::KeyedArchiver& coder)
{
    Record::forEachField(record, [&](const auto& field) {
        using Kind = typename std::decay_t<decltype(field)>::KindType;
        if (!field.onWire())
            return;
        const auto& value = field.value;
        // The order of the tests matters: Bool and Double values are arithmetic too, so they must
        // be caught before the general integer branch, which takes I32, Enum and I64 as 64-bit
        // integers.
        if constexpr (std::is_same_v<Kind, String>)
            coder.encodeString(*value, field.name);
        else if constexpr (std::is_same_v<Kind, Binary>)
            coder.encodeData(ns::Data(value->begin(), value->end()), field.name);
        else if constexpr (std::is_same_v<Kind, Bool>)
            coder.encodeBool(value, field.name);
        else if constexpr (std::is_same_v<Kind, Double>)
            coder.encodeDouble(value, field.name);
        else if constexpr (std::is_arithmetic_v<typename Kind::Value>)
            coder.encodeInt64(value, field.name);
        else if constexpr (IsRecordKind<Kind>::value)
            coder.encodeObject(*value, field.name);
        else if constexpr (IsListKind<Kind>::value)
            coder.encodeObjects(*value, field.name);
        else if constexpr (IsMapKind<Kind>::value) {
            // Keys and elements are appended in the same pass, so equal positions belong together.
            // A field named attrs holding a and b is stored as attrs.keys = [a, b] and attrs = [A,
            // B].
            ns::Value keys = ns::Value::array();
            std::vector<std::shared_ptr<typename Kind::Element>> elements;
            for (const auto& [key, element] : *value) {
                keys.push_back(key);
                elements.push_back(element);
            }
            coder.encodeValue(keys, mapKeysKey(field.name));
            coder.encodeObjects(elements, field.name);
        }
    });
}

// Creates the record, fills it from the keys present and returns it, or null if the coder has
// failed by the end, even when some fields were decoded.
template <class Record>
std::shared_ptr<Record> decodeRecord(ns::KeyedUnarchiver& coder)
{
    auto record = std::make_shared<Record>();
    // Decoding starts from no field set, whatever the plain constructor sets.
    Record::forEachField(*record, [](auto& field) { field.isSet = false; });
    Record::forEachField(*record, [&](auto& field) {
        using Kind = typename std::decay_t<decltype(field)>::KindType;
        // Asking first keeps an absent key from being stored as a set field with a made-up value.
        if (!coder.containsValueForKey(field.name))
            return;
        if constexpr (std::is_same_v<Kind, String>)
            field.set(coder.decodeString(field.name));
        else if constexpr (std::is_same_v<Kind, Binary>) {
            auto bytes = coder.decodeData(field.name);
            field.set(std::string(bytes.begin(), bytes.end()));
        } else if constexpr (std::is_same_v<Kind, Bool>)
            field.set(coder.decodeBool(field.name));
        else if constexpr (std::is_same_v<Kind, Double>)
            field.set(coder.decodeDouble(field.name));
        else if constexpr (std::is_arithmetic_v<typename Kind::Value>)
            field.set(static_cast<typename Kind::Value>(coder.decodeInt64(field.name)));
        else if constexpr (IsRecordKind<Kind>::value)
            field.set(coder.template decodeObjectOfClass<typename Kind::Element>(field.name));
        else if constexpr (IsListKind<Kind>::value)
            field.set(coder.template decodeObjectsOfClass<typename Kind::Element>(field.name));
        else if constexpr (IsMapKind<Kind>::value) {
            auto keys = coder.decodeValue(mapKeysKey(field.name));
            auto elements = coder.template decodeObjectsOfClass<typename Kind::Element>(field.name);
            typename Kind::Value map;
            map.emplace();
            // Positions are the one link between keys and elements, so unequal counts can't be
            // paired: 3 keys with 2 elements fail the decode. The return leaves just this lambda;
            // later fields are still visited, and the failed() check at the end discards the
            // record.
            if (!keys.is_array() || keys.size() != elements.size()) {
                coder.failWithError(ns::Error("analytics.archive", 1));
                return;
            }
            // An entry whose key isn't a string goes under the empty key, and entries sharing a
            // key leave the last one in place.
            for (std::size_t i = 0; i < elements.size(); ++i)
                (*map)[keys[i].is_string() ? keys[i].template get<std::string>() : std::string()] = elements[i];
            field.set(std::move(map));
        }
    });
    return coder.failed() ? nullptr : record;
}

}  // namespace cvt

// Defines the overrides of a record class declared with its forEachField.
#define CVT_DEFINE_RECORD(Class)                                                                       \
    void Class::write(apache::thrift::protocol::TProtocol& protocol) const { cvt::writeRecord(*this, protocol); } \
    void Class::read(apache::thrift::protocol::TProtocol& protocol) { cvt::readRecord(*this, protocol); }         \
    std::string Class::description() const { return cvt::describeRecord(*this); }                      \
    void Class::encodeWithCoder(ns::KeyedArchiver& coder) const { cvt::encodeRecord(*this, coder); }   \
    std::shared_ptr<Class> Class::initWithCoder(ns::KeyedUnarchiver& coder) { return cvt::decodeRecord<Class>(coder); }
