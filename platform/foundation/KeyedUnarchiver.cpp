/*
 * Decodes a keyed archive by parsing it whole into a Value tree and then looking keys up in it.
 * m_current points at the keys of the object being decoded, at first the top ones, and moves to a
 * nested object's keys while that object is made. itemAt() checks the stored form against the one
 * asked for. The first failure stays in m_error and makes later decode calls return empty results,
 * so the entry points decode the root and then ask finish() once.
 */
#include "platform/foundation/KeyedUnarchiver.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>

namespace ns {

static Error corrupt(const std::string& description)
{
    return Error::make(Error::kCocoaDomain, KeyedUnarchiver::kReadCorruptError, description);
}

std::optional<Value> KeyedUnarchiver::unarchivedValue(const Data& data, ErrorOut error)
{
    KeyedUnarchiver coder(data);
    // Asked apart from the value, since decodeValue() gives null both for a missing root and for a
    // failed archive.
    bool present = coder.containsValueForKey(kRootKey);
    Value root = coder.decodeValue(kRootKey);
    if (!coder.finish(present, error))
        return std::nullopt;
    return root;
}

// A failure here leaves m_top an empty object and m_error set, so decode calls can still be made
// and give empty results.
KeyedUnarchiver::KeyedUnarchiver(const Data& data)
{
    Error parseError;
    auto archive = PropertyList::propertyListWithData(data, nullptr, &parseError);
    if (!archive) {
        Error e = corrupt("The data couldn't be read because it isn't in the correct format.");
        e.setUnderlyingError(parseError);
        failWithError(e);
        return;
    }
    const Value* top = find(*archive, "$top");
    const Value* version = find(*archive, "$version");
    // The pointers are tested before they are read. The version has to be stored as an integer: a
    // real 1.0 is refused.
    if (stringForKey(*archive, "$archiver") != KeyedArchiver::kArchiverName || !version || !version->is_number_integer()
        || version->get<long long>() != KeyedArchiver::kVersion || !top || !top->is_object()) {
        failWithError(corrupt("The data isn't a keyed archive of a known version."));
        return;
    }
    // The copy outlives the local archive. m_current already points at m_top, so decoding starts
    // from these keys.
    m_top = *top;
}

bool KeyedUnarchiver::containsValueForKey(std::string_view key) const
{
    return !failed() && m_current->contains(key);
}

// The item under `key` when it has the form that `tag` marks; nullptr when
// absent or (recording the failure) of another form.
const Value* KeyedUnarchiver::itemAt(std::string_view key, const char* tag)
{
    if (failed())
        return nullptr;
    auto it = m_current->find(key);
    if (it == m_current->end())
        return nullptr;
    // A number stored as {"$value": 5} has no "$class", so asking for it as an object is a
    // failure, not a missing key.
    if (!it->is_object() || !it->contains(tag)) {
        failWithError(corrupt("The value for key '" + std::string(key) + "' is not of the kind asked for."));
        return nullptr;
    }
    return &*it;
}

const Value* KeyedUnarchiver::plainValueAt(std::string_view key)
{
    const Value* item = itemAt(key, "$value");
    return item ? &(*item)["$value"] : nullptr;
}

Value KeyedUnarchiver::decodeValue(std::string_view key)
{
    const Value* value = plainValueAt(key);
    return value ? *value : Value();
}

std::string KeyedUnarchiver::decodeString(std::string_view key)
{
    const Value* value = plainValueAt(key);
    if (value && value->is_string())
        return value->get<std::string>();
    if (value)
        failWithError(corrupt("The value for key '" + std::string(key) + "' is not a string."));
    return {};
}

// Numbers and booleans convert into each other, as the platform's numbers do.
static const Value* numeric(const Value* value)
{
    // nullptr stands both for a missing value and for one of another kind; the callers test value
    // again to tell them apart.
    return value && (value->is_number() || value->is_boolean()) ? value : nullptr;
}

long long KeyedUnarchiver::decodeInt64(std::string_view key)
{
    const Value* value = plainValueAt(key);
    if (const Value* number = numeric(value))
        return integerValue(*number);
    if (value)
        failWithError(corrupt("The value for key '" + std::string(key) + "' is not a number."));
    return 0;
}

double KeyedUnarchiver::decodeDouble(std::string_view key)
{
    const Value* value = plainValueAt(key);
    if (const Value* number = numeric(value))
        return doubleValue(*number);
    if (value)
        failWithError(corrupt("The value for key '" + std::string(key) + "' is not a number."));
    return 0;
}

bool KeyedUnarchiver::decodeBool(std::string_view key)
{
    const Value* value = plainValueAt(key);
    if (const Value* number = numeric(value))
        return boolValue(*number);
    if (value)
        failWithError(corrupt("The value for key '" + std::string(key) + "' is not a boolean."));
    return false;
}

Data KeyedUnarchiver::decodeData(std::string_view key)
{
    const Value* value = plainValueAt(key);
    if (value && value->is_binary())
        return dataOf(*value);
    if (value)
        failWithError(corrupt("The value for key '" + std::string(key) + "' is not data."));
    return {};
}

std::shared_ptr<Coding> KeyedUnarchiver::decodeObjectAt(std::string_view key, const std::vector<Candidate>& accepted)
{
    const Value* item = itemAt(key, "$class");
    return item ? decodeItem(*item, key, accepted) : nullptr;
}

std::vector<std::shared_ptr<Coding>> KeyedUnarchiver::decodeObjectListAt(std::string_view key,
                                                                        const std::vector<Candidate>& accepted)
{
    const Value* item = itemAt(key, "$objects");
    if (!item)
        return {};
    const Value& list = (*item)["$objects"];
    if (!list.is_array()) {
        failWithError(corrupt("The value for key '" + std::string(key) + "' is not a list of objects."));
        return {};
    }
    std::vector<std::shared_ptr<Coding>> objects;
    for (const Value& element : list) {
        auto object = decodeItem(element, key, accepted);
        // One refused element drops the objects already decoded. The empty list then comes with a
        // recorded error, unlike the one for a missing key.
        if (!object)
            return {};
        objects.push_back(std::move(object));
    }
    return objects;
}

std::shared_ptr<Coding> KeyedUnarchiver::decodeItem(const Value& item, std::string_view key,
                                                     const std::vector<Candidate>& accepted)
{
    const Value* name = find(item, "$class");
    const Value* keys = find(item, "$keys");
    if (!name || !name->is_string() || !keys || !keys->is_object()) {
        failWithError(corrupt("The object for key '" + std::string(key) + "' is malformed."));
        return nullptr;
    }
    const auto& className = name->get_ref<const std::string&>();
    // The stored name only selects among the accepted candidates, and make() runs for the match
    // alone: a name outside the list creates nothing.
    auto match = std::find_if(accepted.begin(), accepted.end(), [&](const Candidate& c) { return c.name == className; });
    if (match == accepted.end()) {
        std::string allowed;
        for (const auto& c : accepted)
            allowed += (allowed.empty() ? "" : ", ") + std::string(c.name);
        failWithError(corrupt("value for key '" + std::string(key) + "' was of unexpected class '" + className
                              + "'. Allowed classes are '{" + allowed + "}'."));
        return nullptr;
    }
    // Each nested call keeps its own outer pointer on the stack, so the enclosing object goes on
    // with its own keys however deep the nesting went.
    const Value* outer = m_current;
    m_current = keys;
    auto object = match->make(*this);
    m_current = outer;
    // An initializer may return null without recording why. An error is added here so that the
    // null is not taken for a missing key.
    if (!object && !failed())
        failWithError(corrupt("The object of class '" + className + "' for key '" + std::string(key) + "' could not be decoded."));
    // An object made while a decode call failed may hold empty values in place of the stored ones,
    // so it is dropped.
    return failed() ? nullptr : object;
}

void KeyedUnarchiver::failWithError(Error error)
{
    if (!m_error)
        m_error = std::move(error);
}

bool KeyedUnarchiver::finish(bool decoded, ErrorOut error)
{
    // With no failure so far, nothing decoded means that the root key is absent. Otherwise the
    // earlier, more exact error is kept.
    if (!decoded && !failed())
        failWithError(corrupt("The archive holds no root value of the kind asked for."));
    // A root that was decoded still counts as failed when anything inside it recorded an error.
    if (failed()) {
        setError(error, *m_error);
        return false;
    }
    return true;
}

}  // namespace ns
