// Building the log entry of an upload and reading the collector's replies.
#include "AnalyticsTestSupport.h"

#include "analytics/CVEnvelope.h"

#include "analytics/CVANEkv.h"
#include "analytics/CVANError.h"
#include "analytics/CVANEvent.h"
#include "analytics/CVANTerminate.h"
#include "analytics/CVStatsThrift.h"
#include "analytics/CVTActivateMsg.h"
#include "analytics/CVTError.h"
#include "analytics/CVTEvent.h"
#include "analytics/CVTIdJournal.h"
#include "analytics/CVTIdSnapshot.h"
#include "analytics/CVTIdTracking.h"
#include "analytics/CVTImprint.h"
#include "analytics/CVTImprintValue.h"
#include "analytics/CVTInstantMsg.h"
#include "analytics/CVTPage.h"
#include "analytics/CVTPropertyValue.h"
#include "analytics/CVTResponse.h"
#include "analytics/CVTSession.h"
#include "analytics/CVTUALogEntry.h"
#include "platform/security/Digest.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Puts together an imprint and leaves its checksum unset, so each test chooses which checksum to
// attach. setProperty() is called even for an empty map, which makes that imprint different from
// one that was never given a map; the checks at the end of the checksum test rely on that
// difference.
std::shared_ptr<CVTImprint> imprintOf(std::map<std::string, std::shared_ptr<CVTImprintValue>> property, int version)
{
    auto imprint = std::make_shared<CVTImprint>();
    imprint->setProperty(std::move(property));
    imprint->setVersion(version);
    return imprint;
}

}  // namespace

TEST(CVStatsThrift, ImprintChecksumSortsKeysIgnoringCase)
{
    // Byte order would put "Apple" and "Zed" before "banana"; the checksum
    // takes the names as a person would sort them.
    auto imprint = imprintOf({ { "banana", std::make_shared<CVTImprintValue>("2", 20, "g2") },
                               { "Apple", std::make_shared<CVTImprintValue>("1", 10, "g1") },
                               { "Zed", std::make_shared<CVTImprintValue>("3", 9000000000LL, "g3") } },
                             7);
    // The digested text is, for each key in order, the key, its value, its number and its id, with
    // the version at the very end and no separators. "Zed39000000000g37" is therefore "Zed", "3",
    // 9000000000, "g3" and then version 7. The large number does not fit in 32 bits, so narrowing
    // it anywhere would change the digest.
    std::string expected = sec::Digest::md5Hex("Apple110g1banana220g2Zed39000000000g37");
    EXPECT_EQ(CVStatsThrift::generateImprintChecksum(*imprint), expected);

    EXPECT_FALSE(CVStatsThrift::validateImprintChecksum(imprint));  // no checksum yet
    imprint->setChecksum(expected);
    EXPECT_TRUE(CVStatsThrift::validateImprintChecksum(imprint));
    // The version is part of the digested text, so a checksum made for version 7 no longer fits
    // once only the version changes.
    imprint->setVersion(8);
    EXPECT_FALSE(CVStatsThrift::validateImprintChecksum(imprint));

    // With no entries the digested text shrinks to the version alone, here "1", and the imprint
    // still counts as valid.
    auto empty = imprintOf({}, 1);
    empty->setChecksum(sec::Digest::md5Hex("1"));
    EXPECT_TRUE(CVStatsThrift::validateImprintChecksum(empty));
    // An imprint without a property map is refused even with a checksum set, and a null pointer
    // gives false rather than a crash.
    auto noMap = std::make_shared<CVTImprint>();
    noMap->setChecksum(sec::Digest::md5Hex("0"));
    EXPECT_FALSE(CVStatsThrift::validateImprintChecksum(noMap));
    EXPECT_FALSE(CVStatsThrift::validateImprintChecksum(nullptr));
}

// ---- Building the entry -----------------------------------------------------------

using analytics_test::AnalyticsTest;

namespace {

// Fixture for tests that fill the shared record store and then look at the entry made from it.
// They check the entry after it has been written to bytes and read back, so a field that is set
// but lost in serialization fails here too.
class EntryBuildingTest : public AnalyticsTest {
protected:
    // Takes a snapshot of the store, serializes it and parses the bytes again. Each call builds a
    // new entry, so a test has to call it again to see the effect of a changed flag, imprint or
    // record. EXPECT_TRUE does not stop the helper, hence value_or(), which avoids reading an
    // empty optional.
    std::shared_ptr<CVTUALogEntry> entry()
    {
        auto bytes = CVStatsThrift::shared().toData(CVStatsInternal::shared().snapshot());
        EXPECT_TRUE(bytes);
        return CVStatsThrift::shared().fromData(bytes.value_or(""));
    }
    // zlib's uncompress() does not find out the output size itself, so the caller must pass the
    // length that travelled with the compressed data. A length that is too small makes the Z_OK
    // check fail; one that is too large would leave zero bytes at the end, because the string is
    // not shortened afterwards.
    static std::string inflate(const std::string& compressed, int uncompressedLength)
    {
        std::string out(static_cast<std::size_t>(uncompressedLength), '\0');
        uLongf length = out.size();
        EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                      reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()),
            Z_OK);
        return out;
    }
    // The label is set even when the caller gives none, so such an event carries an empty label
    // rather than an unset one.
    static std::shared_ptr<CVANEvent> event(const std::string& session, const std::string& id, std::string label = {})
    {
        auto record = std::make_shared<CVANEvent>();
        record->setSession_id(session);
        record->setEvent_id(id);
        record->setLabel(std::move(label));
        record->setAcc(1);
        return record;
    }
};

}  // namespace

TEST_F(EntryBuildingTest, SessionTimesInMilliseconds)
{
    // The clock gives the end of the session, and the start is worked out backwards: 1000000000.25
    // s less 12.5 s is 999999987.75 s, or 999999987750 ms. Quarters and halves are exact in
    // binary, so the comparisons need no tolerance.
    clock().setNow(1000000000.25);
    auto terminate = std::make_shared<CVANTerminate>(12.5);
    terminate->setPageViews({ { "Market", 7.9 }, { "News", 1 } });
    terminate->setSession_id("S");
    CVStatsInternal::shared().addTerminate(terminate);
    auto session = entry()->sessions()->at(0);
    EXPECT_EQ(session->start_time(), 999999987750);
    EXPECT_EQ(session->end_time(), 1000000000250);
    EXPECT_EQ(session->duration(), 12500);
    // Page times lose their fraction before the change to milliseconds: 7.9 s becomes 7 s and then
    // 7000. The session's own duration keeps its fraction, as 12.5 s gives 12500.
    EXPECT_EQ(session->pages()->at(0)->duration(), 7000);
    EXPECT_EQ(*session->pages()->at(1)->page_name(), "News");
    // The record was given neither locations nor traffic, and the optional fields stay unset
    // instead of being sent empty.
    EXPECT_FALSE(session->locationsIsSet());
    EXPECT_FALSE(session->trafficIsSet());
}

TEST_F(EntryBuildingTest, InstantMessagesGroupBySession)
{
    clock().setNow(1700000001.25);
    auto& store = CVStatsInternal::shared();
    store.addEvent(event("S", "first"));
    store.addEvent(event("S", "second", "label"));
    // Two errors in one session show that errors are not gathered the way plain events are: each
    // one gets a message of its own.
    for (int i = 0; i < 2; ++i) {
        auto error = std::make_shared<CVANError>();
        error->setSession_id("S");
        error->setContext("crash " + std::to_string(i));
        store.addError(error);
    }
    auto ekv = std::make_shared<CVANEkv>("kv", "", ns::Value { { "a", "b" } });
    ekv->setSession_id("S");
    store.addEkv(ekv);

    auto messages = *entry()->instant_msgs();
    // Both plain events share the first message and the two errors take one each, which makes
    // three. The key-value event adds no fourth, as it goes into the message of the second error.
    ASSERT_EQ(messages.size(), 3u);
    for (const auto& message : messages)
        EXPECT_EQ(*message->id(), "S");
    ASSERT_EQ(messages[0]->events()->size(), 2u);
    EXPECT_FALSE(messages[0]->errorsIsSet());
    // An event's id is used as the key of its single property and the label becomes that
    // property's text, which is why the lookup is by "first" and "second".
    auto first = messages[0]->events()->at(0);
    EXPECT_EQ(*first->properties()->at("first")->string_value(), "");  // no label: the empty text
    EXPECT_EQ(*messages[0]->events()->at(1)->properties()->at("second")->string_value(), "label");
    EXPECT_EQ(first->acc(), 1);
    // Times in milliseconds.
    EXPECT_EQ(first->ts(), 1700000001250);
    EXPECT_EQ(messages[1]->errors()->at(0)->ts(), 1700000001250);
    EXPECT_EQ(messages[2]->events()->at(0)->ts(), 1700000001250);
    EXPECT_EQ(*messages[1]->errors()->at(0)->context(), "crash 0");
    EXPECT_FALSE(messages[1]->eventsIsSet());
    // The key-value event joins the last message of its session.
    ASSERT_TRUE(messages[2]->eventsIsSet());
    EXPECT_EQ(*messages[2]->events()->at(0)->name(), "kv");
    // Plain events carry their count in acc, whereas this key-value event leaves the field unset.
    EXPECT_FALSE(messages[2]->events()->at(0)->accIsSet());
    EXPECT_EQ(*messages[2]->errors()->at(0)->context(), "crash 1");
}

TEST_F(EntryBuildingTest, IdentityTracking)
{
    auto facts = analytics_test::deviceFacts();
    facts.idfv = "00000000-0000-0000-0000-000000000000";
    // The overrides must be in place before idTracking() runs, since it reads the current ids from
    // them.
    CVANProtocolData::setOverrides(facts);
    auto tracking = CVStatsThrift::shared().idTracking();
    // First run: one journal per domain with a value; the zero vendor id and
    // the empty advertising id are not tracked.
    std::vector<std::string> domains;
    for (const auto& journal : *tracking->journals()) {
        domains.push_back(*journal->domain());
        // Without an earlier value to compare with, a journal carries no old id; a change found
        // later carries both.
        EXPECT_FALSE(journal->old_idIsSet());
    }
    EXPECT_EQ(domains, (std::vector<std::string> { "mc", "oid" }));
    EXPECT_EQ(*tracking->checksum(), "checksum");
    EXPECT_TRUE(ns::UserDefaults::standard().dataForKey("cvIDTracking"));

    // A later run with a changed shared id journals the change.
    CVStatsThrift::shared().saveIdTracking();
    facts.sharedUDID = "ffffffffffffffffffffffffffffffffffffffff";
    CVANProtocolData::setOverrides(facts);
    // The changed id is installed before the restart, and the earlier one was saved before that.
    // The old id in the journal therefore has to come from what was stored.
    restartProcess();
    tracking = CVStatsThrift::shared().idTracking();
    ASSERT_EQ(tracking->journals()->size(), 1u);
    auto journal = tracking->journals()->at(0);
    EXPECT_EQ(*journal->old_id(), "0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(*journal->new_id(), "ffffffffffffffffffffffffffffffffffffffff");
    // The snapshot's version and the counter in the user defaults must agree; after this first
    // change both are 2.
    EXPECT_EQ(tracking->snapshots()->at("oid")->version(), 2);
    EXPECT_EQ(ns::UserDefaults::standard().integerForKey("cvoidVersionNum"), 2);

    // A domain records at most 19 changes: at 19 the change is journalled,
    // at 20 no more.
    struct Case {
        int count;
        const char* sharedUDID;
        std::size_t journals;
    };
    // Each row uses an id not seen before, so there is a real change both times. With a repeated
    // id, the zero journals at count 20 would prove nothing about the limit.
    for (const Case& c : { Case { 19, "dddddddddddddddddddddddddddddddddddddddd", 1u },
             Case { 20, "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee", 0u } }) {
        CVStatsThrift::shared().saveIdTracking();
        // Writing the counter directly reaches the limit without making that many real changes.
        // The save just before it makes the id of the previous step the one to compare with.
        ns::UserDefaults::standard().setInteger(c.count, "cvoidVersionNum");
        facts.sharedUDID = c.sharedUDID;
        CVANProtocolData::setOverrides(facts);
        restartProcess();
        EXPECT_EQ(CVStatsThrift::shared().idTracking()->journals()->size(), c.journals) << c.count;
    }
}

TEST_F(EntryBuildingTest, ActivationMessageUntilTheFirstAcceptedUpload)
{
    auto activate = entry()->activate_msg();
    ASSERT_TRUE(activate);
    // The message carries the clock's time in milliseconds, so the test clock stands at 1700000000
    // s here.
    EXPECT_EQ(activate->ts(), 1700000000000);
    CVStatsThrift::shared().setActivateMsgFlag();
    // The flag is stored as the time it was set, not as a plain yes or no. The value needs more
    // than 32 bits.
    EXPECT_EQ(ns::UserDefaults::standard().integerForKey("cvActivateMsg"), 1700000000000);
    EXPECT_FALSE(entry()->activate_msgIsSet());
    // The message must not come back after a restart, so the flag has to be read from the user
    // defaults and not only from memory.
    restartProcess();
    EXPECT_FALSE(entry()->activate_msgIsSet());
}

TEST_F(EntryBuildingTest, ImprintIsEchoedAndMerged)
{
    // Nothing is echoed until the collector has sent an imprint.
    EXPECT_FALSE(entry()->imprintIsSet());
    auto server = std::make_shared<CVTImprint>();
    server->setProperty(std::map<std::string, std::shared_ptr<CVTImprintValue>> {
        { "a", std::make_shared<CVTImprintValue>("1", 5, "g") }, { "b", std::make_shared<CVTImprintValue>("2", 6, "h") } });
    server->setVersion(3);
    // The checksum is computed last because it covers both the entries and the version; setting
    // either afterwards would make it stale.
    server->setChecksum(CVStatsThrift::generateImprintChecksum(*server));
    CVTResponse accepted(1, "ok", server);
    // isResponseOK() does more than test the reply: when it accepts one with a valid imprint, it
    // also takes that imprint over, and the next entry shows it.
    ASSERT_TRUE(CVStatsThrift::shared().isResponseOK(*accepted.toBinary()));
    auto echoed = entry()->imprint();
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->property()->size(), 2u);

    // A newer imprint replaces one entry and keeps the other.
    auto update = std::make_shared<CVTImprint>();
    update->setProperty(std::map<std::string, std::shared_ptr<CVTImprintValue>> {
        { "b", std::make_shared<CVTImprintValue>("9", 7, "i") } });
    update->setVersion(4);
    update->setChecksum(CVStatsThrift::generateImprintChecksum(*update));
    ASSERT_TRUE(CVStatsThrift::shared().isResponseOK(*CVTResponse(1, std::nullopt, update).toBinary()));
    echoed = entry()->imprint();
    EXPECT_EQ(*echoed->property()->at("a")->value(), "1");
    EXPECT_EQ(*echoed->property()->at("b")->value(), "9");
    EXPECT_EQ(echoed->version(), 4);
    // The checksum that came with the update covers only "b" and version 4. The merged map also
    // holds "a", so it validates only because the checksum was computed again after the merge.
    EXPECT_TRUE(CVStatsThrift::validateImprintChecksum(echoed));

    // A bad checksum, or a refusal, takes nothing over.
    auto forged = std::make_shared<CVTImprint>(*update->property(), 9, std::string(32, '0'));
    // The reply's status and its imprint are judged separately: status 1 still counts as accepted,
    // while the imprint with the wrong checksum is dropped and version 4 stays.
    EXPECT_TRUE(CVStatsThrift::shared().isResponseOK(*CVTResponse(1, std::nullopt, forged).toBinary()));
    EXPECT_EQ(entry()->imprint()->version(), 4);
    // This imprint has a valid checksum, so the status 0 alone causes the refusal.
    EXPECT_FALSE(CVStatsThrift::shared().isResponseOK(*CVTResponse(0, std::nullopt, update).toBinary()));
    EXPECT_FALSE(CVStatsThrift::shared().isResponseOK(""));
    EXPECT_FALSE(CVStatsThrift::shared().isResponseOK("\x0b\x00\x01"));
}

TEST_F(EntryBuildingTest, OversizedEntriesAreSplitAndTheSerialStays)
{
    // Incompressible labels: about 1.4 MB of compressed entry in all.
    auto& store = CVStatsInternal::shared();
    // A fixed seed gives the same labels on every run, so the point of the split is repeatable.
    // Unsigned overflow wraps as intended. The upper bits are used because the low bits of such a
    // generator repeat quickly, and the remainder of 90 keeps the characters printable, from '!'
    // to 'z'.
    std::uint32_t state = 1;
    for (int i = 0; i < 6000; ++i) {
        auto record = event("S", "e" + std::to_string(i));
        std::string label;
        for (int j = 0; j < 240; ++j) {
            state = state * 1103515245u + 12345u;
            label.push_back(static_cast<char>('!' + (state >> 16) % 90));
        }
        record->setLabel(label);
        store.addEvent(record);
    }
    auto entity = CVStatsThrift::shared().entityData(store.snapshot());
    ASSERT_TRUE(entity);
    EXPECT_LT(entity->compressed.size(), CVStatsThrift::kMaxCompressedBytes);
    auto sent = CVStatsThrift::shared().fromData(inflate(entity->compressed, entity->length));
    // The events share one session, so the first message holds every event of this part and its
    // size can be compared with the total.
    auto count = sent->instant_msgs()->at(0)->events()->size();
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, 6000u);
    // The entity also returns the records it contains. They have to match the bytes exactly, so
    // that an accepted upload clears what was sent and leaves the rest for the next part.
    EXPECT_EQ(entity->records.events.size(), count);
    EXPECT_EQ(*sent->instant_msgs()->at(0)->events()->at(0)->name(), "e0");  // the oldest go first
    // Building an entity does not store a serial number.
    EXPECT_TRUE(ns::UserDefaults::standard().objectForKey("cvSerialNum").is_null());

    // Each accepted upload takes the next part.
    std::size_t total = 0;
    // The limit of 20 rounds ends the loop if the store never runs empty; the total below then
    // shows the failure.
    for (int round = 0; round < 20 && store.hasJob(); ++round) {
        auto body = store.beginPerformJob();
        ASSERT_TRUE(body);
        CVEnvelope envelope;
        ASSERT_TRUE(envelope.fromBinary(*body));
        total += CVStatsThrift::shared()
                     .fromData(inflate(*envelope.entity(), envelope.length()))
                     ->instant_msgs()
                     ->at(0)
                     ->events()
                     ->size();
        // Marking the job done before ending it plays the part of an accepted upload, after which
        // the next round starts with later records.
        store.markJobDone();
        store.endJob();
    }
    // A lost event would lower the sum and one sent twice would raise it.
    EXPECT_EQ(total, 6000u);
}
