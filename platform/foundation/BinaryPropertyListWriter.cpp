#include "platform/foundation/BinaryPropertyListWriter.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

namespace ns {

namespace {

constexpr std::uint8_t kInteger = 0x1, kReal = 0x2, kDate = 0x3, kData = 0x4, kAscii = 0x5, kUtf16 = 0x6, kArray = 0xA,
                       kDictionary = 0xD;
constexpr std::string_view kHeader = "bplist00";
// The writer keeps places, lengths and references in 32 bits.
constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
// The most bytes a marker with its count takes, and an integer object.
constexpr std::size_t kMaxMarker = 10, kMaxInteger = 17;

// The fewest of 1, 2, 4 or 8 bytes that hold `value`: an integer's width.
std::uint8_t widthFor(std::uint64_t value)
{
    return value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFFFF ? 4 : 8;
}

// The fewest bytes that hold `value`: references and offsets take any
// width, and a day of records needs 3.
std::uint8_t indexWidthFor(std::uint64_t value)
{
    std::uint8_t width = 1;
    while (width < 8 && value >> (8 * width) != 0)
        ++width;
    return width;
}

// Hands `look` the bytes at `at` a word at a time. A length that is no
// multiple of 8 ends with a word overlapping the one before it; 4 to 7
// bytes make one word of two overlapping halves, fewer one of those bytes
// padded with `pad` bytes. Scalars are mostly a few words, so no call to
// the C library is made for the last one.
template <class Look>
void forEachWord(const std::uint8_t* at, std::size_t size, std::uint8_t pad, const Look& look)
{
    std::uint64_t word = 0;
    if (size < 8) {
        // Two overlapping halves, or every one of up to 3 bytes.
        if (size >= 4) {
            std::uint32_t low, high;
            std::memcpy(&low, at, 4);
            std::memcpy(&high, at + size - 4, 4);
            word = low | std::uint64_t(high) << 32;
        } else {
            word = 0x0101010101010101 * pad;
            if (size > 0)
                word = (word & ~std::uint64_t(0xFFFFFF)) | at[0] | at[size / 2] << 8 | at[size - 1] << 16;
        }
        look(word);
        return;
    }
    const std::uint8_t* last = at + size - 8;
    for (; at < last; at += 8) {
        std::memcpy(&word, at, 8);
        look(word);
    }
    std::memcpy(&word, last, 8);
    look(word);
}

// A scalar's bytes (a marker and mostly a few more) hashed a word at a
// time: the table's probing compares the bytes anyway.
std::uint32_t hashOf(const std::uint8_t* bytes, std::size_t size)
{
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15;
    std::uint64_t hash = size * kMultiplier;
    forEachWord(bytes, size, 0, [&](std::uint64_t word) {
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 32;
    });
    return static_cast<std::uint32_t>(hash);
}

// Compared a word at a time, overlapping at the end, as forEachWord reads
// them (no call to the C library).
bool sameBytes(const std::uint8_t* one, const std::uint8_t* other, std::size_t size)
{
    auto wordAt = [](const std::uint8_t* at, auto width) {
        decltype(width) word;
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    if (size < 4)
        return std::equal(one, one + size, other, [](std::uint8_t a, std::uint8_t b) { return a == b; });
    if (size < 8) {
        return wordAt(one, std::uint32_t()) == wordAt(other, std::uint32_t())
            && wordAt(one + size - 4, std::uint32_t()) == wordAt(other + size - 4, std::uint32_t());
    }
    std::uint64_t differ = wordAt(one + size - 8, std::uint64_t()) ^ wordAt(other + size - 8, std::uint64_t());
    for (std::size_t i = 0; i + 8 < size; i += 8)
        differ |= wordAt(one + i, std::uint64_t()) ^ wordAt(other + i, std::uint64_t());
    return differ == 0;
}

// Whether text is all ASCII and whether it holds a NUL, in one pass a word
// at a time.
enum class TextKind { Ascii, BeyondAscii, HoldsNul };
TextKind kindOf(std::string_view text)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101, kHighBits = 0x8080808080808080;
    std::uint64_t high = 0, zero = 0;
    // Padded with bytes that are neither NUL nor beyond ASCII.
    forEachWord(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), 1, [&](std::uint64_t word) {
        high |= word;
        zero |= (word - kOnes) & ~word;  // a high bit set where a byte (or one below it) is 0
    });
    if (zero & kHighBits)
        return TextKind::HoldsNul;
    return high & kHighBits ? TextKind::BeyondAscii : TextKind::Ascii;
}

std::uint8_t* putBigEndian(std::uint8_t* at, std::uint64_t value, std::size_t width)
{
    for (std::size_t i = width; i-- > 0;)
        *at++ = static_cast<std::uint8_t>(value >> (8 * i));
    return at;
}

// An integer object at `at` (at most kMaxInteger bytes); past it. Integers
// of 1, 2 and 4 bytes are unsigned, of 8 signed; above the signed range
// they take 16.
std::uint8_t* putInteger(std::uint8_t* at, std::uint64_t value, bool negative)
{
    if (negative || (value > 0xFFFFFFFF && value <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))) {
        *at++ = kInteger << 4 | 3;
        return putBigEndian(at, value, 8);
    }
    if (value > 0xFFFFFFFF) {
        *at++ = kInteger << 4 | 4;
        return putBigEndian(putBigEndian(at, 0, 8), value, 8);
    }
    const std::uint8_t width = widthFor(value);
    *at++ = static_cast<std::uint8_t>(kInteger << 4 | std::countr_zero(width));
    return putBigEndian(at, value, width);
}

// A marker and its count (at most kMaxMarker bytes): in its low nibble
// below 15, else as an integer object after it. Past it.
std::uint8_t* putMarker(std::uint8_t* at, std::uint8_t type, std::uint64_t count)
{
    if (count < 0xF) {
        *at++ = static_cast<std::uint8_t>(type << 4 | count);
        return at;
    }
    *at++ = static_cast<std::uint8_t>(type << 4 | 0xF);
    return putInteger(at, count, false);
}

// What putMarker writes for a count that fits in 32 bits.
std::size_t markerLength(std::uint32_t count) { return count < 0xF ? 1 : 2 + widthFor(count); }

// `count` indexes of `width` bytes each, the i-th index(i); past them. A
// width known when compiled (a std::integral_constant) makes each one
// store: a 3-byte one is stored as 4, whose last byte the next index (or
// the trailer, which ends every list) writes over.
template <class Width, class Index>
std::uint8_t* putIndexes(std::uint8_t* at, std::size_t count, Width width, const Index& index)
{
    if constexpr (!std::is_integral_v<Width>) {
        constexpr std::size_t kWidth = Width::value;
        if constexpr (std::endian::native == std::endian::little
            && (kWidth == 2 || kWidth == 3 || kWidth == 4 || kWidth == 8)) {
            using Word = std::conditional_t<kWidth == 2, std::uint16_t,
                std::conditional_t<kWidth <= 4, std::uint32_t, std::uint64_t>>;
            for (std::size_t i = 0; i < count; ++i, at += kWidth) {
                const auto word = static_cast<Word>(std::uint64_t(index(i)) << (8 * (sizeof(Word) - kWidth)));
                Word stored;
                if constexpr (sizeof(Word) == 2)
                    stored = __builtin_bswap16(word);
                else if constexpr (sizeof(Word) == 4)
                    stored = __builtin_bswap32(word);
                else
                    stored = __builtin_bswap64(word);
                std::memcpy(at, &stored, sizeof stored);
            }
            return at;
        }
    }
    for (std::size_t i = 0; i < count; ++i)
        at = putBigEndian(at, index(i), width);
    return at;
}

template <std::size_t Width>
using WidthOf = std::integral_constant<std::size_t, Width>;

// `put(width)` with the width as a constant where a list's indexes mostly
// take that many bytes (1 to 4), so that its loops store each index
// without asking again how wide it is.
template <class Put>
auto withWidth(std::size_t width, const Put& put)
{
    switch (width) {
    case 1: return put(WidthOf<1>());
    case 2: return put(WidthOf<2>());
    case 3: return put(WidthOf<3>());
    case 4: return put(WidthOf<4>());
    default: return put(width);
    }
}

// Makes room for `needed` items in `buffer`, never past the format's
// limit: when its memory is too small, it moves to `grown` items at least.
// Its whole memory is then in use, so that a writer kept for reuse writes a
// list a little longer than its last into the memory it has, not moving it
// to one a few bytes longer at every list.
template <class Buffer>
void growTo(Buffer& buffer, std::size_t needed, std::size_t grown)
{
    if (needed > buffer.capacity())
        buffer.reserve(std::min(kLimit, std::max(needed, grown)));  // resize alone would double it
    buffer.resize(std::min(kLimit, buffer.capacity()));
}

}  // namespace

BinaryPropertyListWriter::BinaryPropertyListWriter()
    : m_bytes(kHeader.begin(), kHeader.end())
    , m_length(kHeader.size())
{
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::fail(std::string problem)
{
    if (m_problem.empty())
        m_problem = std::move(problem);
    return 0;
}

template <class Buffer>
inline auto* BinaryPropertyListWriter::roomIn(Buffer& buffer, std::size_t used, std::size_t count)
{
    if (count <= buffer.size() - used) [[likely]]
        return buffer.data() + used;
    return grownRoomIn(buffer, used, count);
}

template <class Buffer>
auto* BinaryPropertyListWriter::grownRoomIn(Buffer& buffer, std::size_t used, std::size_t count)
{
    if (count >= kLimit - used) {
        fail("too large");
        return static_cast<decltype(buffer.data())>(nullptr);
    }
    // By half, so that a long list moves its bytes a few times only.
    growTo(buffer, used + count, buffer.size() + buffer.size() / 2);
    return buffer.data() + used;
}

inline std::uint8_t* BinaryPropertyListWriter::room(std::size_t count) { return roomIn(m_bytes, m_length, count); }

inline BinaryPropertyListWriter::Ref* BinaryPropertyListWriter::refRoom(std::size_t count)
{
    return roomIn(m_refs, m_refCount, count);
}

inline bool BinaryPropertyListWriter::full()
{
    if (m_objects.size() < kLimit)
        return false;
    fail("too large");
    return true;
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::scalar(std::size_t size)
{
    if (full())
        return 0;
    if (2 * (m_scalars + 1) > m_table.size())
        growTable();
    const std::uint8_t* bytes = m_bytes.data() + m_length;
    const std::uint32_t hash = hashOf(bytes, size);
    const std::size_t mask = m_table.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = m_table[i];
        if (slot.ref == kNoObject) {
            slot = { hash, static_cast<Ref>(m_objects.size()) };
            m_objects.push_back({ static_cast<std::uint32_t>(m_length), static_cast<std::uint32_t>(size), 0, bytes[0] });
            m_length += size;
            ++m_scalars;
            return slot.ref;
        }
        // An equal one is there: these bytes stay unwritten.
        if (slot.hash == hash) {
            const Object& other = m_objects[slot.ref];
            if (other.size == size && sameBytes(m_bytes.data() + other.at, bytes, size))
                return slot.ref;
        }
    }
}

void BinaryPropertyListWriter::growTable()
{
    std::vector<Slot> old(std::max<std::size_t>(64, 2 * m_table.size()));
    old.swap(m_table);
    const std::size_t mask = m_table.size() - 1;
    for (const Slot& slot : old) {
        if (slot.ref == kNoObject)
            continue;
        std::size_t i = slot.hash & mask;
        while (m_table[i].ref != kNoObject)
            i = (i + 1) & mask;
        m_table[i] = slot;
    }
}

void BinaryPropertyListWriter::reserveRepeats(const Extent& since, std::size_t times)
{
    auto more = [times](std::size_t now, std::size_t had) { return (now - std::min(had, now)) * times; };
    // An eighth more than the estimate: the next list of a writer kept for
    // reuse is mostly a few items longer.
    auto withHeadroom = [](std::size_t needed) { return needed + needed / 8; };
    if (const std::size_t objects = m_objects.size() + more(m_objects.size(), since.objects);
        objects > m_objects.capacity())
        m_objects.reserve(withHeadroom(objects));
    if (const std::size_t refs = m_refCount + more(m_refCount, since.refs); refs > m_refs.size())
        growTo(m_refs, refs, withHeadroom(refs));
    if (const std::size_t bytes = m_length + more(m_length, since.bytes); bytes > m_bytes.size())
        growTo(m_bytes, bytes, withHeadroom(bytes));
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::string(std::string_view text)
{
    if (failed())
        return 0;
    const TextKind kind = kindOf(text);
    if (kind == TextKind::HoldsNul)
        return fail("a string holds a NUL character");
    if (kind == TextKind::Ascii) {
        std::uint8_t* at = room(kMaxMarker + text.size());
        if (!at)
            return 0;
        std::uint8_t* end = putMarker(at, kAscii, text.size());
        std::memcpy(end, text.data(), text.size());
        return scalar(static_cast<std::size_t>(end - at) + text.size());
    }
    const std::u16string units = toUtf16(sanitizedUtf8(text));
    std::uint8_t* at = room(kMaxMarker + 2 * units.size());
    if (!at)
        return 0;
    std::uint8_t* end = putMarker(at, kUtf16, units.size());
    for (char16_t unit : units)
        end = putBigEndian(end, unit, 2);
    return scalar(static_cast<std::size_t>(end - at));
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::integerOf(std::uint64_t value, bool negative)
{
    if (failed())
        return 0;
    std::uint8_t* at = room(kMaxInteger);
    return at ? scalar(static_cast<std::size_t>(putInteger(at, value, negative) - at)) : 0;
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::integer(std::int64_t value)
{
    return integerOf(static_cast<std::uint64_t>(value), value < 0);
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::unsignedInteger(std::uint64_t value)
{
    return integerOf(value, false);
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::eightBytes(std::uint8_t marker, std::uint64_t bits)
{
    if (failed())
        return 0;
    std::uint8_t* at = room(9);
    if (!at)
        return 0;
    *at = marker;
    putIndexes(at + 1, 1, WidthOf<8>(), [bits](std::size_t) { return bits; });
    return scalar(9);
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::real(double value)
{
    return eightBytes(kReal << 4 | 3, std::bit_cast<std::uint64_t>(value));
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::boolean(bool value)
{
    if (failed())
        return 0;
    std::uint8_t* at = room(1);
    if (!at)
        return 0;
    *at = value ? 0x09 : 0x08;
    return scalar(1);
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::date(double secondsSince1970)
{
    if (failed())
        return 0;
    auto parts = PropertyList::dateParts(secondsSince1970);
    if (!parts)
        return fail("a date is malformed or out of the format's range");
    const double sinceReference = parts->seconds + parts->microseconds / 1e6;
    return eightBytes(kDate << 4 | 3, std::bit_cast<std::uint64_t>(sinceReference));
}

template <class Fill>
BinaryPropertyListWriter::Ref BinaryPropertyListWriter::addData(std::size_t size, const Fill& fill)
{
    if (failed() || full())
        return 0;
    std::uint8_t* at = room(kMaxMarker + size);
    if (!at)
        return 0;
    std::uint8_t* end = putMarker(at, kData, size);
    fill(end);
    const auto length = static_cast<std::uint32_t>(end - at + size);
    // Data is never shared: comparing it would cost what it saves.
    m_objects.push_back({ static_cast<std::uint32_t>(m_length), length, 0, *at });
    m_length += length;
    return static_cast<Ref>(m_objects.size() - 1);
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::data(std::span<const std::uint8_t> bytes)
{
    return addData(bytes.size(), [bytes](std::uint8_t* at) { std::copy(bytes.begin(), bytes.end(), at); });
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::list(BinaryPropertyListWriter& other, Ref top)
{
    if (failed())
        return 0;
    const auto layout = other.layOut(top);
    if (!layout)
        return fail(other.m_problem);
    return addData(layout->size, [&](std::uint8_t* at) {
        std::memcpy(at, other.m_bytes.data(), other.m_length);
        other.writeTail(*layout, top, at);
    });
}

// In each of its two callers: the keyed archiver adds a dictionary for
// every value it holds.
[[gnu::always_inline]] inline BinaryPropertyListWriter::Ref BinaryPropertyListWriter::container(
    std::uint8_t type, std::size_t size, std::size_t keys)
{
    if (full())
        return 0;
    const Ref* refs = m_refs.data() + m_refCount;
    const Object* objects = m_objects.data();
    const std::size_t count = m_objects.size();
    // Keys are strings, whose height is 0.
    for (std::size_t i = 0; i < keys; ++i) {
        if (refs[i] >= count)
            return fail("a reference to no object");
        if (const std::uint8_t kind = objects[refs[i]].marker >> 4; kind != kAscii && kind != kUtf16)
            return fail("a key is not a string");
    }
    std::uint16_t tallest = 0;
    for (std::size_t i = keys; i < size; ++i) {
        if (refs[i] >= count)
            return fail("a reference to no object");
        tallest = std::max(tallest, objects[refs[i]].height);
    }
    if (tallest >= PropertyList::kMaxDepth)
        return fail("nested too deeply");
    m_objects.push_back({ static_cast<std::uint32_t>(m_refCount), static_cast<std::uint32_t>(size),
        static_cast<std::uint16_t>(tallest + 1), static_cast<std::uint8_t>(type << 4) });
    m_refCount += size;
    m_containerMarkerBytes += markerLength(static_cast<std::uint32_t>(type == kDictionary ? keys : size));
    return static_cast<Ref>(m_objects.size() - 1);
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::array(std::span<const Ref> items)
{
    if (failed())
        return 0;
    Ref* refs = refRoom(items.size());
    if (failed())
        return 0;
    std::copy(items.begin(), items.end(), refs);
    return container(kArray, items.size(), 0);
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::dictionary(std::span<const Entry> entries)
{
    if (failed())
        return 0;
    // The format lists the keys first, then the values.
    Ref* keys = refRoom(2 * entries.size());
    if (failed())
        return 0;
    Ref* values = keys + entries.size();
    for (const Entry& entry : entries) {
        *keys++ = entry.first;
        *values++ = entry.second;
    }
    return container(kDictionary, 2 * entries.size(), entries.size());
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::value(const Value& value) { return valueAt(value, 0); }

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::valueAt(const Value& value, std::size_t depth)
{
    if (failed())
        return 0;
    switch (value.type()) {
    case Value::value_t::object: {
        if (depth >= PropertyList::kMaxDepth)
            return fail("nested too deeply");
        if (value.empty())
            return dictionary({});
        std::vector<Entry> entries;
        entries.reserve(value.size());
        for (const auto& [key, item] : value.items()) {
            Ref keyRef = string(key);
            entries.emplace_back(keyRef, valueAt(item, depth + 1));
        }
        return dictionary(entries);
    }
    case Value::value_t::array: {
        if (depth >= PropertyList::kMaxDepth)
            return fail("nested too deeply");
        std::vector<Ref> items;
        items.reserve(value.size());
        for (const auto& item : value)
            items.push_back(valueAt(item, depth + 1));
        return array(items);
    }
    case Value::value_t::string: return string(value.get_ref<const std::string&>());
    case Value::value_t::boolean: return boolean(value.get<bool>());
    case Value::value_t::number_integer: return integer(value.get<std::int64_t>());
    case Value::value_t::number_unsigned: return unsignedInteger(value.get<std::uint64_t>());
    case Value::value_t::number_float: return real(value.get<double>());
    case Value::value_t::binary: {
        const auto& bytes = value.get_binary();
        if (!bytes.has_subtype() || bytes.subtype() != PropertyList::kDateSubtype)
            return data(bytes);
        auto seconds = PropertyList::secondsOfDate(value);
        return seconds ? date(*seconds) : fail("a date is malformed or out of the format's range");
    }
    default: return fail("null is not a property list value");
    }
}

std::optional<BinaryPropertyListWriter::Layout> BinaryPropertyListWriter::layOut(Ref top)
{
    if (!failed() && top >= m_objects.size())
        fail("a reference to no object");
    if (failed())
        return std::nullopt;
    // Containers go last, once the width of a reference is known.
    Layout layout;
    layout.refWidth = indexWidthFor(m_objects.size() - 1);
    layout.table = m_length + m_containerMarkerBytes + std::uint64_t(m_refCount) * layout.refWidth;
    if (layout.table >= kLimit) {
        fail("too large");
        return std::nullopt;
    }
    layout.offsetWidth = indexWidthFor(layout.table);
    layout.size = layout.table + m_objects.size() * layout.offsetWidth + 32;
    return layout;
}

void BinaryPropertyListWriter::writeTail(const Layout& layout, Ref top, std::uint8_t* out)
{
    // Each container's place replaces where its references were.
    std::uint8_t* at = withWidth(layout.refWidth, [&](auto width) {
        std::uint8_t* to = out + m_length;
        for (Object& object : m_objects) {
            const std::uint8_t type = object.marker >> 4;
            if (type != kArray && type != kDictionary)
                continue;
            const Ref* refs = m_refs.data() + object.at;
            object.at = static_cast<std::uint32_t>(to - out);
            to = putMarker(to, type, type == kDictionary ? object.size / 2 : object.size);
            to = putIndexes(to, object.size, width, [refs](std::size_t i) { return refs[i]; });
        }
        return to;
    });
    at = withWidth(layout.offsetWidth, [&](auto width) {
        return putIndexes(at, m_objects.size(), width, [this](std::size_t i) { return m_objects[i].at; });
    });
    at = std::fill_n(at, 6, 0);
    *at++ = layout.offsetWidth;
    *at++ = layout.refWidth;
    at = putBigEndian(at, m_objects.size(), 8);
    at = putBigEndian(at, top, 8);
    putBigEndian(at, layout.table, 8);
}

std::optional<Data> BinaryPropertyListWriter::finish(Ref top, ErrorOut error)
{
    const auto layout = layOut(top);
    if (!layout) {
        setError(error, PropertyList::writeError(m_problem));
        return std::nullopt;
    }
    // Exactly the list's size, unless the bytes will come back to be
    // written into again: then an eighth more, so that the next list, a
    // little longer, fits.
    if (layout->size > m_bytes.capacity())
        m_bytes.reserve(m_reusesBytes ? layout->size + layout->size / 8 : layout->size);
    m_bytes.resize(layout->size);
    writeTail(*layout, top, m_bytes.data());
    return std::move(m_bytes);
}

void BinaryPropertyListWriter::reset(Data reuse)
{
    m_reusesBytes = reuse.capacity() > 0;
    if (reuse.capacity() > m_bytes.capacity())
        m_bytes = std::move(reuse);
    m_bytes.resize(std::max(kHeader.size(), m_bytes.capacity()));
    std::copy(kHeader.begin(), kHeader.end(), m_bytes.begin());
    m_length = kHeader.size();
    m_objects.clear();
    m_refCount = 0;
    m_containerMarkerBytes = 0;
    std::fill(m_table.begin(), m_table.end(), Slot {});
    m_scalars = 0;
    m_problem.clear();
}

}  // namespace ns
