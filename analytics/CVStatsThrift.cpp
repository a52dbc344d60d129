/*
 * Turns analytics records into the binary entry that is uploaded, and keeps the identity,
 * activation and imprint data that travels with it. The constructor gathers the device and
 * application details once and compares the device's identities with the stored ones. entityData
 * builds entries through buildEntry and shrinks the selection until one fits the size limits.
 * isResponseOK judges the server's reply and stores a valid imprint, which the next buildEntry
 * reads back. setActivateMsgFlag and saveIdTracking drop what later entries need not repeat. The
 * parts shared between these calls live in m_state.
 */
#include "analytics/CVStatsThrift.h"

#include "analytics/CVANEkv.h"
#include "analytics/CVANError.h"
#include "analytics/CVANEvent.h"
#include "analytics/CVANLaunch.h"
#include "analytics/CVANLog.h"
#include "analytics/CVANTerminate.h"
#include "analytics/CVANUtil.h"
#include "analytics/CVStatsApp.h"
#include "analytics/CVTActivateMsg.h"
#include "analytics/CVTAppInfo.h"
#include "analytics/CVTClientStats.h"
#include "analytics/CVTDeviceInfo.h"
#include "analytics/CVTError.h"
#include "analytics/CVTEvent.h"
#include "analytics/CVTIdJournal.h"
#include "analytics/CVTIdSnapshot.h"
#include "analytics/CVTIdTracking.h"
#include "analytics/CVTImprint.h"
#include "analytics/CVTImprintValue.h"
#include "analytics/CVTInstantMsg.h"
#include "analytics/CVTLocation.h"
#include "analytics/CVTMiscInfo.h"
#include "analytics/CVTPage.h"
#include "analytics/CVTPropertyValue.h"
#include "analytics/CVTResolution.h"
#include "analytics/CVTResponse.h"
#include "analytics/CVTSession.h"
#include "analytics/CVTUALogEntry.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The records chosen for one entry, with the same lists as CVANRecords. The constructor is
// explicit, so a full record set becomes a selection only where the code says so.
struct CVStatsThrift::Selection : CVANRecords {
    Selection() = default;
    explicit Selection(CVANRecords records)
        : CVANRecords(std::move(records))
    {
    }
};

namespace {

ns::SharedInstance<CVStatsThrift> s_sharedCVStatsThrift;

ns::UserDefaults& defaults() { return ns::UserDefaults::standard(); }

// Cuts toward zero: 1.2345 seconds give 1234.
std::int64_t milliseconds(double seconds) { return static_cast<std::int64_t>(seconds * 1000.0); }
std::int64_t nowSeconds() { return static_cast<std::int64_t>(std::floor(ns::Clock::current().now())); }

// The spelling for an absent text is part of the imprint checksum; another spelling would
// invalidate stored imprints that lack a value or a guid.
std::string textOrNull(const std::optional<std::string>& text) { return text.value_or("(null)"); }

// Each name is a snapshot key and a part of a counter key in the stored data, so renaming one
// loses its history. The order is also that of the journals.
const char* const kDomains[] = { "mc", "idfa", "idfv", "oid" };

std::string currentIdentity(const std::string& domain)
{
    if (domain == "mc")
        return CVANUtil::deviceMacAddressString();
    if (domain == "idfa")
        return CVANUtil::idfa();
    if (domain == "idfv") {
        auto idfv = CVANUtil::idfv();
        // This value counts as no identity: the empty text makes buildIdTracking skip the domain.
        return idfv == "00000000-0000-0000-0000-000000000000" ? std::string() : idfv;
    }
    return CVANUtil::sharedUDIDString();
}

// For "idfa" the key is "cvidfaVersionNum".
std::string counterKey(const std::string& domain) { return "cv" + domain + "VersionNum"; }

template <class Record>
std::shared_ptr<Record> readStored(const char* key)
{
    // Null means that nothing is stored under the key. A record whose bytes cannot be read is
    // logged but still returned, so a caller must test the fields it needs and not only the
    // pointer.
    auto data = defaults().dataForKey(key);
    if (!data)
        return nullptr;
    auto record = std::make_shared<Record>();
    std::string error;
    if (!record->fromBinary(std::string(data->begin(), data->end()), &error))
        cvanLog("Exception occurred: %@, %@", error, key);
    return record;
}

void store(const CVTRecord& record, const char* key)
{
    std::string error;
    auto bytes = record.toBinary(&error);
    // A record that cannot be written leaves the one stored earlier under the key untouched.
    if (!bytes) {
        cvanLog("Exception occurred: %@, %@", error, key);
        return;
    }
    // Written with the envelope that carries it (CVStatsEnvelope), or behind.
    defaults().setObject(ns::Value::binary(ns::Data(bytes->begin(), bytes->end())), key);
}

// Instant messages as they are built: each message with the events it
// collects, set on it once at the end.
struct MessageList {
    std::vector<std::shared_ptr<CVTInstantMsg>> messages;
    // Runs parallel to messages: the same index belongs to the same message, so both lists must
    // grow together. No value means that the message's events stay unset.
    std::vector<std::optional<std::vector<std::shared_ptr<CVTEvent>>>> events;

    // The last message of the session, or a new one holding events.
    std::size_t lastFor(const std::string& sessionId)
    {
        for (std::size_t i = messages.size(); i-- > 0;) {
            if (messages[i]->id() == sessionId)
                return i;
        }
        auto message = std::make_shared<CVTInstantMsg>();
        message->setId(sessionId);
        messages.push_back(message);
        events.emplace_back(std::vector<std::shared_ptr<CVTEvent>> {});
        return messages.size() - 1;
    }
    void appendEvent(const std::string& sessionId, std::shared_ptr<CVTEvent> event)
    {
        auto index = lastFor(sessionId);
        // An error message starts without an event list. A key-value event of the same session can
        // land on it, as these are added after the errors; the message then carries both.
        if (!events[index])
            events[index].emplace();
        events[index]->push_back(std::move(event));
    }
    void appendError(std::shared_ptr<CVTInstantMsg> message)
    {
        messages.push_back(std::move(message));
        events.emplace_back(std::nullopt);
    }
    std::vector<std::shared_ptr<CVTInstantMsg>> finish()
    {
        // The event lists and the messages are moved out, so the list is spent after this call.
        for (std::size_t i = 0; i < messages.size(); ++i) {
            if (events[i])
                messages[i]->setEvents(std::move(*events[i]));
        }
        return std::move(messages);
    }
};

// The first `count` records of the sendable lists, oldest kinds first:
// sessions, events, errors, key-value events. Launches always go along.
CVANRecords firstRecords(const CVANRecords& all, std::size_t count)
{
    CVANRecords chosen;
    chosen.launches = all.launches;
    // The four lists share one count: with a count of 5, 3 sessions and 4 events, it takes the 3
    // sessions and the first 2 events, and no errors or key-value events.
    auto take = [&](const auto& from, auto& to) {
        for (const auto& record : from) {
            if (count == 0)
                return;
            to.push_back(record);
            --count;
        }
    };
    take(all.terminates, chosen.terminates);
    take(all.events, chosen.events);
    take(all.errors, chosen.errors);
    take(all.ekv, chosen.ekv);
    return chosen;
}

void removeRecord(CVANRecords& records, const std::shared_ptr<CVANBaseEvent>& record)
{
    // Compares pointers, so it removes this very record and not another with the same content.
    // Searching all the lists spares the caller from knowing the record's kind.
    auto drop = [&](auto& list) { std::erase_if(list, [&](const auto& item) { return item == record; }); };
    drop(records.launches);
    drop(records.terminates);
    drop(records.events);
    drop(records.ekv);
    drop(records.errors);
}

// Meant for a selection cut to at most one record besides launches, and looks through the kinds in
// the order of firstRecords. Null means that there is no such record to blame for the size.
std::shared_ptr<CVANBaseEvent> onlySendable(const CVANRecords& records)
{
    if (!records.terminates.empty())
        return records.terminates.front();
    if (!records.events.empty())
        return records.events.front();
    if (!records.errors.empty())
        return records.errors.front();
    if (!records.ekv.empty())
        return records.ekv.front();
    return nullptr;
}

}  // namespace

CVStatsThrift& CVStatsThrift::shared() { return *s_sharedCVStatsThrift.get(); }

void CVStatsThrift::resetShared() { s_sharedCVStatsThrift.reset(); }

CVStatsThrift::CVStatsThrift()
{
    m_state.with([&](State& state) {
        state.deviceInfo = std::make_shared<CVTDeviceInfo>();
        state.deviceInfo->setDevice_id(CVANUtil::sharedUDIDString());
        state.deviceInfo->setMac_address(CVANUtil::deviceMacAddressString());
        state.deviceInfo->setModel(CVANUtil::deviceModelString());
        state.deviceInfo->setOs(CVANUtil::osString());
        state.deviceInfo->setOs_version(CVANUtil::osVersionString());
        state.deviceInfo->setIs_jailbroken(CVANUtil::isDeviceJailBreak());
        state.deviceInfo->setResolution(
            std::make_shared<CVTResolution>(CVANUtil::resolutionHeight(), CVANUtil::resolutionWidth()));

        state.appInfo = std::make_shared<CVTAppInfo>();
        // The key and the channel are read once, here, so both must be set before the first use of
        // shared().
        state.appInfo->setKey(CVStatsApp::shared().appid());
        state.appInfo->setVersion(CVANUtil::appVersionString());
        state.appInfo->setPackage_name(CVANUtil::appPackageNameString());
        state.appInfo->setSdk_type(1);
        state.appInfo->setSdk_version(CVANUtil::sdkVersionString());
        state.appInfo->setChannel(CVStatsApp::shared().channel());

        state.miscInfo = std::make_shared<CVTMiscInfo>();
        state.miscInfo->setTime_zone(static_cast<std::int32_t>(CVANUtil::timezone()));
        state.miscInfo->setLanguage(CVANUtil::languageString());
        state.miscInfo->setCountry(CVANUtil::countryString());
        state.miscInfo->setCarrier(CVANUtil::carrierString());
        state.miscInfo->setDisplay_name(CVANUtil::appDisplayNameString());
        auto access = CVANUtil::accessString();
        state.miscInfo->setAccess_type(access == "WiFi" ? 2 : access == "CellNetwork" ? 1 : 0);

        // The message exists only while no activation time is stored. setActivateMsgFlag stores
        // it, and later runs then build none.
        if (defaults().objectForKey(kActivateMsgKey).is_null()) {
            state.activateMsg = std::make_shared<CVTActivateMsg>();
            state.activateMsg->setTs(milliseconds(ns::Clock::current().now()));
        }
        buildIdTracking(state);
    });
}

CVStatsThrift::~CVStatsThrift() = default;

void CVStatsThrift::buildIdTracking(State& state)
{
    auto now = nowSeconds();
    auto stored = readStored<CVTIdTracking>(kIdTrackingKey);
    // With nothing stored, each identity the device has starts at version 1, with a journal that
    // names no old identity. The result is stored at once, so that the next run has snapshots to
    // compare with.
    if (!stored) {
        state.idTracking = std::make_shared<CVTIdTracking>();
        std::map<std::string, std::shared_ptr<CVTIdSnapshot>> snapshots;
        std::vector<std::shared_ptr<CVTIdJournal>> journals;
        for (const char* domain : kDomains) {
            auto value = currentIdentity(domain);
            if (value.empty())
                continue;
            snapshots[domain] = std::make_shared<CVTIdSnapshot>(value, now, 1);
            auto journal = std::make_shared<CVTIdJournal>();
            journal->setDomain(domain);
            journal->setNew_id(value);
            journal->setTs(now);
            journals.push_back(journal);
        }
        state.idTracking->setSnapshots(std::move(snapshots));
        state.idTracking->setJournals(std::move(journals));
        state.idTracking->setChecksum("checksum");
        store(*state.idTracking, kIdTrackingKey);
        return;
    }
    state.idTracking = stored;
    auto snapshots = state.idTracking->snapshots().value_or(std::map<std::string, std::shared_ptr<CVTIdSnapshot>> {});
    std::vector<std::shared_ptr<CVTIdJournal>> journals;
    for (const char* domain : kDomains) {
        // A missing counter counts as 1, and the first change stores 2. Once the counter is above
        // kMaxIdentityChanges the domain is passed over: its snapshot stays as it is and no
        // journal is made.
        auto changes = defaults().integerForKey(counterKey(domain));
        if (changes <= 0)
            changes = 1;
        if (changes > kMaxIdentityChanges)
            continue;
        auto value = currentIdentity(domain);
        if (value.empty())
            continue;
        auto journal = std::make_shared<CVTIdJournal>();
        journal->setDomain(domain);
        journal->setNew_id(value);
        journal->setTs(now);
        auto found = snapshots.find(domain);
        if (found != snapshots.end() && found->second) {
            auto& snapshot = *found->second;
            // An unchanged identity needs no journal, so in a run without changes the journal list
            // ends up empty.
            if (snapshot.identity() == value)
                continue;
            // The old identity must be read before the snapshot is overwritten. A change from A to
            // B takes a snapshot from version 1 to 2, and the journal names A as old and B as new.
            journal->setOld_id(snapshot.identity());
            snapshot.setIdentity(value);
            snapshot.setVersion(snapshot.version() + 1);
            snapshot.setTs(now);
            defaults().setInteger(changes + 1, counterKey(domain));
            defaults().synchronize();
        } else {
            // A domain without a snapshot gets one with a journal that names no old identity, and
            // its change counter is not raised.
            snapshots[domain] = std::make_shared<CVTIdSnapshot>(value, now, static_cast<std::int32_t>(changes));
        }
        journals.push_back(journal);
    }
    // The map is a copy, so it must be set back for newly added domains to be kept. The journals
    // replace those read from storage. Nothing is stored here; saveIdTracking does that.
    state.idTracking->setSnapshots(std::move(snapshots));
    state.idTracking->setJournals(std::move(journals));
    state.idTracking->setChecksum("checksum");
}

std::shared_ptr<CVTIdTracking> CVStatsThrift::idTracking() const
{
    return m_state.with([&](const State& state) { return state.idTracking; });
}

std::shared_ptr<CVTActivateMsg> CVStatsThrift::activateMsg() const
{
    return m_state.with([&](const State& state) { return state.activateMsg; });
}

std::shared_ptr<CVTImprint> CVStatsThrift::storedImprint() const
{
    return readStored<CVTImprint>(kImprintKey);
}

std::shared_ptr<CVTSession> CVStatsThrift::buildSessionFrom(const CVANTerminate& record)
{
    auto session = std::make_shared<CVTSession>();
    session->setId(record.session_id());
    session->setEnd_time(milliseconds(record.ts()));
    // The start is worked back from the end: with ts() at 1000 and a duration of 60, the end is
    // 1000000, the start 940000 and the duration 60000.
    session->setStart_time(milliseconds(record.ts() - record.duration()));
    session->setDuration(milliseconds(record.duration()));
    if (!record.pageViews().empty()) {
        std::vector<std::shared_ptr<CVTPage>> pages;
        // Cut to whole seconds before scaling: 3.7 gives 3000, not 3700.
        for (const auto& [name, seconds] : record.pageViews())
            pages.push_back(std::make_shared<CVTPage>(name, static_cast<std::int64_t>(static_cast<std::int32_t>(seconds)) * 1000));
        session->setPages(std::move(pages));
    }
    if (record.hasGPSInfo()) {
        session->setLocations(std::vector {
            std::make_shared<CVTLocation>(record.latitude(), record.longitude(), record.gps_time() * 1000) });
    }
    return session;
}

// Call it inside m_state.with only: it reads the state and may replace its imprint. Launch records
// in the selection add nothing to the entry.
std::shared_ptr<CVTUALogEntry> CVStatsThrift::buildEntry(const Selection& records, State& state)
{
    auto entry = std::make_shared<CVTUALogEntry>();
    entry->setApp_info(state.appInfo);
    entry->setDevice_info(state.deviceInfo);
    entry->setMisc_info(state.miscInfo);
    if (state.activateMsg)
        entry->setActivate_msg(state.activateMsg);

    auto stats = std::make_shared<CVTClientStats>();
    // integerForKey alone cannot tell a missing counter from 0, so the object is tested first and
    // a counter that was never stored stays unset.
    if (!defaults().objectForKey(kSuccessfulRequestsKey).is_null())
        stats->setSuccessful_requests(static_cast<std::int32_t>(defaults().integerForKey(kSuccessfulRequestsKey)));
    if (!defaults().objectForKey(kFailedRequestsKey).is_null())
        stats->setFailed_requests(static_cast<std::int32_t>(defaults().integerForKey(kFailedRequestsKey)));
    if (!defaults().objectForKey(kLastRequestSpentKey).is_null())
        stats->setLast_request_spent_ms(static_cast<std::int32_t>(defaults().integerForKey(kLastRequestSpentKey)));
    entry->setClient_stats(stats);

    std::vector<std::shared_ptr<CVTSession>> sessions;
    for (const auto& terminate : records.terminates)
        sessions.push_back(buildSessionFrom(*terminate));
    entry->setSessions(std::move(sessions));

    // Events join the last message of their session, while each error gets a message of its own.
    // The order of the three loops decides which message a key-value event joins.
    MessageList messages;
    for (const auto& record : records.events) {
        auto event = std::make_shared<CVTEvent>();
        event->setName(record->event_id());
        // The event carries one property, named after the event itself: an event "buy" with the
        // label "gold" is sent with "buy" set to "gold".
        event->setProperties(std::map<std::string, std::shared_ptr<CVTPropertyValue>> {
            { record->event_id(), std::make_shared<CVTPropertyValue>() } });
        event->properties()->at(record->event_id())->setString_value(record->label());
        event->setDuration(record->du());
        event->setAcc(record->acc());
        event->setTs(milliseconds(record->ts()));
        messages.appendEvent(record->session_id(), event);
    }
    for (const auto& record : records.errors) {
        auto message = std::make_shared<CVTInstantMsg>();
        message->setId(record->session_id());
        message->setErrors(std::vector { std::make_shared<CVTError>(milliseconds(record->ts()), record->context()) });
        messages.appendError(message);
    }
    for (const auto& record : records.ekv) {
        auto event = std::make_shared<CVTEvent>();
        event->setName(record->id());
        std::map<std::string, std::shared_ptr<CVTPropertyValue>> properties;
        // Text stays text and a number is sent as a whole number. A value of another kind keeps
        // its key, with a property that holds no value.
        for (const auto& [key, value] : record->values().items()) {
            auto property = std::make_shared<CVTPropertyValue>();
            if (value.is_string())
                property->setString_value(value.get<std::string>());
            else if (value.is_number())
                property->setLong_value(value.get<std::int64_t>());
            properties[key] = property;
        }
        event->setProperties(std::move(properties));
        event->setDuration(record->du());
        event->setTs(milliseconds(record->ts()));
        messages.appendEvent(record->session_id(), event);
    }
    entry->setInstant_msgs(messages.finish());

    // Read from storage for each entry, so an imprint stored after the last reply is picked up. If
    // the stored one is missing or fails its checksum, the last good one in the state is still
    // sent.
    auto imprint = storedImprint();
    if (validateImprintChecksum(imprint))
        state.imprint = imprint;
    if (state.imprint)
        entry->setImprint(state.imprint);
    entry->setId_tracking(state.idTracking);
    return entry;
}

std::optional<std::string> CVStatsThrift::toData(const CVANRecords& records)
{
    // Takes all the records at once and applies no size limit, unlike entityData. A failure is
    // logged and gives no value.
    return m_state.with([&](State& state) {
        auto entry = buildEntry(Selection(records), state);
        std::string error;
        auto bytes = entry->toBinary(&error);
        if (!bytes)
            cvanLog("Exception occurred: %@, %@", error, "");
        return bytes;
    });
}

std::optional<CVStatsThrift::Entity> CVStatsThrift::entityData(const CVANRecords& records)
{
    return m_state.with([&](State& state) -> std::optional<Entity> {
        CVANRecords all = records;
        std::vector<std::shared_ptr<CVANBaseEvent>> unsendable;
        // Counts the records other than launches, as firstRecords does, since launches go along
        // whatever the budget.
        std::size_t budget = all.size() - all.launches.size();
        // Each pass returns, lowers the budget or removes a record for good, so the loop ends.
        for (;;) {
            Selection chosen(firstRecords(all, budget));
            std::string error;
            auto bytes = buildEntry(chosen, state)->toBinary(&error);
            if (!bytes) {
                cvanLog("Exception occurred: %@, %@", error, "");
                return std::nullopt;
            }
            // Both limits exclude their own value: an entry of exactly kMaxEntryBytes is too
            // large. Only an entry that fits uncompressed is deflated and measured again.
            if (bytes->size() < kMaxEntryBytes) {
                auto compressed = CVANUtil::deflatedData(*bytes);
                if (!compressed)
                    return std::nullopt;
                if (compressed->size() < kMaxCompressedBytes)
                    return Entity { std::move(*compressed), static_cast<int>(bytes->size()), std::move(chosen),
                        std::move(unsendable) };
            }
            // Too large: send the older half now and the rest in later envelopes.
            if (budget > 1) {
                // Rounds up: 10 goes to 5, 3, 2 and 1. It stops at 1, where a failure can be
                // pinned on a single record.
                budget = (budget + 1) / 2;
                continue;
            }
            // One record alone does not fit. It leaves the working copy, is reported in the
            // entity's unsendable list, and the search restarts with the rest: of 8 records with
            // an oversized first one, the budget goes 8, 4, 2, 1 and then 7. With no record left
            // to drop, the envelope itself is too large and there is no entity.
            auto record = onlySendable(chosen);
            if (!record)
                return std::nullopt;
            cvanLog("a %@ record is too large for any upload", record->type());
            unsendable.push_back(record);
            removeRecord(all, record);
            budget = all.size() - all.launches.size();
        }
    });
}

std::shared_ptr<CVTUALogEntry> CVStatsThrift::fromData(const std::string& bytes)
{
    auto entry = std::make_shared<CVTUALogEntry>();
    std::string error;
    // A failed read is only logged; the entry is returned all the same, so a non-null result does
    // not prove that the bytes were valid.
    if (!entry->fromBinary(bytes, &error))
        cvanLog("Exception occurred: %@, %@", error, "");
    return entry;
}

bool CVStatsThrift::isResponseOK(const std::string& reply)
{
    CVTResponse response;
    std::string error;
    if (!response.fromBinary(reply, &error))
        cvanLog("Exception occurred: %@, %@", error, "");
    // The code must be 1 and must have been present in the reply, so a default value does not pass
    // for success. An unreadable reply is logged and then meets the same test.
    bool success = response.resp_code() == 1 && response.resp_codeIsSet();
    // An imprint is taken only from a successful reply and only if its checksum matches its
    // content. A refused imprint does not turn the result into a failure.
    if (success && validateImprintChecksum(response.imprint()))
        updateImprint(*response.imprint());
    return success;
}

void CVStatsThrift::setActivateMsgFlag()
{
    m_state.with([&](State& state) {
        if (!state.activateMsg)
            return;
        // A time that is already stored is kept. The message leaves the state either way, so
        // entries built afterwards go without it.
        if (defaults().objectForKey(kActivateMsgKey).is_null())
            defaults().setInteger(state.activateMsg->ts(), kActivateMsgKey);
        state.activateMsg.reset();
    });
}

void CVStatsThrift::saveIdTracking()
{
    m_state.with([&](State& state) {
        if (!state.idTracking)
            return;
        // Emptied before storing, so neither later entries nor the stored copy repeat these
        // changes. The snapshots stay, since the next run compares against them; without any,
        // nothing is written and the stored copy remains.
        state.idTracking->setJournals(std::vector<std::shared_ptr<CVTIdJournal>> {});
        if (state.idTracking->snapshots() && !state.idTracking->snapshots()->empty())
            store(*state.idTracking, kIdTrackingKey);
    });
}

void CVStatsThrift::updateImprint(const CVTImprint& serverImprint)
{
    auto merged = storedImprint();
    if (!merged || !merged->property()) {
        merged = std::make_shared<CVTImprint>();
        merged->setProperty(std::map<std::string, std::shared_ptr<CVTImprintValue>> {});
    }
    // The server's properties are laid over the stored ones: stored keys a and b with received
    // keys b and c give a, the new b, and c. A key the server leaves out is therefore kept.
    auto property = *merged->property();
    if (serverImprint.property()) {
        for (const auto& [key, value] : *serverImprint.property())
            property[key] = value;
    }
    merged->setProperty(std::move(property));
    merged->setVersion(serverImprint.version());
    // Computed anew, because the server's checksum covers only what it sent and would not match
    // the merged set, which buildEntry would then refuse. The properties and the version must be
    // set first, as both enter the checksum.
    merged->setChecksum(generateImprintChecksum(*merged));
    store(*merged, kImprintKey);
}

std::string CVStatsThrift::generateImprintChecksum(const CVTImprint& imprint)
{
    std::vector<std::string> keys;
    if (imprint.property()) {
        for (const auto& [key, value] : *imprint.property())
            keys.push_back(key);
    }
    // The order of the keys changes the checksum, so it must be fixed. Keys that differ only in
    // case keep the order of the map, as the sort is stable.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const std::string& a, const std::string& b) { return ns::compareIgnoringCase(a, b) < 0; });
    std::string text;
    // A key "a" with value "x", time 5 and guid "g" in an imprint of version 2 gives the text
    // "ax5g2". A key with a null value adds only its name.
    for (const auto& key : keys) {
        const auto& value = imprint.property()->at(key);
        text += key;
        if (value) {
            text += textOrNull(value->value());
            text += std::to_string(value->ts());
            text += textOrNull(value->guid());
        }
    }
    text += std::to_string(imprint.version());
    return ns::asciiLowercase(CVANUtil::md5(text));
}

bool CVStatsThrift::validateImprintChecksum(const std::shared_ptr<CVTImprint>& imprint)
{
    if (!imprint || !imprint->property())
        return false;
    // An imprint without a checksum is refused. The comparison is exact and the computed checksum
    // is in lower case, so one in upper case does not match.
    return imprint->checksum() && generateImprintChecksum(*imprint) == *imprint->checksum();
}
