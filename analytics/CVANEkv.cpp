/*
 * Holds an event's id, key, values and duration, and filters the values both when the record is
 * built and when its dictionary is made. Both passes share one bounded walk that takes a rule for
 * accepting an entry; string pairs are the rule except for "gkv" records, whose dictionary takes
 * values of any kind. Archiving wraps the base record's fields and adds these.
 */
#include "analytics/CVANEkv.h"

#include "analytics/CVANLog.h"
#include "analytics/CVANUtil.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <cmath>

namespace {

constexpr const char* kEntryWarning
    = "(Warning) Corvane event's keys and values must be string ,key's max length 128 and value's max length 256";

// Walks at most `limit` entries; `keep` decides (and may rewrite) each one.
template <class Keep>
ns::Value cleaned(const ns::Value& values, std::size_t limit, Keep&& keep)
{
    ns::Value result = ns::Value::object();
    if (!values.is_object())
        return result;
    std::size_t examined = 0;
    for (const auto& [key, value] : values.items()) {
        // Rejected entries count too: with 12 entries of which 3 among the first 10 are not
        // strings, 7 are kept and the last 2 are never looked at.
        if (examined++ >= limit)
            break;
        if (!keep(key, value, result))
            cvanLog("%@", kEntryWarning);
    }
    return result;
}

bool keepStringPair(const std::string& key, const ns::Value& value, ns::Value& result)
{
    if (!value.is_string())
        return false;
    // Keys that become equal once cut share one slot, and the later entry replaces the earlier.
    result[CVANUtil::getString(key, CVANEkv::kMaxKeyBytes)]
        = CVANUtil::getString(value.get<std::string>(), CVANEkv::kMaxValueBytes);
    return true;
}

}  // namespace

CVANEkv::CVANEkv(std::string id, std::string primaryKey, const ns::Value& values)
    : m_id(std::move(id)), m_key(std::move(primaryKey))
{
    setType("ekv");
    m_values = processDictionary(values);
}

ns::Value CVANEkv::processDictionary(const ns::Value& values)
{
    // The counter gets a place of its own, so it does not use up one of the 10 ordinary entries.
    std::size_t limit = values.is_object() && values.contains(kCounterKey) ? kMaxEntries + 1 : kMaxEntries;
    return cleaned(values, limit, keepStringPair);
}

void CVANEkv::updateDu()
{
    double elapsed = (ns::Clock::current().now() - ts()) * 1000;
    // Converting a double beyond int's range is undefined, so the duration is capped first, at
    // about 24.8 days. Below that the fraction is dropped: 1.2345 s gives 1234.
    m_du = elapsed >= 2147483647.0 ? 2147483647 : static_cast<int>(std::trunc(elapsed));
}

ns::Value CVANEkv::attributes() const
{
    // Starts from a fresh dictionary, not the base's, so date, time and session id are not added
    // here.
    ns::Value attributes = ns::Value::object();
    attributes["id"] = m_id;
    ns::Value shown;
    if (type() == "gkv") {
        shown = cleaned(m_values, kMaxEntries, [](const std::string& key, const ns::Value& value, ns::Value& result) {
            result[CVANUtil::getString(key, kMaxKeyBytes)] = value;
            return true;
        });
    } else {
        shown = cleaned(m_values, kMaxEntries, keepStringPair);
    }
    // Order decides clashes: an entry named "id" replaces the record's id, while "ts", and "du"
    // when it is at least 1, overwrite entries of those names.
    for (const auto& [key, value] : shown.items())
        attributes[key] = value;
    if (m_du >= 1)
        attributes["du"] = m_du;
    attributes["ts"] = static_cast<long long>(ts());
    return attributes;
}

std::string CVANEkv::description() const
{
    return descriptionWith(ns::format(",id=%@ du=%i,key=%@,values=%@", m_id, m_du, m_key, m_values.dump()));
}

void CVANEkv::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    CVANBaseEvent::encodeWithCoder(coder);
    coder.encodeInt64(m_du, "self.du");
    coder.encodeString(m_id, "self.id");
    if (!m_key.empty())
        coder.encodeString(m_key, "self.key");
    coder.encodeValue(m_values, "self.values");
}

std::shared_ptr<CVANEkv> CVANEkv::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto record = std::make_shared<CVANEkv>(Decoding {});
    record->decodeBase(coder);
    record->m_du = static_cast<int>(coder.decodeInt64("self.du"));
    record->m_id = coder.decodeString("self.id");
    record->m_key = coder.decodeString("self.key");
    auto values = coder.decodeValue("self.values");
    // Anything but an object leaves the default empty object in place, so m_values stays iterable.
    if (values.is_object())
        record->m_values = values;
    return record;
}
