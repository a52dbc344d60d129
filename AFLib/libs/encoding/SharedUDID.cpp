/*
 * Settles on one identifier shared between programs. The first call compares this program's
 * dictionary in the user defaults with the copies in the numbered pasteboard slots, stores a copy
 * in a free slot if needed, and caches the answer. setOptOut changes both the local dictionary and
 * the program's own slot, then clears the cache so that the next call reads them again. One mutex
 * guards the whole of each lookup and update.
 */
#include "AFLib/libs/encoding/SharedUDID.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Digest.h"
#include "platform/security/Random.h"
#include "platform/uikit/Pasteboard.h"

#include <map>
#include <vector>

namespace {

ns::Error statusError(long code, std::string text)
{
    return ns::Error(SharedUDID::kErrorDomain, code, { { "description", std::move(text) } });
}

}  // namespace

SharedUDID& SharedUDID::shared()
{
    static SharedUDID instance;
    return instance;
}

std::string SharedUDID::valueWithError(ns::ErrorOut error)
{
    std::lock_guard lock(m_mutex);
    // A cached answer reports code 0 whatever the first call reported, so codes 1 and 2 are seen
    // only on the call that does the scan.
    if (m_cache) {
        ns::setError(error, statusError(0, "SharedUDID in cache from first call"));
        return *m_cache;
    }
    ns::UserDefaults& store = defaults();
    ns::Value local = store.dictionaryForKey(kDefaultsKey);
    const bool hadLocal = local.is_object();
    const std::string appUID = applicationID(store, local);

    std::string identifier = hadLocal ? ns::stringForKey(local, kIdentifierKey) : "";
    std::string ownSlot = hadLocal ? ns::stringForKey(local, kSlotKey) : "";
    const ns::Value* optOutDate = hadLocal ? ns::find(local, kOptOutKey) : nullptr;
    bool optedOut = optOutDate != nullptr;

    std::string freeSlot;
    std::map<std::string, int> sightings;
    std::vector<std::string> seenOrder;
    // One check of the slots' folder for the whole scan.
    const ui::Pasteboard::OpenStore slots;
    for (int n = 0; n < kSlotCount; ++n) {
        const std::string name = ns::format("%@%d", kSlotPrefix, n);
        ns::Value dict = dictFromData(slots.dataForPasteboardType(name, kPasteboardType));
        std::string seen = ns::stringForKey(dict, kIdentifierKey);
        if (!seen.empty()) {
            // The order of first sight is kept separately because the map sorts by identifier,
            // which would lose the slot order needed to break ties.
            if (sightings[seen]++ == 0)
                seenOrder.push_back(seen);
        } else if (freeSlot.empty()) {
            // The lowest slot without an identifier counts as free, including one whose data
            // cannot be read, since that decodes to an empty dictionary.
            freeSlot = name;
        }
        if (ns::stringForKey(dict, kAppUIDKey) == appUID) {
            ownSlot = name;
            // The program's own slot can cancel a local opt-out but cannot start one. If no slot
            // carries this program's id, the local choice stands.
            if (optedOut)
                optedOut = ns::find(dict, kOptOutKey) != nullptr;
        }
    }
    // Among identifiers seen equally often, the one in the lowest slot wins.
    std::string mostReliable;
    // The strict comparison keeps the earlier identifier on a tie: with A in slots 0 and 3 and B
    // in slots 1 and 2, both count 2 and A stays.
    for (const std::string& seen : seenOrder) {
        if (mostReliable.empty() || sightings[seen] > sightings[mostReliable])
            mostReliable = seen;
    }

    long code = 0;
    bool save = false;
    // An identifier already stored locally is kept even when the slots disagree; that only sets
    // code 2. A program without one adopts the most frequent, or generates one if the slots hold
    // none.
    if (!identifier.empty()) {
        if (!mostReliable.empty() && mostReliable != identifier)
            code = 2;
    } else {
        identifier = mostReliable.empty() ? generateFreshSharedUDID() : mostReliable;
        if (!hadLocal) {
            local = { { kIdentifierKey, identifier }, { kAppUIDKey, appUID }, { kCreatedKey, ns::Date::now().timeIntervalSince1970() } };
            save = true;
        }
    }
    // A copy is written only when the program has no slot, or when its recorded slot is the free
    // one found, as after that slot was emptied. If all slots are taken, none is written.
    if (!freeSlot.empty() && (ownSlot.empty() || ownSlot == freeSlot)) {
        std::shared_ptr<ui::Pasteboard> slot = ui::Pasteboard::pasteboardWithName(freeSlot, true);
        if (slot && local.is_object()) {
            // The slot name goes in before the dictionary is written, so both copies carry it.
            // setOptOut later finds the slot through the local one.
            local[kSlotKey] = freeSlot;
            setDict(local, *slot);
            save = true;
        }
    }
    if (save)
        store.setObject(local, kDefaultsKey);

    std::string answer;
    if (optedOut) {
        const ns::Date since(ns::doubleValue(*optOutDate));
        ns::setError(error, statusError(1, ns::format("Application with unique id %@ is opted-out from SharedUDID as of %@",
                                                      appUID, ns::DateFormatter::format(since, "yyyy-MM-dd HH:mm:ss Z", "UTC"))));
        // As long as a real identifier, so callers that expect 40 characters need no special case.
        answer = std::string(40, '0');
    } else if (code == 2) {
        ns::setError(error, statusError(2, "Found a discrepancy between stored SharedUDID (reliable) and redundant copies; "
                                           "one of the apps on the device is most likely corrupting the SharedUDID protocol"));
        answer = identifier;
    } else {
        ns::setError(error, statusError(0, "SharedUDID succesfully retrieved"));
        answer = identifier;
    }
    m_cache = answer;
    return answer;
}

void SharedUDID::setOptOut(bool optOut)
{
    // Runs before the lock is taken, because value() locks the same non-recursive mutex. On a
    // first call it also creates the local dictionary and, if possible, the slot that are edited
    // below.
    value();
    std::lock_guard lock(m_mutex);
    ns::Value local = defaults().dictionaryForKey(kDefaultsKey);
    if (!local.is_object())
        local = ns::Value::object();
    if (optOut)
        local[kOptOutKey] = ns::Date::now().timeIntervalSince1970();
    else
        local.erase(kOptOutKey);
    defaults().setObject(local, kDefaultsKey);
    // A later start re-reads a local opt-out from this program's slot: the
    // slot must say the same, or the choice would be lost on the next start.
    const std::string ownSlot = ns::stringForKey(local, kSlotKey);
    std::shared_ptr<ui::Pasteboard> slot = ownSlot.empty() ? nullptr : ui::Pasteboard::pasteboardWithName(ownSlot, false);
    ns::Value dict = slot ? getDictFromPasteboard(*slot) : ns::Value::object();
    const std::string appUID = defaults().stringForKey(kAppUIDKey).value_or("");
    // The slot is changed only while it still carries this program's id, so a slot now used by
    // another program is left alone.
    if (slot && !appUID.empty() && ns::stringForKey(dict, kAppUIDKey) == appUID) {
        // Copies the stored date instead of reading the clock again, so both places hold the same
        // time.
        if (optOut)
            dict[kOptOutKey] = local[kOptOutKey];
        else
            dict.erase(kOptOutKey);
        setDict(dict, *slot);
    }
    m_cache.reset();
}

std::string SharedUDID::generateFreshSharedUDID()
{
    // The remainder lies between 0 and 4294967294; the largest 32-bit value becomes 0.
    const std::uint32_t random = sec::Random::uint32() % 4294967295u;
    // The digest gives 32 digits and the zero-padded number 8, so 255 ends the identifier as
    // 000000ff and the length is always 40.
    return sec::Digest::md5Hex(sec::Random::uuidString()) + ns::format("%08x", random);
}

ns::Value SharedUDID::getDictFromPasteboard(const ui::Pasteboard& slot)
{
    return dictFromData(slot.dataForPasteboardType(kPasteboardType));
}

ns::Value SharedUDID::dictFromData(const std::optional<ns::Data>& data)
{
    // Absent data, data that does not unarchive and values that are not dictionaries all become an
    // empty dictionary, so callers can look up keys without checking first.
    std::optional<ns::Value> dict = data ? ns::KeyedUnarchiver::unarchivedValue(*data) : std::nullopt;
    return dict && dict->is_object() ? *dict : ns::Value::object();
}

bool SharedUDID::setDict(const ns::Value& dict, ui::Pasteboard& slot)
{
    // If archiving fails, the slot is not touched and the result is false.
    std::optional<ns::Data> data = ns::KeyedArchiver::archivedData(dict);
    return data && slot.setData(*data, kPasteboardType);
}

std::string SharedUDID::applicationID(ns::UserDefaults& store, const ns::Value& local)
{
    if (auto stored = store.stringForKey(kAppUIDKey); stored && !stored->empty())
        return *stored;
    // Kept from the first use on, so that the program finds its own slot
    // again; a local copy made before names the id its slot carries.
    std::string appUID = ns::stringForKey(local, kAppUIDKey);
    // A new id is made only when neither the top-level entry nor the local dictionary has one.
    // Writing it back lets the next call return at the first check.
    if (appUID.empty())
        appUID = sec::Random::uuidString();
    store.setObject(appUID, kAppUIDKey);
    return appUID;
}

ns::UserDefaults& SharedUDID::defaults() const
{
    return m_defaults ? *m_defaults : ns::UserDefaults::standard();
}
