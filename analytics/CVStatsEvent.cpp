/*
 * Turns each event call into a record and hands it to the record store. Plain and attribute calls
 * check their input and go through route, which picks the holding list or the live lists;
 * gameEvent and the primary-key pair add to the live lists directly. Timed calls come in pairs:
 * the begin half parks a record in the store under a key, and the end half takes it out by the
 * same key, updates its duration and passes it on.
 */
#include "analytics/CVStatsEvent.h"

#include "analytics/CVANEkv.h"
#include "analytics/CVANEvent.h"
#include "analytics/CVStatsInternal.h"
#include "analytics/CVStatsJob.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"

namespace {

// "%@%@" of an id and a label; a missing label formats as the platform
// formats nil.
std::string timedKey(const std::string& eventId, const std::optional<std::string>& label)
{
    // A missing label and an empty one give different keys, "tap(null)" and "tap" for the id
    // "tap", so a begin and its end must pass the label in the same form.
    return eventId + label.value_or("(null)");
}

}  // namespace

bool CVStatsEvent::validEventID(const std::string& eventId)
{
    // Blankness is judged on the trimmed id, the length on the id as passed, so surrounding spaces
    // use up bytes: 127 letters and two spaces make 129 and are refused.
    if (!ns::trimWhitespace(eventId).empty() && eventId.size() <= kMaxEventIdBytes)
        return true;
    ns::logf("(Warning) Corvane event_id (%@) max bytes length > %d", eventId, static_cast<int>(kMaxEventIdBytes));
    return false;
}

// keyValue must match the record's real class, since the casts below are unchecked: true for a
// CVANEkv, false for a CVANEvent.
void CVStatsEvent::route(std::shared_ptr<CVANBaseEvent> record, bool keyValue)
{
    auto& store = CVStatsInternal::shared();
    // One list per record: memory keeps every record until it is delivered,
    // so one made before the first launch needs no second copy.
    if (store.appInBackground()) {
        // No job is raised here; the record waits until moveHoldingIntoLists sorts it into the
        // live lists.
        store.addToHolding(record);
        return;
    }
    if (keyValue)
        store.addEkv(std::static_pointer_cast<CVANEkv>(record));
    else
        store.addEvent(std::static_pointer_cast<CVANEvent>(record));
    CVStatsJob::preparePerformJob(CVStatsJob::kEventJob);
}

void CVStatsEvent::eventJob(const std::string& eventId, const std::optional<std::string>& label, int acc, int du)
{
    if (!validEventID(eventId))
        return;
    auto record = std::make_shared<CVANEvent>();
    record->setEvent_id(eventId);
    if (label && !label->empty())
        record->setLabel(*label);
    record->setAcc(acc);
    record->setDu(du);
    // A duration of two hours or more drops the record silently: 7199999 ms is kept, 7200000 is
    // not.
    if (du < kMaxDurationMs)
        route(record, false);
}

void CVStatsEvent::event(const std::string& eventId) { eventJob(eventId, std::nullopt, 1, 0); }
void CVStatsEvent::event(const std::string& eventId, const std::string& label) { eventJob(eventId, label, 1, 0); }
void CVStatsEvent::event(const std::string& eventId, int acc) { eventJob(eventId, std::nullopt, acc, 0); }
void CVStatsEvent::event(const std::string& eventId, const std::string& label, int acc) { eventJob(eventId, label, acc, 0); }
void CVStatsEvent::eventDurations(const std::string& eventId, int milliseconds) { eventJob(eventId, std::nullopt, 1, milliseconds); }

void CVStatsEvent::eventDurations(const std::string& eventId, const std::string& label, int milliseconds)
{
    eventJob(eventId, label, 1, milliseconds);
}

void CVStatsEvent::beginEvent(const std::string& eventId, const std::optional<std::string>& label)
{
    if (!validEventID(eventId) || eventId.empty())
        return;
    auto record = std::make_shared<CVANEvent>();
    record->setEvent_id(eventId);
    if (label && !label->empty())
        record->setLabel(*label);
    record->setAcc(0);
    CVStatsInternal::shared().beginTimedEvent(timedKey(eventId, label), record);
}

void CVStatsEvent::endEvent(const std::string& eventId, const std::optional<std::string>& label)
{
    if (!validEventID(eventId) || eventId.empty())
        return;
    auto record = CVStatsInternal::shared().takeTimedEvent(timedKey(eventId, label));
    if (!record)
        return;
    // The record has left the table by now, so one that turns out too long is gone for good, and a
    // second end finds the next older begin.
    record->updateDu();
    if (record->du() < kMaxDurationMs)
        route(record, false);
}

void CVStatsEvent::eventWithAttributes(const std::string& eventId, const ns::Value& attributes)
{
    eventWithAttributesDurations(eventId, attributes, 0);
}

void CVStatsEvent::eventWithAttributesDurations(const std::string& eventId, const ns::Value& attributes, int milliseconds)
{
    if (!validEventID(eventId) || !attributes.is_object() || attributes.empty())
        return;
    bool counted = attributes.contains(CVANEkv::kCounterKey);
    // The counter key does not use up one of the kMaxEntries places, so a set with it may hold one
    // entry more before it is cut.
    std::size_t limit = counted ? CVANEkv::kMaxEntries + 1 : CVANEkv::kMaxEntries;
    ns::Value values = attributes;
    if (attributes.size() > limit) {
        values = ns::Value::object();
        if (counted)
            values[CVANEkv::kCounterKey] = attributes[CVANEkv::kCounterKey];
        std::size_t taken = 0;
        for (const auto& [key, value] : attributes.items()) {
            if (key == CVANEkv::kCounterKey)
                continue;
            // Post-increment: the first kMaxEntries keys other than the counter are copied and the
            // next one ends the loop.
            if (taken++ == CVANEkv::kMaxEntries)
                break;
            values[key] = value;
        }
    }
    auto record = std::make_shared<CVANEkv>(eventId, std::string(), values);
    if (milliseconds >= 1)
        record->setDu(milliseconds);
    route(record, true);
}

void CVStatsEvent::gameEvent(const std::string& eventId, const ns::Value& attributes, int milliseconds)
{
    if (!validEventID(eventId) || !attributes.is_object() || attributes.empty())
        return;
    ns::Value values = ns::Value::object();
    std::size_t taken = 0;
    for (const auto& [key, value] : attributes.items()) {
        if (taken++ == CVANEkv::kMaxEntries)
            break;
        values[key] = value;
    }
    auto record = std::make_shared<CVANEkv>(eventId, std::string(), values);
    // updateJson groups key-value records by this type, so game events come out under "gkv"
    // although they share the ekv list. They skip route and so reach that list in the background
    // too.
    record->setType("gkv");
    if (milliseconds >= 1)
        record->setDu(milliseconds);
    CVStatsInternal::shared().addEkv(record);
    CVStatsJob::preparePerformJob(CVStatsJob::kEventJob);
}

void CVStatsEvent::beginEventWithPrimaryKey(const std::string& eventId, const std::string& primaryKey, const ns::Value& attributes)
{
    if (!validEventID(eventId) || primaryKey.empty() || !attributes.is_object() || attributes.empty())
        return;
    auto record = std::make_shared<CVANEkv>(eventId, primaryKey, attributes);
    CVStatsInternal::shared().beginTimedEkv(eventId + primaryKey, record);
}

void CVStatsEvent::endEventWithPrimaryKey(const std::string& eventId, const std::string& primaryKey)
{
    if (eventId.empty() || primaryKey.empty())
        return;
    auto record = CVStatsInternal::shared().takeTimedEkv(eventId + primaryKey);
    if (!record)
        return;
    record->updateDu();
    if (record->du() < kMaxDurationMs)
        CVStatsInternal::shared().addEkv(record);
    CVStatsJob::preparePerformJob(CVStatsJob::kEventJob);
}
