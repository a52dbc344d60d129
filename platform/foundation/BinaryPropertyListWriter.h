#pragma once
// Writes a binary property list object by object, without building a value
// tree first: each object goes into the output as it is added, children
// before the containers that hold them, so a list of many records costs the
// bytes of the list and a few words per object. The keyed archiver and
// PropertyList's binary form both write through it.
//
// Equal strings, numbers, booleans and dates are stored once and shared;
// data, arrays and dictionaries never are. Non-ASCII strings are stored as
// UTF-16 (invalid UTF-8 becomes U+FFFD).
//
// What cannot be written (a null, a string holding a NUL, a date outside
// the format's range, containers nested deeper than PropertyList::kMaxDepth)
// fails the writer: the first problem is kept, later additions do nothing,
// and finish() gives nullopt and an error in the Cocoa domain, code 3852.
// One thread at a time.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ns {

class BinaryPropertyListWriter {
public:
    // An object added to this writer.
    using Ref = std::uint32_t;
    // A dictionary entry: a key added with string(), and its value.
    using Entry = std::pair<Ref, Ref>;

    BinaryPropertyListWriter();

    Ref string(std::string_view text);
    Ref integer(std::int64_t value);
    Ref unsignedInteger(std::uint64_t value);
    Ref real(double value);
    Ref boolean(bool value);
    Ref date(double secondsSince1970);
    Ref data(std::span<const std::uint8_t> bytes);
    Ref array(std::span<const Ref> items);
    Ref dictionary(std::span<const Entry> entries);
    // A whole value, with PropertyList::date marks written as dates.
    Ref value(const Value& value);

    // What the writer holds so far: taken before and after a first item of
    // many, it tells what room the others will take (reserveRepeats).
    struct Extent {
        std::size_t objects { 0 };
        std::size_t refs { 0 };
        std::size_t bytes { 0 };
    };
    Extent extent() const { return { m_objects.size(), m_refs.size(), m_bytes.size() }; }
    // Room for `times` more of what was added since `since`, so that a long
    // list does not grow the buffers by copying them again and again.
    void reserveRepeats(const Extent& since, std::size_t times);

    bool failed() const { return !m_problem.empty(); }
    // The list whose root is `top`. The writer is spent afterwards.
    std::optional<Data> finish(Ref top, ErrorOut error = nullptr);

private:
    struct Object {
        // Scalars: where their bytes start in m_bytes. Containers: where
        // their references start in m_refs, then (in finish) their place.
        std::uint32_t at { 0 };
        // Scalars: their length in bytes. Containers: their number of
        // references (twice the entries of a dictionary).
        std::uint32_t size { 0 };
        std::uint16_t height { 0 };  // containers nested in it, itself included
        std::uint8_t marker { 0 };  // a scalar's first byte; a container's type in the high nibble
    };
    static constexpr Ref kNoObject = ~Ref(0);
    // A place in the table of scalars by the hash of their bytes, open
    // addressed with linear probing.
    struct Slot {
        std::uint32_t hash { 0 };
        Ref ref { kNoObject };
    };

    // Adds the scalar whose bytes were just appended from `start` on, or
    // takes them back when an equal one is there.
    Ref scalarFrom(std::size_t start);
    void growTable();
    // Adds the container whose references were just appended to m_refs
    // from `start` on, the first `keys` of them a dictionary's keys.
    Ref containerFrom(std::uint8_t type, std::size_t start, std::size_t keys);
    // The writer keeps places and lengths in 32 bits.
    bool full(std::size_t more = 0);
    Ref valueAt(const Value& value, std::size_t depth);
    void appendMarker(std::uint8_t type, std::uint64_t count);
    void appendInteger(std::uint64_t value, bool negative);
    Ref fail(std::string problem);
    std::string_view bytesOf(Ref ref) const;

    Data m_bytes;
    std::vector<Object> m_objects;
    std::vector<Ref> m_refs;
    std::vector<Slot> m_table;
    std::size_t m_scalars { 0 };
    std::string m_problem;
};

}  // namespace ns
