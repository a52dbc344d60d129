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
    Extent extent() const { return { m_objects.size(), m_refCount, m_length }; }
    // Room for `times` more of what was added since `since`, so that a long
    // list does not grow the buffers by copying them again and again.
    void reserveRepeats(const Extent& since, std::size_t times);

    // A data object holding the list that `other` finishes with `top` as its
    // root, written straight into this one's bytes. `other` is spent
    // afterwards; when it failed, this writer fails with its problem.
    Ref list(BinaryPropertyListWriter& other, Ref top);

    bool failed() const { return !m_problem.empty(); }
    // The list whose root is `top`. The writer is spent afterwards.
    std::optional<Data> finish(Ref top, ErrorOut error = nullptr);
    // Starts a new list, keeping the memory the writer grew to (and taking
    // `reuse`, the bytes an earlier finish gave, to write into): a program
    // that writes large lists again and again then does not ask the system
    // for that memory each time.
    void reset(Data reuse = {});

private:
    struct Object {
        // Scalars: where their bytes start in m_bytes. Containers: where
        // their references start in m_refs, then (when the list is written)
        // their place.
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

    // Room for `count` more items after the `used` ones of `buffer`, for
    // the caller to fill; nullptr, and the writer failed, past the format's
    // 32-bit places.
    template <class Buffer>
    auto* roomIn(Buffer& buffer, std::size_t used, std::size_t count);
    // roomIn when the buffer must grow first.
    template <class Buffer>
    auto* grownRoomIn(Buffer& buffer, std::size_t used, std::size_t count);
    // Room for bytes after the m_length written ones.
    std::uint8_t* room(std::size_t count);
    // Room for references after the m_refCount kept ones (nullptr for none
    // while there are none).
    Ref* refRoom(std::size_t count);
    // Where finish puts what the scalars are followed by.
    struct Layout {
        std::uint8_t refWidth { 0 };
        std::uint8_t offsetWidth { 0 };
        std::uint64_t table { 0 };  // where the offsets start
        std::uint64_t size { 0 };  // the whole list's
    };
    // Checks `top` and sizes the list; nullopt when the writer failed.
    std::optional<Layout> layOut(Ref top);
    // Writes the containers, offsets and trailer of the list at `out`, whose
    // first m_length bytes already hold the header and the scalars.
    void writeTail(const Layout& layout, Ref top, std::uint8_t* out);
    // Adds a data object of `size` bytes, which `fill` writes at the place
    // it is given.
    template <class Fill>
    Ref addData(std::size_t size, const Fill& fill);
    // Adds the scalar whose `size` bytes were just put at m_length, or
    // leaves them unwritten when an equal one is there.
    Ref scalar(std::size_t size);
    Ref integerOf(std::uint64_t value, bool negative);
    // A real or a date: its marker and the big-endian bits of its double.
    Ref eightBytes(std::uint8_t marker, std::uint64_t bits);
    void growTable();
    // Adds the container whose `size` references were just put at
    // m_refCount, the first `keys` of them a dictionary's keys.
    Ref container(std::uint8_t type, std::size_t size, std::size_t keys);
    // No more objects fit in the format's 32 bits: the writer failed.
    bool full();
    Ref valueAt(const Value& value, std::size_t depth);
    Ref fail(std::string problem);

    // The output; its first m_length bytes are written.
    Data m_bytes;
    std::size_t m_length { 0 };
    std::vector<Object> m_objects;
    // The containers' references; the first m_refCount are kept.
    std::vector<Ref> m_refs;
    std::size_t m_refCount { 0 };
    // What the containers' markers will take.
    std::uint64_t m_containerMarkerBytes { 0 };
    std::vector<Slot> m_table;
    std::size_t m_scalars { 0 };
    std::string m_problem;
    // reset() was given bytes to write into: the list's bytes come back.
    bool m_reusesBytes { false };
};

}  // namespace ns
