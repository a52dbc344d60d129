#pragma once
// Writes objects and values into a keyed archive: a binary property list in
// which each object is a dictionary of its class name and its values by key.
//
//   { "$archiver": "ns.KeyedArchiver", "$version": 1, "$top": <keys> }
//   <keys>   = { key: <item>, ... }
//   <item>   = { "$value": <property-list value> }
//            | { "$class": "Name", "$keys": <keys> }       one object
//            | { "$objects": [ { "$class": ..., "$keys": ... }, ... ] }
//
// The root object of archivedData() is stored under kRootKey.
//
// Each value and object goes into the binary list as it is encoded (no tree
// of values is built), so archiving many objects costs about the bytes of
// the archive.

#include "platform/foundation/BinaryPropertyListWriter.h"
#include "platform/foundation/Coding.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

class KeyedArchiver {
public:
    // nullopt and the error when something encoded is no property-list value
    // (a null inside a Value).
    static std::optional<Data> archivedData(const Coding& root, ErrorOut error = nullptr);
    static std::optional<Data> archivedData(const Value& root, ErrorOut error = nullptr);

    KeyedArchiver();
    // Writes the archive with `writer` (started anew), whose memory a
    // caller that archives again and again keeps between archives.
    explicit KeyedArchiver(BinaryPropertyListWriter& writer);
    KeyedArchiver(const KeyedArchiver&) = delete;
    KeyedArchiver& operator=(const KeyedArchiver&) = delete;

    // A null value stores nothing, like a null object: it decodes as null.
    void encodeValue(const Value& value, std::string_view key);
    void encodeString(std::string_view value, std::string_view key);
    void encodeInt64(long long value, std::string_view key);
    void encodeDouble(double value, std::string_view key);
    void encodeBool(bool value, std::string_view key);
    void encodeData(const Data& value, std::string_view key);
    void encodeObject(const Coding& object, std::string_view key);
    // A null object stores nothing, so decoding it gives nullptr.
    void encodeObject(const std::shared_ptr<const Coding>& object, std::string_view key);
    template <class T>
    void encodeObjects(const std::vector<std::shared_ptr<T>>& objects, std::string_view key)
    {
        std::vector<const Coding*> list;
        list.reserve(objects.size());
        for (const auto& object : objects)
            list.push_back(object.get());
        encodeObjectList(list, key);
    }

    // The archive of everything encoded; ends the archive, so nothing may
    // be encoded after it.
    std::optional<Data> encodedData(ErrorOut error = nullptr);
    // The same written into `list` as a data object (which fails `list`
    // when something encoded is no property-list value).
    BinaryPropertyListWriter::Ref encodedDataIn(BinaryPropertyListWriter& list);

    static constexpr const char* kRootKey = "root";
    static constexpr const char* kArchiverName = "ns.KeyedArchiver";
    static constexpr int kVersion = 1;

private:
    using Ref = BinaryPropertyListWriter::Ref;
    using Entry = BinaryPropertyListWriter::Entry;

    // The tags every object and value carries, each string added once.
    enum Tag { kValueTag, kClassTag, kKeysTag, kObjectsTag, kTagCount };

    // The archive's root dictionary, ending the archive.
    Ref archiveRoot();
    Ref item(const Coding& object);
    Ref tagged(Tag tag, Ref content);
    Ref tagName(Tag tag);
    // A scalar added to the writer, kept to be found again without asking
    // the writer (which finds an equal one only by hashing it and looking
    // in a table as large as the archive's scalars).
    struct Known {
        enum Kind : std::uint8_t { Text, Integer, Real, Boolean };
        Kind kind { Text };
        std::uint64_t bits { 0 };  // a number's or a boolean's
        std::string text;
        std::optional<Ref> ref;
    };
    // A key an object at some level put, and the value it put last under it:
    // the objects of a list put the same keys in (mostly) the same order,
    // and most of their values are the ones the object before put.
    struct KeyBefore {
        Known key;
        Known value;
        // The object (Level::object) that put it last, and where in its
        // keys: a key put again replaces its value without a search.
        std::size_t object { 0 };
        std::size_t index { 0 };
    };
    // The top level or an object being encoded inside it.
    struct Level {
        std::vector<Entry> keys;
        std::vector<KeyBefore> before;
        // Counts the objects encoded at this level, the one being encoded
        // included (the top level is object 1).
        std::size_t object { 1 };
        // Where in `before` the next key is looked up first: after the one
        // found last.
        std::size_t nextBefore { 0 };
    };
    // What the objects before at this level put under `key` (looked up
    // first after the key found last, where the object before put the
    // next one), added when none did.
    KeyBefore& before(std::string_view key);
    // The scalar that `add` adds to the writer: `known` when it says the
    // same, else added and kept in `known`.
    template <class Add>
    Ref reuse(Known& known, Known::Kind kind, std::uint64_t bits, std::string_view text, const Add& add);
    // The class name `text` as a string object.
    Ref name(std::string_view text, Known& known);
    // Puts under `key` the scalar that `add` adds, or the one the object
    // before put there when it says the same.
    template <class Add>
    void putScalar(std::string_view key, Known::Kind kind, std::uint64_t bits, std::string_view text, const Add& add);
    // Stores under the key of the object being encoded, replacing what was there.
    void put(KeyBefore& known, Ref item);
    void put(std::string_view key, Ref item) { put(before(key), item); }
    void encodeObjectList(const std::vector<const Coding*>& objects, std::string_view key);

    // The archiver's own writer, unless it was given one.
    std::optional<BinaryPropertyListWriter> m_ownWriter;
    BinaryPropertyListWriter& m_writer;
    std::array<std::optional<Ref>, kTagCount> m_tagNames;
    // The top level and each object being encoded inside it, innermost
    // last; the levels below m_depth keep their capacity for reuse.
    std::vector<Level> m_levels;
    std::size_t m_depth { 0 };
    Known m_classBefore;
};

}  // namespace ns
