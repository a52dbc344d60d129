#include "platform/foundation/BinaryPropertyListWriter.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace ns {

namespace {

constexpr std::uint8_t kInteger = 0x1, kReal = 0x2, kDate = 0x3, kData = 0x4, kAscii = 0x5, kUtf16 = 0x6, kArray = 0xA,
                       kDictionary = 0xD;
constexpr char kHeader[] = "bplist00";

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

// A scalar's bytes (a marker and mostly a few more) hashed a word at a
// time: the table's probing compares the bytes anyway.
std::uint32_t hashOf(std::string_view bytes)
{
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15;
    std::uint64_t hash = bytes.size() * kMultiplier;
    auto mix = [&](std::uint64_t word) {
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 32;
    };
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    for (; left >= 8; at += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        mix(word);
    }
    if (left > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, left);
        mix(word);
    }
    return static_cast<std::uint32_t>(hash);
}

void appendBigEndian(Data& out, std::uint64_t value, std::size_t width)
{
    for (std::size_t i = width; i-- > 0;)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

BinaryPropertyListWriter::BinaryPropertyListWriter()
    : m_bytes(kHeader, kHeader + 8)
{
}

std::string_view BinaryPropertyListWriter::bytesOf(Ref ref) const
{
    const Object& object = m_objects[ref];
    return { reinterpret_cast<const char*>(m_bytes.data()) + object.at, object.size };
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::fail(std::string problem)
{
    if (m_problem.empty())
        m_problem = std::move(problem);
    return 0;
}

void BinaryPropertyListWriter::appendInteger(std::uint64_t value, bool negative)
{
    // Integers of 1, 2 and 4 bytes are unsigned, of 8 signed; above the
    // signed range they take 16.
    if (negative || (value > 0xFFFFFFFF && value <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))) {
        m_bytes.push_back(kInteger << 4 | 3);
        appendBigEndian(m_bytes, value, 8);
    } else if (value > 0xFFFFFFFF) {
        m_bytes.push_back(kInteger << 4 | 4);
        appendBigEndian(m_bytes, 0, 8);
        appendBigEndian(m_bytes, value, 8);
    } else {
        std::uint8_t width = widthFor(value);
        m_bytes.push_back(static_cast<std::uint8_t>(kInteger << 4 | std::countr_zero(width)));
        appendBigEndian(m_bytes, value, width);
    }
}

void BinaryPropertyListWriter::appendMarker(std::uint8_t type, std::uint64_t count)
{
    if (count < 0xF) {
        m_bytes.push_back(static_cast<std::uint8_t>(type << 4 | count));
        return;
    }
    m_bytes.push_back(static_cast<std::uint8_t>(type << 4 | 0xF));
    appendInteger(count, false);
}

bool BinaryPropertyListWriter::full(std::size_t more)
{
    constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
    if (m_objects.size() < kLimit && m_refs.size() < kLimit && m_bytes.size() + more < kLimit)
        return false;
    fail("too large");
    return true;
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::scalarFrom(std::size_t start)
{
    if (full()) {
        m_bytes.resize(start);
        return 0;
    }
    if (2 * (m_scalars + 1) > m_table.size())
        growTable();
    const std::string_view bytes(reinterpret_cast<const char*>(m_bytes.data()) + start, m_bytes.size() - start);
    const std::uint32_t hash = hashOf(bytes);
    const std::size_t mask = m_table.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = m_table[i];
        if (slot.ref == kNoObject) {
            m_objects.push_back({ static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(bytes.size()), 0,
                m_bytes[start] });
            slot = { hash, static_cast<Ref>(m_objects.size() - 1) };
            ++m_scalars;
            return slot.ref;
        }
        // An equal one is there: its bytes are taken back.
        if (slot.hash == hash && bytesOf(slot.ref) == bytes) {
            m_bytes.resize(start);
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
    auto reserve = [times](auto& buffer, std::size_t had) {
        const std::size_t more = (buffer.size() - std::min(had, buffer.size())) * times;
        if (buffer.size() + more > buffer.capacity())
            buffer.reserve(buffer.size() + more);
    };
    reserve(m_objects, since.objects);
    reserve(m_refs, since.refs);
    reserve(m_bytes, since.bytes);
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::string(std::string_view text)
{
    if (failed())
        return 0;
    if (text.find('\0') != std::string_view::npos)
        return fail("a string holds a NUL character");
    const std::size_t start = m_bytes.size();
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        appendMarker(kAscii, text.size());
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    } else {
        std::u16string units = toUtf16(sanitizedUtf8(text));
        appendMarker(kUtf16, units.size());
        for (char16_t unit : units)
            appendBigEndian(m_bytes, unit, 2);
    }
    return scalarFrom(start);
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::integer(std::int64_t value)
{
    if (failed())
        return 0;
    const std::size_t start = m_bytes.size();
    appendInteger(static_cast<std::uint64_t>(value), value < 0);
    return scalarFrom(start);
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::unsignedInteger(std::uint64_t value)
{
    if (failed())
        return 0;
    const std::size_t start = m_bytes.size();
    appendInteger(value, false);
    return scalarFrom(start);
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::real(double value)
{
    if (failed())
        return 0;
    const std::size_t start = m_bytes.size();
    m_bytes.push_back(kReal << 4 | 3);
    appendBigEndian(m_bytes, std::bit_cast<std::uint64_t>(value), 8);
    return scalarFrom(start);
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::boolean(bool value)
{
    if (failed())
        return 0;
    const std::size_t start = m_bytes.size();
    m_bytes.push_back(value ? 0x09 : 0x08);
    return scalarFrom(start);
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::date(double secondsSince1970)
{
    if (failed())
        return 0;
    auto parts = PropertyList::dateParts(secondsSince1970);
    if (!parts)
        return fail("a date is malformed or out of the format's range");
    const std::size_t start = m_bytes.size();
    m_bytes.push_back(kDate << 4 | 3);
    double sinceReference = parts->seconds + parts->microseconds / 1e6;
    appendBigEndian(m_bytes, std::bit_cast<std::uint64_t>(sinceReference), 8);
    return scalarFrom(start);
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::data(std::span<const std::uint8_t> bytes)
{
    if (failed() || full(bytes.size() + 16))
        return 0;
    const std::size_t start = m_bytes.size();
    appendMarker(kData, bytes.size());
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    // Data is never shared: comparing it would cost what it saves.
    m_objects.push_back(
        { static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(m_bytes.size() - start), 0, m_bytes[start] });
    return static_cast<Ref>(m_objects.size() - 1);
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::containerFrom(
    std::uint8_t type, std::size_t start, std::size_t keys)
{
    auto refuse = [&](const char* problem) {
        m_refs.resize(start);
        return fail(problem);
    };
    if (full())
        return refuse("too large");
    std::uint16_t tallest = 0;
    for (std::size_t i = start; i < m_refs.size(); ++i) {
        if (m_refs[i] >= m_objects.size())
            return refuse("a reference to no object");
        const Object& child = m_objects[m_refs[i]];
        if (i < start + keys && (child.marker >> 4) != kAscii && (child.marker >> 4) != kUtf16)
            return refuse("a key is not a string");
        tallest = std::max(tallest, child.height);
    }
    if (tallest >= PropertyList::kMaxDepth)
        return refuse("nested too deeply");
    m_objects.push_back({ static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(m_refs.size() - start),
        static_cast<std::uint16_t>(tallest + 1), static_cast<std::uint8_t>(type << 4) });
    return static_cast<Ref>(m_objects.size() - 1);
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::array(std::span<const Ref> items)
{
    if (failed())
        return 0;
    const std::size_t start = m_refs.size();
    m_refs.insert(m_refs.end(), items.begin(), items.end());
    return containerFrom(kArray, start, 0);
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::dictionary(std::span<const Entry> entries)
{
    if (failed())
        return 0;
    // The format lists the keys first, then the values.
    const std::size_t start = m_refs.size();
    for (const Entry& entry : entries)
        m_refs.push_back(entry.first);
    for (const Entry& entry : entries)
        m_refs.push_back(entry.second);
    return containerFrom(kDictionary, start, entries.size());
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

std::optional<Data> BinaryPropertyListWriter::finish(Ref top, ErrorOut error)
{
    if (!failed() && top >= m_objects.size())
        fail("a reference to no object");
    if (failed()) {
        setError(error, PropertyList::writeError(m_problem));
        return std::nullopt;
    }
    // Containers go last, once the width of a reference is known; each
    // one's place then replaces where its references were.
    const std::uint8_t refWidth = indexWidthFor(m_objects.size() - 1);
    for (Object& object : m_objects) {
        const std::uint8_t type = object.marker >> 4;
        if (type != kArray && type != kDictionary)
            continue;
        if (full(9 + std::size_t(object.size) * refWidth))
            break;
        const std::uint32_t refs = object.at;
        object.at = static_cast<std::uint32_t>(m_bytes.size());
        appendMarker(type, type == kDictionary ? object.size / 2 : object.size);
        for (std::uint32_t i = 0; i < object.size; ++i)
            appendBigEndian(m_bytes, m_refs[refs + i], refWidth);
    }
    if (failed()) {
        setError(error, PropertyList::writeError(m_problem));
        return std::nullopt;
    }
    m_refs = {};
    m_table = {};
    const std::uint64_t table = m_bytes.size();
    const std::uint8_t offsetWidth = indexWidthFor(table);
    m_bytes.reserve(m_bytes.size() + m_objects.size() * offsetWidth + 32);
    for (const Object& object : m_objects)
        appendBigEndian(m_bytes, object.at, offsetWidth);
    m_bytes.insert(m_bytes.end(), 6, 0);
    m_bytes.push_back(offsetWidth);
    m_bytes.push_back(refWidth);
    appendBigEndian(m_bytes, m_objects.size(), 8);
    appendBigEndian(m_bytes, top, 8);
    appendBigEndian(m_bytes, table, 8);
    m_objects = {};
    return std::move(m_bytes);
}

}  // namespace ns
