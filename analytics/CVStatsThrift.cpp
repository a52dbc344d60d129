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
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <vector>

struct CVStatsThrift::Selection : CVANRecords {
    Selection() = default;
    explicit Selection(CVANRecords records)
        : CVANRecords(std::move(records))
    {
    }
};

namespace {

std::mutex& sharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<CVStatsThrift>& sharedBuilder()
{
    static std::unique_ptr<CVStatsThrift> builder;
    return builder;
}

ns::UserDefaults& defaults() { return ns::UserDefaults::standard(); }

std::int64_t milliseconds(double seconds) { return static_cast<std::int64_t>(seconds * 1000.0); }
std::int64_t nowSeconds() { return static_cast<std::int64_t>(std::floor(ns::Clock::current().now())); }

std::string textOrNull(const std::optional<std::string>& text) { return text.value_or("(null)"); }

const char* const kDomains[] = { "mc", "idfa", "idfv", "oid" };

std::string currentIdentity(const std::string& domain)
{
    if (domain == "mc")
        return CVANUtil::deviceMacAddressString();
    if (domain == "idfa")
        return CVANUtil::idfa();
    if (domain == "idfv") {
        auto idfv = CVANUtil::idfv();
        return idfv == "00000000-0000-0000-0000-000000000000" ? std::string() : idfv;
    }
    return CVANUtil::sharedUDIDString();
}

std::string counterKey(const std::string& domain) { return "cv" + domain + "VersionNum"; }

template <class Record>
std::shared_ptr<Record> readStored(const char* key)
{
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
    if (!bytes) {
        cvanLog("Exception occurred: %@, %@", error, key);
        return;
    }
    defaults().setObject(ns::Value::binary(ns::Data(bytes->begin(), bytes->end())), key);
    defaults().synchronize();
}

// Instant messages as they are built: each message with the events it
// collects, set on it once at the end.
struct MessageList {
    std::vector<std::shared_ptr<CVTInstantMsg>> messages;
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
    auto drop = [&](auto& list) { std::erase_if(list, [&](const auto& item) { return item == record; }); };
    drop(records.launches);
    drop(records.terminates);
    drop(records.events);
    drop(records.ekv);
    drop(records.errors);
}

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

CVStatsThrift& CVStatsThrift::shared()
{
    std::lock_guard lock(sharedMutex());
    if (!sharedBuilder())
        sharedBuilder() = std::make_unique<CVStatsThrift>();
    return *sharedBuilder();
}

void CVStatsThrift::resetShared()
{
    std::lock_guard lock(sharedMutex());
    sharedBuilder().reset();
}

CVStatsThrift::CVStatsThrift()
{
    m_deviceInfo = std::make_shared<CVTDeviceInfo>();
    m_deviceInfo->setDevice_id(CVANUtil::sharedUDIDString());
    m_deviceInfo->setMac_address(CVANUtil::deviceMacAddressString());
    m_deviceInfo->setModel(CVANUtil::deviceModelString());
    m_deviceInfo->setOs(CVANUtil::osString());
    m_deviceInfo->setOs_version(CVANUtil::osVersionString());
    m_deviceInfo->setIs_jailbroken(CVANUtil::isDeviceJailBreak());
    m_deviceInfo->setResolution(std::make_shared<CVTResolution>(CVANUtil::resolutionHeight(), CVANUtil::resolutionWidth()));

    m_appInfo = std::make_shared<CVTAppInfo>();
    m_appInfo->setKey(CVStatsApp::shared().appid());
    m_appInfo->setVersion(CVANUtil::appVersionString());
    m_appInfo->setPackage_name(CVANUtil::appPackageNameString());
    m_appInfo->setSdk_type(1);
    m_appInfo->setSdk_version(CVANUtil::sdkVersionString());
    m_appInfo->setChannel(CVStatsApp::shared().channel());

    m_miscInfo = std::make_shared<CVTMiscInfo>();
    m_miscInfo->setTime_zone(static_cast<std::int32_t>(CVANUtil::timezone()));
    m_miscInfo->setLanguage(CVANUtil::languageString());
    m_miscInfo->setCountry(CVANUtil::countryString());
    m_miscInfo->setCarrier(CVANUtil::carrierString());
    m_miscInfo->setDisplay_name(CVANUtil::appDisplayNameString());
    auto access = CVANUtil::accessString();
    m_miscInfo->setAccess_type(access == "WiFi" ? 2 : access == "CellNetwork" ? 1 : 0);

    if (defaults().objectForKey(kActivateMsgKey).is_null()) {
        m_activateMsg = std::make_shared<CVTActivateMsg>();
        m_activateMsg->setTs(milliseconds(ns::Clock::current().now()));
    }
    buildIdTracking();
}

CVStatsThrift::~CVStatsThrift() = default;

void CVStatsThrift::buildIdTracking()
{
    auto now = nowSeconds();
    auto stored = readStored<CVTIdTracking>(kIdTrackingKey);
    if (!stored) {
        m_idTracking = std::make_shared<CVTIdTracking>();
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
        m_idTracking->setSnapshots(std::move(snapshots));
        m_idTracking->setJournals(std::move(journals));
        m_idTracking->setChecksum("checksum");
        store(*m_idTracking, kIdTrackingKey);
        return;
    }
    m_idTracking = stored;
    auto snapshots = m_idTracking->snapshots().value_or(std::map<std::string, std::shared_ptr<CVTIdSnapshot>> {});
    std::vector<std::shared_ptr<CVTIdJournal>> journals;
    for (const char* domain : kDomains) {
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
            if (snapshot.identity() == value)
                continue;
            journal->setOld_id(snapshot.identity());
            snapshot.setIdentity(value);
            snapshot.setVersion(snapshot.version() + 1);
            snapshot.setTs(now);
            defaults().setInteger(changes + 1, counterKey(domain));
            defaults().synchronize();
        } else {
            snapshots[domain] = std::make_shared<CVTIdSnapshot>(value, now, static_cast<std::int32_t>(changes));
        }
        journals.push_back(journal);
    }
    m_idTracking->setSnapshots(std::move(snapshots));
    m_idTracking->setJournals(std::move(journals));
    m_idTracking->setChecksum("checksum");
}

std::shared_ptr<CVTIdTracking> CVStatsThrift::idTracking() const
{
    std::lock_guard lock(m_mutex);
    return m_idTracking;
}

std::shared_ptr<CVTActivateMsg> CVStatsThrift::activateMsg() const
{
    std::lock_guard lock(m_mutex);
    return m_activateMsg;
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
    session->setStart_time(milliseconds(record.ts() - record.duration()));
    session->setDuration(milliseconds(record.duration()));
    if (!record.pageViews().empty()) {
        std::vector<std::shared_ptr<CVTPage>> pages;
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

std::shared_ptr<CVTUALogEntry> CVStatsThrift::buildEntry(const Selection& records)
{
    auto entry = std::make_shared<CVTUALogEntry>();
    entry->setApp_info(m_appInfo);
    entry->setDevice_info(m_deviceInfo);
    entry->setMisc_info(m_miscInfo);
    if (m_activateMsg)
        entry->setActivate_msg(m_activateMsg);

    auto stats = std::make_shared<CVTClientStats>();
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

    MessageList messages;
    for (const auto& record : records.events) {
        auto event = std::make_shared<CVTEvent>();
        event->setName(record->event_id());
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

    auto imprint = storedImprint();
    if (validateImprintChecksum(imprint))
        m_imprint = imprint;
    if (m_imprint)
        entry->setImprint(m_imprint);
    entry->setId_tracking(m_idTracking);
    return entry;
}

std::optional<std::string> CVStatsThrift::toData(const CVANRecords& records)
{
    std::lock_guard lock(m_mutex);
    auto entry = buildEntry(Selection(records));
    std::string error;
    auto bytes = entry->toBinary(&error);
    if (!bytes)
        cvanLog("Exception occurred: %@, %@", error, "");
    return bytes;
}

std::optional<CVStatsThrift::Entity> CVStatsThrift::entityData(const CVANRecords& records)
{
    std::lock_guard lock(m_mutex);
    CVANRecords all = records;
    std::vector<std::shared_ptr<CVANBaseEvent>> unsendable;
    std::size_t budget = all.size() - all.launches.size();
    for (;;) {
        Selection chosen(firstRecords(all, budget));
        std::string error;
        auto bytes = buildEntry(chosen)->toBinary(&error);
        if (!bytes) {
            cvanLog("Exception occurred: %@, %@", error, "");
            return std::nullopt;
        }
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
            budget = (budget + 1) / 2;
            continue;
        }
        auto record = onlySendable(chosen);
        if (!record)
            return std::nullopt;
        cvanLog("a %@ record is too large for any upload", record->type());
        unsendable.push_back(record);
        removeRecord(all, record);
        budget = all.size() - all.launches.size();
    }
}

std::shared_ptr<CVTUALogEntry> CVStatsThrift::fromData(const std::string& bytes)
{
    auto entry = std::make_shared<CVTUALogEntry>();
    std::string error;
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
    bool success = response.resp_code() == 1 && response.resp_codeIsSet();
    if (success && validateImprintChecksum(response.imprint()))
        updateImprint(*response.imprint());
    return success;
}

void CVStatsThrift::setActivateMsgFlag()
{
    std::lock_guard lock(m_mutex);
    if (!m_activateMsg)
        return;
    if (defaults().objectForKey(kActivateMsgKey).is_null()) {
        defaults().setInteger(m_activateMsg->ts(), kActivateMsgKey);
        defaults().synchronize();
    }
    m_activateMsg.reset();
}

void CVStatsThrift::saveIdTracking()
{
    std::lock_guard lock(m_mutex);
    if (!m_idTracking)
        return;
    m_idTracking->setJournals(std::vector<std::shared_ptr<CVTIdJournal>> {});
    if (m_idTracking->snapshots() && !m_idTracking->snapshots()->empty())
        store(*m_idTracking, kIdTrackingKey);
}

void CVStatsThrift::updateImprint(const CVTImprint& serverImprint)
{
    auto merged = storedImprint();
    if (!merged || !merged->property()) {
        merged = std::make_shared<CVTImprint>();
        merged->setProperty(std::map<std::string, std::shared_ptr<CVTImprintValue>> {});
    }
    auto property = *merged->property();
    if (serverImprint.property()) {
        for (const auto& [key, value] : *serverImprint.property())
            property[key] = value;
    }
    merged->setProperty(std::move(property));
    merged->setVersion(serverImprint.version());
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
    std::stable_sort(keys.begin(), keys.end(),
                     [](const std::string& a, const std::string& b) { return ns::compareIgnoringCase(a, b) < 0; });
    std::string text;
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
    return imprint->checksum() && generateImprintChecksum(*imprint) == *imprint->checksum();
}
