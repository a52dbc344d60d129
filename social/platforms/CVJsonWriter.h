#pragma once
// Writes values (see CVJsonBase) as JSON text: compact by default, or with
// each member on its own line ("humanReadable"), members in their stored order
// or sorted by key ("sortKeys").
//
// Failures give nullopt with the causes in errorTrace(): 1 a value JSON cannot
// hold (data, or a number that is not finite), 4 a scalar given to
// stringWithObject, 7 nested deeper than maxDepth(). Nesting is written by
// recursion: keep the depth limit for values read from outside.

#include "social/platforms/CVJsonBase.h"

#include <optional>
#include <string>

class CVJsonWriter : public CVJsonBase {
public:
    // A dictionary or an array.
    std::optional<std::string> stringWithObject(const CVJsonValue& value);
    // Any value.
    std::optional<std::string> stringWithFragment(const CVJsonValue& value);

    bool sortKeys() const { return m_sortKeys.load(std::memory_order_relaxed); }
    void setSortKeys(bool sort) { m_sortKeys.store(sort, std::memory_order_relaxed); }
    bool humanReadable() const { return m_humanReadable.load(std::memory_order_relaxed); }
    void setHumanReadable(bool readable) { m_humanReadable.store(readable, std::memory_order_relaxed); }

private:
    bool appendValue(const CVJsonValue& value, std::string& json);
    bool appendArray(const CVJsonValue& array, std::string& json);
    bool appendDictionary(const CVJsonValue& dictionary, std::string& json);
    static void appendString(std::string_view text, std::string& json);
    void indent(std::string& json) const;
    bool enter();

    std::atomic<bool> m_sortKeys { false };
    std::atomic<bool> m_humanReadable { false };
};
