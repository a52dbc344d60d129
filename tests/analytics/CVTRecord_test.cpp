// The analytics records: flags and nil values, the bytes they write, the
// fields they skip when reading, descriptions and keyed archiving.
#include "analytics/CVEnvelope.h"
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
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Text.h"

#include <gtest/gtest.h>

namespace {

// The expected strings in these tests use capital hex digits, so the bytes have to be encoded the
// same way before the two are compared as text.
std::string hex(const std::string& bytes) { return ns::hexEncode(bytes, true); }
// The decoded result is dereferenced without a check, so this takes only valid hex. Spaces are not
// removed here, unlike in the table of small records, which erases them itself.
std::string bytesOf(std::string_view hexText) { return *ns::hexDecode(hexText); }

// A failed encoding is reported with EXPECT because ASSERT needs a void function. The helper then
// returns an empty string, so the caller's own comparison still runs and fails with its own
// message.
std::string encode(const CVTRecord& record)
{
    auto bytes = record.toBinary();
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or("");
}

// Builds the entry that both round-trip tests use. It nests structs, lists and maps several levels
// deep and leaves some fields unset on purpose, because a round trip has to preserve the gaps as
// well as the values. The binary test checks several of these gaps by name, so keep them when
// adding fields.
std::shared_ptr<CVTUALogEntry> fullEntry()
{
    auto entry = std::make_shared<CVTUALogEntry>();
    auto stats = std::make_shared<CVTClientStats>();
    stats->setLast_request_spent_ms(321);
    entry->setClient_stats(stats);
    entry->setApp_info(std::make_shared<CVTAppInfo>("key", "1.0", 0, "org.example", 1, "3.1.2", "App Store", std::nullopt,
                                                    std::nullopt));
    // The field is cleared again after the full constructor, which makes it one of the gaps. The
    // binary round trip checks that it is still unset after reading.
    entry->app_info()->unsetVersion_index();
    auto device = std::make_shared<CVTDeviceInfo>();
    device->setDevice_id("udid");
    device->setResolution(std::make_shared<CVTResolution>(1136, 640));
    device->setIs_jailbroken(false);
    entry->setDevice_info(device);
    auto misc = std::make_shared<CVTMiscInfo>();
    // A negative number, so that the sign has to survive the round trip too.
    misc->setTime_zone(-3);
    misc->setAccess_type(2);
    entry->setMisc_info(misc);
    // Millisecond times such as this one do not fit in 32 bits, so a reader or writer that
    // narrowed them would change the value.
    entry->setActivate_msg(std::make_shared<CVTActivateMsg>(1700000000123));
    auto event = std::make_shared<CVTEvent>();
    event->setName("buy");
    event->setProperties(std::map<std::string, std::shared_ptr<CVTPropertyValue>> {
        { "buy", std::make_shared<CVTPropertyValue>("label", 0) } });
    // Leaves the property with its text alone. The table of small records covers a property value
    // that writes both of its fields.
    event->properties()->at("buy")->unsetLong_value();
    event->setAcc(2);
    event->setTs(1700000000456);
    auto message = std::make_shared<CVTInstantMsg>();
    message->setId("S1");
    message->setEvents(std::vector { event });
    // A second message with the same id carries the errors while the first carries the events.
    // That lets the binary test check that the first one comes back with its errors list unset,
    // not empty.
    auto errorMessage = std::make_shared<CVTInstantMsg>();
    errorMessage->setId("S1");
    errorMessage->setErrors(std::vector { std::make_shared<CVTError>(1700000000789, "crash 中文") });
    entry->setInstant_msgs(std::vector { message, errorMessage });
    auto session = std::make_shared<CVTSession>();
    session->setId("S1");
    session->setStart_time(999999987750);
    session->setEnd_time(1000000000250);
    // The duration agrees with the two times: 1000000000250 - 999999987750 = 12500.
    session->setDuration(12500);
    session->setPages(std::vector { std::make_shared<CVTPage>("Market", 1500) });
    session->setLocations(std::vector { std::make_shared<CVTLocation>(31.25, 121.5, 1000) });
    entry->setSessions(std::vector { session });
    auto imprint = std::make_shared<CVTImprint>();
    imprint->setProperty(std::map<std::string, std::shared_ptr<CVTImprintValue>> {
        { "a", std::make_shared<CVTImprintValue>("1", 5, "g") } });
    imprint->setVersion(3);
    entry->setImprint(imprint);
    auto tracking = std::make_shared<CVTIdTracking>();
    tracking->setSnapshots(std::map<std::string, std::shared_ptr<CVTIdSnapshot>> {
        { "oid", std::make_shared<CVTIdSnapshot>("udid", 1700000000, 1) } });
    // The old id is never set here, and the binary round trip expects it to stay unset.
    auto journal = std::make_shared<CVTIdJournal>();
    journal->setDomain("oid");
    journal->setNew_id("udid");
    journal->setTs(1700000000);
    tracking->setJournals(std::vector { journal });
    tracking->setChecksum("checksum");
    entry->setId_tracking(tracking);
    return entry;
}

}  // namespace

TEST(CVTRecord, BytesOfSmallRecords)
{
    struct Case {
        const char* what;
        std::shared_ptr<CVTRecord> record;
        const char* bytes;
    };
    auto unsetPage = std::make_shared<CVTPage>("Market", 1500);
    unsetPage->unsetPage_name();
    unsetPage->unsetDuration();
    // The setter is called with nil, which is a different state from never calling it or from
    // unsetting the field. The writer must still leave the field out, so the record shrinks to its
    // stop byte.
    auto nilName = std::make_shared<CVTPage>();
    nilName->setPage_name(std::nullopt);
    // An empty container is not the same as a nil one: the field is written with a count of zero.
    // The empty list below follows the same rule.
    auto emptyMap = std::make_shared<CVTEvent>();
    emptyMap->setProperties(std::map<std::string, std::shared_ptr<CVTPropertyValue>> {});
    auto emptyPages = std::make_shared<CVTSession>();
    emptyPages->setPages(std::vector<std::shared_ptr<CVTPage>> {});
    auto journal = std::make_shared<CVTIdJournal>("mc", std::nullopt, "x", 7);
    const Case cases[] = {
        { "page", std::make_shared<CVTPage>("Market", 1500),
          "0B0001000000064D61726B65740A000200000000000005DC00" },
        { "empty envelope", std::make_shared<CVEnvelope>(), "00" },
        { "empty log entry", std::make_shared<CVTUALogEntry>(), "00" },
        { "fresh client stats", std::make_shared<CVTClientStats>(), "080001000000000800020000000000" },
        { "set then unset", unsetPage, "00" },
        { "nil text with its flag set", nilName, "00" },
        { "empty map", emptyMap, "0D00020B0C0000000000" },
        { "empty list", emptyPages, "0F00050C0000000000" },
        { "journal without old id", journal, "0B000100000002 6D630B00030000000178 0A00040000000000000007 00" },
        { "both property values", std::make_shared<CVTPropertyValue>("a", 9),
          "0B00010000000161 0A00020000000000000009 00" },
    };
    for (const auto& c : cases) {
        std::string expected = c.bytes;
        // The spaces in some of the expected strings only separate the fields for the reader, so
        // they are dropped before comparing.
        std::erase(expected, ' ');
        EXPECT_EQ(hex(encode(*c.record)), expected) << c.what;
    }
    // Text field: 1 type byte, 2 id bytes, 4 length bytes and the 6 of \"Market\" make 13. Number
    // field: 1 + 2 + 8 = 11. With the stop byte, 13 + 11 + 1 = 25.
    EXPECT_EQ(encode(*std::make_shared<CVTPage>("Market", 1500)).size(), 25u);
}

TEST(CVTRecord, ScalarUnsetKeepsItsValueButObjectsDropTheirs)
{
    CVTPage page("Market", 1500);
    // Unsetting the number clears its flag and nothing else, so duration() still answers 1500. A
    // caller has to ask durationIsSet() to know whether the value counts, while for the name an
    // empty optional already says so.
    page.unsetDuration();
    page.unsetPage_name();
    EXPECT_FALSE(page.durationIsSet());
    EXPECT_EQ(page.duration(), 1500);
    EXPECT_FALSE(page.page_name().has_value());
    // The full constructor sets no defaults; the plain one of ClientStats does.
    CVTClientStats full(5, 6, 7);
    EXPECT_TRUE(full.last_request_spent_msIsSet());
    // The compiler joins the two literals, and the split falls inside the final stop byte. The
    // record is three number fields of 7 bytes each plus that byte, 22 in all.
    EXPECT_EQ(hex(encode(full)), "0800010000000508000200000006080003000000070" "0");
}

TEST(CVTRecord, ReadingSkipsUnknownIdsAndWrongTypes)
{
    // A Response with an unknown field 4 (a list of two strings) before field 1.
    std::string reply = bytesOf("0F00040B00000002" "0000000161" "0000000162" "080001" "00000001" "00");
    CVTResponse response;
    // Field 1 can be read correctly only if skipping the unknown list consumes it to its last
    // byte. Stopping short would make the rest of the list look like field headers.
    ASSERT_TRUE(response.fromBinary(reply));
    EXPECT_TRUE(response.resp_codeIsSet());
    EXPECT_EQ(response.resp_code(), 1);
    EXPECT_FALSE(response.imprintIsSet());

    // resp_code sent as a string is skipped and stays 0.
    CVTResponse wrongType;
    // A type mismatch is not an error: fromBinary still returns true, so only the flags tell the
    // caller that a field did not arrive.
    ASSERT_TRUE(wrongType.fromBinary(bytesOf("0B000100000001310800020000000200")));
    EXPECT_FALSE(wrongType.resp_codeIsSet());
    EXPECT_EQ(wrongType.resp_code(), 0);
    EXPECT_FALSE(wrongType.msgIsSet());  // field 2 is a string, an i32 came: skipped too

    // The envelope's serial number as a string, and an unknown field 10.
    CVEnvelope envelope;
    // The serial number arrives as the text \"12\". It is skipped, not converted, and the known
    // field after the unknown one is still read.
    ASSERT_TRUE(envelope.fromBinary(bytesOf("0B0004000000023132" "0A000A0000000000000001" "08000500000009" "00")));
    EXPECT_FALSE(envelope.serial_numIsSet());
    EXPECT_EQ(envelope.ts_secs(), 9);

    // An event whose properties arrive as a list has no properties.
    CVTEvent event;
    // Field 2 comes before field 1 here, so this also shows that the reader does not depend on
    // ascending ids.
    ASSERT_TRUE(event.fromBinary(bytesOf("0F00020C00000000" "0B00010000000178" "00")));
    EXPECT_FALSE(event.propertiesIsSet());
    EXPECT_EQ(event.name(), "x");

    // A field that comes twice: the second value stands.
    CVTPage page;
    ASSERT_TRUE(page.fromBinary(bytesOf("0A000200000000000000010A0002000000000000000200")));
    EXPECT_EQ(page.duration(), 2);

    // A fresh ClientStats keeps its defaults when the input lacks them.
    CVTClientStats stats;
    // A lone stop byte is a complete record, so this succeeds where an input of no bytes fails.
    // Reading does not clear the flags the object already had.
    ASSERT_TRUE(stats.fromBinary(bytesOf("00")));
    EXPECT_TRUE(stats.successful_requestsIsSet());
    EXPECT_TRUE(stats.failed_requestsIsSet());
}

TEST(CVTRecord, BadInputIsAnErrorAndKeepsWhatWasRead)
{
    struct Case {
        const char* what;
        const char* bytes;
    };
    // The lengths and counts of 7FFFFFFF announce 2147483647 bytes or elements with almost nothing
    // behind them. Such a number has to end in an error for fields the record knows and for those
    // it skips.
    const Case cases[] = {
        { "empty", "" },
        { "cut inside a field", "0800010000" },
        { "no stop byte", "08000100000001" },
        { "string longer than the input", "0B00027FFFFFFF41" },
        { "negative string length", "0B0002FFFFFFFF" },
        { "huge map", "0D00030B0C7FFFFFFF" },
        { "unknown field with a huge list", "0F00090C7FFFFFFF" },
        { "unknown type code", "4400010000" },
        { "deeply nested unknown structs", "0C00090C00090C00090C00090C00090C00090C00090C00090C00090C00090C00090C00090C0009"
                                           "0C00090C00090C00090C00090C00090C00090C00090C00090C00090C00090C00090C00090C0009"
                                           "0C00090C00090C00090C00090C00090C00090C00090C00090C00090C00090C00090C00090C0009"
                                           "0C00090C00090C00090C00090C00090C00090C00090C00090C00090C00090C00090C00090C0009" },
    };
    for (const auto& c : cases) {
        // Each case gets a new record and a new error text, so nothing from an earlier failure can
        // satisfy the checks.
        CVTResponse response;
        std::string error;
        EXPECT_FALSE(response.fromBinary(bytesOf(c.bytes), &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    CVTResponse partial;
    // Field 1 is complete, then the length of field 2 breaks off after three of its four bytes. A
    // false result therefore does not mean an untouched object: resp_code already holds 1.
    EXPECT_FALSE(partial.fromBinary(bytesOf("080001000000010B0002000000")));
    EXPECT_EQ(partial.resp_code(), 1);
}

TEST(CVTRecord, FullLogEntryRoundTrip)
{
    auto entry = fullEntry();
    auto bytes = encode(*entry);
    CVTUALogEntry back;
    ASSERT_TRUE(back.fromBinary(bytes));
    EXPECT_EQ(back.description(), entry->description());
    // The description prints an unset number as 0, so it cannot tell unset from zero. Comparing
    // the bytes again does, because an unset field is not written.
    EXPECT_EQ(encode(back), bytes);
    EXPECT_EQ(*back.instant_msgs()->at(1)->errors()->at(0)->context(), "crash 中文");
    EXPECT_FALSE(back.instant_msgs()->at(0)->errorsIsSet());
    EXPECT_FALSE(back.app_info()->version_indexIsSet());
    EXPECT_FALSE(back.id_tracking()->journals()->at(0)->old_idIsSet());
    EXPECT_EQ(back.sessions()->at(0)->locations()->at(0)->lat(), 31.25);
}

TEST(CVTRecord, BinaryFieldPassesBytesUnchanged)
{
    // The length is passed explicitly because the first byte is zero. Without it the string would
    // end there and be empty.
    std::string bytes("\x00\xff\x78\x9c\x80", 5);
    CVEnvelope envelope;
    envelope.setEntity(bytes);
    EXPECT_EQ(hex(encode(envelope)), "0B00070000000500FF789C8000");
    CVEnvelope back;
    ASSERT_TRUE(back.fromBinary(encode(envelope)));
    EXPECT_EQ(*back.entity(), bytes);
}

TEST(CVTRecord, Descriptions)
{
    // Nil text prints as (null) inside quotes and an unset number as 0. A nil container, as in the
    // nested Imprint below, prints (null) without quotes.
    EXPECT_EQ(CVEnvelope().description(),
              "CVEnvelope(version:\"(null)\",address:\"(null)\",signature:\"(null)\",serial_num:0,ts_secs:0,length:0,"
              "entity:\"(null)\",guid:\"(null)\",checksum:\"(null)\")");
    EXPECT_EQ(CVTLocation(1.5, -2, 3).description(), "Location(lat:1.500000,lng:-2.000000,ts:3)");
    CVTResponse response;
    response.setResp_code(1);
    response.setImprint(std::make_shared<CVTImprint>());
    EXPECT_EQ(response.description(),
              "Response(resp_code:1,msg:\"(null)\",imprint:Imprint(property:(null),version:0,checksum:\"(null)\"))");
}

TEST(CVTRecord, KeyedArchiveRoundTrip)
{
    auto entry = fullEntry();
    auto archive = ns::KeyedArchiver::archivedData(*entry);
    ASSERT_TRUE(archive.has_value());
    auto back = ns::KeyedUnarchiver::unarchivedObjectOfClass<CVTUALogEntry>(*archive);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->description(), entry->description());

    // Decoding starts from nothing set: the ClientStats defaults do not apply.
    CVTClientStats onlyThird(0, 0, 4);
    onlyThird.unsetSuccessful_requests();
    onlyThird.unsetFailed_requests();
    auto stats = ns::KeyedUnarchiver::unarchivedObjectOfClass<CVTClientStats>(*ns::KeyedArchiver::archivedData(onlyThird));
    ASSERT_TRUE(stats);
    EXPECT_FALSE(stats->successful_requestsIsSet());
    EXPECT_EQ(stats->last_request_spent_ms(), 4);
}
