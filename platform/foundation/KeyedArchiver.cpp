#include "platform/foundation/KeyedArchiver.h"

#include <algorithm>

namespace ns {

std::optional<Data> KeyedArchiver::archivedData(const Coding& root, ErrorOut error)
{
    KeyedArchiver archiver;
    archiver.encodeObject(root, kRootKey);
    return archiver.encodedData(error);
}

std::optional<Data> KeyedArchiver::archivedData(const Value& root, ErrorOut error)
{
    KeyedArchiver archiver;
    archiver.encodeValue(root, kRootKey);
    return archiver.encodedData(error);
}

KeyedArchiver::KeyedArchiver()
    : m_levels(1)
{
}

void KeyedArchiver::put(std::string_view key, Ref item)
{
    auto& keys = m_levels[m_depth];
    Ref name = m_writer.string(key);
    // Equal keys are one object in the writer.
    auto same = std::find_if(keys.begin(), keys.end(), [&](const Entry& entry) { return entry.first == name; });
    if (same != keys.end())
        same->second = item;
    else
        keys.emplace_back(name, item);
}

KeyedArchiver::Ref KeyedArchiver::tagName(Tag tag)
{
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

void KeyedArchiver::encodeString(std::string_view value, std::string_view key)
{
    put(key, tagged(kValueTag, m_writer.string(value)));
}
void KeyedArchiver::encodeInt64(long long value, std::string_view key)
{
    put(key, tagged(kValueTag, m_writer.integer(value)));
}
void KeyedArchiver::encodeDouble(double value, std::string_view key)
{
    put(key, tagged(kValueTag, m_writer.real(value)));
}
void KeyedArchiver::encodeBool(bool value, std::string_view key)
{
    put(key, tagged(kValueTag, m_writer.boolean(value)));
}
void KeyedArchiver::encodeData(const Data& value, std::string_view key)
{
    put(key, tagged(kValueTag, m_writer.data(value)));
}

void KeyedArchiver::encodeObject(const Coding& object, std::string_view key) { put(key, item(object)); }

void KeyedArchiver::encodeObject(const std::shared_ptr<const Coding>& object, std::string_view key)
{
    if (object)
        encodeObject(*object, key);
}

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
        if (items.size() == 2)
            m_writer.reserveRepeats(before, objects.size() - 2);
    }
    put(key, tagged(kObjectsTag, m_writer.array(items)));
}

KeyedArchiver::Ref KeyedArchiver::item(const Coding& object)
{
    if (++m_depth == m_levels.size())
        m_levels.emplace_back();
    m_levels[m_depth].clear();
    object.encodeWithCoder(*this);
    Ref keys = m_writer.dictionary(m_levels[m_depth]);
    --m_depth;
    const Entry entries[] = { { tagName(kClassTag), m_writer.string(object.codingClassName()) },
        { tagName(kKeysTag), keys } };
    return m_writer.dictionary(entries);
}

std::optional<Data> KeyedArchiver::encodedData(ErrorOut error)
{
    Ref top = m_writer.dictionary(m_levels[0]);
    const Entry archive[] = { { m_writer.string("$archiver"), m_writer.string(kArchiverName) },
        { m_writer.string("$version"), m_writer.integer(kVersion) }, { m_writer.string("$top"), top } };
    return m_writer.finish(m_writer.dictionary(archive), error);
}

}  // namespace ns
