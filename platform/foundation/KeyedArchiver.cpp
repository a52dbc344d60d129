#include "platform/foundation/KeyedArchiver.h"

#include "platform/foundation/PropertyList.h"

namespace ns {

static Value tagged(const char* tag, Value content)
{
    Value item = Value::object();
    item[tag] = std::move(content);
    return item;
}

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

KeyedArchiver::KeyedArchiver() = default;

void KeyedArchiver::encodeValue(const Value& value, std::string_view key)
{
    if (value.is_null())
        return;
    keys()[std::string(key)] = tagged("$value", value);
}

void KeyedArchiver::encodeString(std::string_view value, std::string_view key) { encodeValue(std::string(value), key); }
void KeyedArchiver::encodeInt64(long long value, std::string_view key) { encodeValue(value, key); }
void KeyedArchiver::encodeDouble(double value, std::string_view key) { encodeValue(value, key); }
void KeyedArchiver::encodeBool(bool value, std::string_view key) { encodeValue(value, key); }
void KeyedArchiver::encodeData(const Data& value, std::string_view key) { encodeValue(makeData(value), key); }

void KeyedArchiver::encodeObject(const Coding& object, std::string_view key)
{
    Value encoded = item(object);
    keys()[std::string(key)] = std::move(encoded);
}

void KeyedArchiver::encodeObject(const std::shared_ptr<const Coding>& object, std::string_view key)
{
    if (object)
        encodeObject(*object, key);
}

void KeyedArchiver::encodeObjectList(const std::vector<const Coding*>& objects, std::string_view key)
{
    Value list = Value::array();
    for (const Coding* object : objects) {
        if (object)
            list.push_back(item(*object));
    }
    keys()[std::string(key)] = tagged("$objects", std::move(list));
}

Value KeyedArchiver::item(const Coding& object)
{
    Value objectKeys = Value::object();
    Value* outer = m_current;
    m_current = &objectKeys;
    object.encodeWithCoder(*this);
    m_current = outer;
    Value encoded = Value::object();
    encoded["$class"] = std::string(object.codingClassName());
    encoded["$keys"] = std::move(objectKeys);
    return encoded;
}

std::optional<Data> KeyedArchiver::encodedData(ErrorOut error) const
{
    Value archive = Value::object();
    archive["$archiver"] = kArchiverName;
    archive["$version"] = kVersion;
    archive["$top"] = m_top;
    auto bytes = PropertyList::dataWithPropertyList(archive, PropertyList::Format::Binary, error);
    if (!bytes)
        return std::nullopt;
    return Data(bytes->begin(), bytes->end());
}

}  // namespace ns
