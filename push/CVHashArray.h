#pragma once
// An ordered list of dictionaries that can also be found and replaced by
// key: the push client's message cache. Keys map to indices and back; both
// maps are renumbered after every removal. Not thread-safe: its owner
// serialises access.

#include "platform/foundation/Coding.h"
#include "platform/foundation/Value.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ns {
class KeyedUnarchiver;
}

class CVHashArray : public ns::Coding {
public:
    static constexpr std::string_view kCodingClassName = "CVHashArray";
    // nullptr when the archive's three parts do not agree with each other.
    static std::shared_ptr<CVHashArray> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;

    std::size_t count() const { return m_objects.size(); }
    // Replaces the entry of the same key in its place, or appends.
    void addObject(const ns::Value& object, const std::string& key);
    const ns::Value* objectForKey(const std::string& key) const;
    const ns::Value& objectAtIndex(std::size_t index) const { return m_objects.at(index); }
    void removeObjectForKey(const std::string& key);
    void removeObjectAtIndex(std::size_t index);
    void removeAllObjects();
    // "[entries][key->index][index->key]"
    std::string description() const;

private:
    void updateObjectIndexAfterRemove(std::size_t index);

    std::vector<ns::Value> m_objects;
    std::map<std::string, std::size_t> m_indexOfKey;
    std::map<std::size_t, std::string> m_keyAtIndex;
};
