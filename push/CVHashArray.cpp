/*
 * Keeps values in insertion order in a vector, while two maps, key to index and index to key,
 * mirror each other. addObject writes all three, removal by key goes through removal by index, and
 * updateObjectIndexAfterRemove then closes the gap in both maps. Between public calls each index
 * below count() has exactly one key and each key one index. Encoding writes the three parts
 * separately, and initWithCoder accepts them only if that rule still holds.
 */
#include "push/CVHashArray.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "push/CVPushUtils.h"

void CVHashArray::addObject(const ns::Value& object, const std::string& key)
{
    if (object.is_null() || key.empty()) {
        CVPushUtils::outLog("CVHashArray object or key nil");
        return;
    }
    // A known key keeps its index, so replacing its value neither moves it to the end nor touches
    // the maps.
    if (auto found = m_indexOfKey.find(key); found != m_indexOfKey.end()) {
        CVPushUtils::outLog("replace Object at [%ld]", long(found->second));
        m_objects[found->second] = object;
        return;
    }
    CVPushUtils::outLog("    add Object at [%ld]", long(m_objects.size()));
    // The size before push_back is the new entry's index, so both maps are written first.
    m_indexOfKey[key] = m_objects.size();
    m_keyAtIndex[m_objects.size()] = key;
    m_objects.push_back(object);
}

const ns::Value* CVHashArray::objectForKey(const std::string& key) const
{
    auto found = m_indexOfKey.find(key);
    return found == m_indexOfKey.end() ? nullptr : &m_objects[found->second];
}

void CVHashArray::removeObjectForKey(const std::string& key)
{
    auto found = m_indexOfKey.find(key);
    if (found != m_indexOfKey.end())
        removeObjectAtIndex(found->second);
}

void CVHashArray::removeObjectAtIndex(std::size_t index)
{
    if (index >= m_objects.size())
        return;
    // The key is looked up through m_keyAtIndex, so this has to come before that entry is erased.
    m_indexOfKey.erase(m_keyAtIndex[index]);
    m_keyAtIndex.erase(index);
    m_objects.erase(m_objects.begin() + std::ptrdiff_t(index));
    updateObjectIndexAfterRemove(index);
}

void CVHashArray::updateObjectIndexAfterRemove(std::size_t index)
{
    const std::size_t count = m_objects.size();
    if (index > count) {
        CVPushUtils::outLog("updateObjectIndexAfterRemove index error index is over arrayForObjects count");
        return;
    }
    // With A, B, C and index 0 removed, count is 2: B moves from 1 to 0, C from 2 to 1, and the
    // leftover entry 2 is erased below. Removing the last entry skips the loop.
    for (std::size_t j = index; j < count; ++j) {
        const std::string key = m_keyAtIndex[j + 1];
        m_indexOfKey[key] = j;
        m_keyAtIndex[j] = key;
    }
    m_keyAtIndex.erase(count);
}

void CVHashArray::removeAllObjects()
{
    m_objects.clear();
    m_indexOfKey.clear();
    m_keyAtIndex.clear();
}

std::string CVHashArray::description() const
{
    ns::Value byKey = ns::Value::object(), byIndex = ns::Value::object();
    for (const auto& [key, index] : m_indexOfKey)
        byKey[key] = index;
    for (const auto& [index, key] : m_keyAtIndex)
        byIndex[std::to_string(index)] = key;
    return ns::format("[%@][%@][%@]", ns::Value(m_objects), byKey, byIndex);
}

void CVHashArray::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    ns::Value byKey = ns::Value::object(), byIndex = ns::Value::object();
    for (const auto& [key, index] : m_indexOfKey)
        byKey[key] = index;
    // Object keys are strings, so the index is written as text; initWithCoder looks it up in the
    // same form.
    for (const auto& [index, key] : m_keyAtIndex)
        byIndex[std::to_string(index)] = key;
    coder.encodeValue(ns::Value(m_objects), "arrayForObjects");
    coder.encodeValue(byKey, "dictForKeyID");
    coder.encodeValue(byIndex, "dictForIdKey");
}

std::shared_ptr<CVHashArray> CVHashArray::initWithCoder(ns::KeyedUnarchiver& coder)
{
    const ns::Value objects = coder.decodeValue("arrayForObjects");
    const ns::Value byKey = coder.decodeValue("dictForKeyID");
    const ns::Value byIndex = coder.decodeValue("dictForIdKey");
    auto array = std::make_shared<CVHashArray>();
    if (!objects.is_array() || !byKey.is_object() || !byIndex.is_object() || byKey.size() != objects.size()
        || byIndex.size() != objects.size())
        return nullptr;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const std::string key = ns::stringForKey(byIndex, std::to_string(i));
        const ns::Value* index = ns::find(byKey, key);
        // Both directions must agree for each i. A repeated key fails here, since its single index
        // in byKey cannot equal two positions.
        if (!objects[i].is_object() || key.empty() || !index || !index->is_number() || ns::integerValue(*index) != (long long)i)
            return nullptr;
        array->m_objects.push_back(objects[i]);
        array->m_indexOfKey[key] = i;
        array->m_keyAtIndex[i] = key;
    }
    return array;
}
