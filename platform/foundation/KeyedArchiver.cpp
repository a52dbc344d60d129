/*
 * Builds a keyed archive by adding each piece to a binary property-list writer as it is encoded,
 * holding on to the returned refs. The encode methods put refs under keys at level m_depth; item()
 * opens a level for an object, lets the object encode itself there and closes it as a dictionary,
 * whose ref goes into the level outside. Levels remember keys and scalars of earlier objects so
 * that repeats reuse their refs. encodedData() or encodedDataIn() comes once, after all encoding.
 */
#include "platform/foundation/KeyedArchiver.h"

#include <algorithm>
#include <bit>

namespace ns {

std::optional<Data> KeyedArchiver::archivedData(const Coding& root, ErrorOut error)
{
    KeyedArchiver archiver;
    archiver.encodeObject(root, kRootKey);
    return archiver.encodedData(error);
}

// A null root puts nothing, so "$top" stays empty and KeyedUnarchiver::unarchivedValue() reports
// that there is no root.
std::optional<Data> KeyedArchiver::archivedData(const Value& root, ErrorOut error)
{
    KeyedArchiver archiver;
    archiver.encodeValue(root, kRootKey);
    return archiver.encodedData(error);
}

KeyedArchiver::KeyedArchiver()
    : m_ownWriter(std::in_place)
    , m_writer(*m_ownWriter)
    , m_levels(1)
{
}

// m_ownWriter stays empty here, so the caller's writer has to outlive the archiver.
KeyedArchiver::KeyedArchiver(BinaryPropertyListWriter& writer)
    : m_writer(writer)
    , m_levels(1)
{
    m_writer.reset();
}

template <class Add>
KeyedArchiver::Ref KeyedArchiver::reuse(
    Known& known, Known::Kind kind, std::uint64_t bits, std::string_view text, const Add& add)
{
    // A fresh Known looks like the empty string, so the ref has to be tested as well. The kind is
    // compared because integer 1 and boolean true have the same bits.
    if (!known.ref || known.kind != kind || known.bits != bits || known.text != text) {
        known.kind = kind;
        known.bits = bits;
        known.text.assign(text);
        known.ref = add();
    }
    return *known.ref;
}

KeyedArchiver::Ref KeyedArchiver::name(std::string_view text, Known& known)
{
    return reuse(known, Known::Text, 0, text, [&] { return m_writer.string(text); });
}

// The reference returned holds until another key is added at this level. With a, b, c listed and a
// found last, b is hit at the first probe; an object that leaves b out finds c at the second.
KeyedArchiver::KeyBefore& KeyedArchiver::before(std::string_view key)
{
    Level& level = m_levels[m_depth];
    auto& list = level.before;
    // From the one after the key found last, round the list.
    std::size_t at = level.nextBefore;
    for (std::size_t i = 0, count = list.size(); i < count; ++i, ++at) {
        if (at >= count)
            at = 0;
        if (list[at].key.text == key) {
            level.nextBefore = at + 1;
            return list[at];
        }
    }
    level.nextBefore = list.size() + 1;
    KeyBefore& added = list.emplace_back();
    added.key.text = key;
    return added;
}

void KeyedArchiver::put(KeyBefore& known, Ref item)
{
    Level& level = m_levels[m_depth];
    // A key goes into the writer after the first value put under it, as
    // archives have always had them.
    if (!known.key.ref)
        known.key.ref = m_writer.string(known.key.text);
    // Equal keys are one key of the object: before() finds one KeyBefore
    // per text.
    if (known.object == level.object) {
        // The counters are equal only when this same object already put the key, so index still
        // points into its own keys.
        level.keys[known.index].second = item;
        return;
    }
    known.object = level.object;
    known.index = level.keys.size();
    level.keys.emplace_back(*known.key.ref, item);
}

KeyedArchiver::Ref KeyedArchiver::tagName(Tag tag)
{
    // In the order of the Tag enum, which indexes them.
    static constexpr std::string_view kNames[kTagCount] = { "$value", "$class", "$keys", "$objects" };
    auto& name = m_tagNames[tag];
    if (!name)
        name = m_writer.string(kNames[tag]);
    return *name;
}

KeyedArchiver::Ref KeyedArchiver::tagged(Tag tag, Ref content)
{
    const Entry entry { tagName(tag), content };
    return m_writer.dictionary({ &entry, 1 });
}

void KeyedArchiver::encodeValue(const Value& value, std::string_view key)
{
    if (value.is_null())
        return;
    put(key, tagged(kValueTag, m_writer.value(value)));
}

template <class Add>
void KeyedArchiver::putScalar(
    std::string_view key, Known::Kind kind, std::uint64_t bits, std::string_view text, const Add& add)
{
    KeyBefore& known = before(key);
    put(known, tagged(kValueTag, reuse(known.value, kind, bits, text, add)));
}

void KeyedArchiver::encodeString(std::string_view value, std::string_view key)
{
    putScalar(key, Known::Text, 0, value, [&] { return m_writer.string(value); });
}
void KeyedArchiver::encodeInt64(long long value, std::string_view key)
{
    putScalar(key, Known::Integer, static_cast<std::uint64_t>(value), {}, [&] { return m_writer.integer(value); });
}
void KeyedArchiver::encodeDouble(double value, std::string_view key)
{
    // Compared by bits, 0.0 and -0.0 stay apart and a NaN matches one with the same bits.
    putScalar(key, Known::Real, std::bit_cast<std::uint64_t>(value), {}, [&] { return m_writer.real(value); });
}
void KeyedArchiver::encodeBool(bool value, std::string_view key)
{
    putScalar(key, Known::Boolean, value, {}, [&] { return m_writer.boolean(value); });
}
void KeyedArchiver::encodeData(const Data& value, std::string_view key)
{
    put(key, tagged(kValueTag, m_writer.data(value)));
}

// item() has gone back to the outer level by the time put() runs, so the key lands in the
// enclosing object.
void KeyedArchiver::encodeObject(const Coding& object, std::string_view key) { put(key, item(object)); }

void KeyedArchiver::encodeObject(const std::shared_ptr<const Coding>& object, std::string_view key)
{
    if (object)
        encodeObject(*object, key);
}

// Null elements are left out, so a list of 3 with one null is stored as 2 objects.
void KeyedArchiver::encodeObjectList(const std::vector<const Coding*>& objects, std::string_view key)
{
    std::vector<Ref> items;
    items.reserve(objects.size());
    for (const Coding* object : objects) {
        if (!object)
            continue;
        // The second object takes about what each later one will (the
        // first also adds the keys they share).
        const auto before = m_writer.extent();
        items.push_back(item(*object));
        // With 10 objects this reserves for 8 more; nulls are counted too, so it can be more than
        // needed.
        if (items.size() == 2)
            m_writer.reserveRepeats(before, objects.size() - 2);
    }
    put(key, tagged(kObjectsTag, m_writer.array(items)));
}

KeyedArchiver::Ref KeyedArchiver::item(const Coding& object)
{
    if (++m_depth == m_levels.size())
        m_levels.emplace_back();
    Level& level = m_levels[m_depth];
    // The keys of the previous object are dropped while the list of remembered keys stays, which
    // lets its refs be reused.
    level.keys.clear();
    level.nextBefore = 0;
    ++level.object;
    object.encodeWithCoder(*this);
    // Looked up anew, since a nested object may have grown m_levels and left the reference above
    // dangling.
    Ref keys = m_writer.dictionary(m_levels[m_depth].keys);
    --m_depth;
    const Entry entries[] = { { tagName(kClassTag), name(object.codingClassName(), m_classBefore) },
        { tagName(kKeysTag), keys } };
    return m_writer.dictionary(entries);
}

KeyedArchiver::Ref KeyedArchiver::archiveRoot()
{
    Ref top = m_writer.dictionary(m_levels[0].keys);
    const Entry archive[] = { { m_writer.string("$archiver"), m_writer.string(kArchiverName) },
        { m_writer.string("$version"), m_writer.integer(kVersion) }, { m_writer.string("$top"), top } };
    return m_writer.dictionary(archive);
}

std::optional<Data> KeyedArchiver::encodedData(ErrorOut error) { return m_writer.finish(archiveRoot(), error); }

BinaryPropertyListWriter::Ref KeyedArchiver::encodedDataIn(BinaryPropertyListWriter& list)
{
    return list.list(m_writer, archiveRoot());
}

}  // namespace ns
