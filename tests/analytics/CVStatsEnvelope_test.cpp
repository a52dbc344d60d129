// Building the upload body: signature, guid, checksum and serial number,
// checked by the collector's own decoder, and the pending file's rules.
#include "AnalyticsTestSupport.h"

#include "analytics/CVANEvent.h"
#include "analytics/CVANUtil.h"
#include "analytics/CVEnvelope.h"
#include "analytics/CVTUALogEntry.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Text.h"
#include "platform/security/Digest.h"
#include "tests/fakes/AnalyticsEnvelopeDecoder.h"
#include "tests/support/EnvironmentVariable.h"

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

using analytics_test::AnalyticsTest;

namespace {

// Runs upload jobs on the shared record store and takes the resulting bodies apart. Events go in
// through addEvent, beginPerformJob turns them into an envelope and writes it to a pending file,
// and while that file is valid later jobs return it instead of building another. markJobDone ends
// that state, so the next job builds a new envelope. The signature and the serial number are kept
// in UserDefaults and outlive a single envelope. Time comes from the fixture's clock, which makes
// the stamps exact.
class CVStatsEnvelopeTest : public AnalyticsTest {
protected:
    void addEvent(const std::string& id)
    {
        auto event = std::make_shared<CVANEvent>();
        event->setEvent_id(id);
        CVStatsInternal::shared().addEvent(event);
    }
    // The body of an upload job, which ends at once.
    static std::optional<std::string> job()
    {
        auto body = CVStatsInternal::shared().beginPerformJob();
        CVStatsInternal::shared().endJob();
        return body;
    }
    fakes::AnalyticsEnvelopeDecoder::Upload decode(const std::string& body)
    {
        // A refused body is reported as a test failure and comes back as an empty Upload, so the
        // envelope pointer needs a check before use.
        std::string error;
        auto upload = fakes::AnalyticsEnvelopeDecoder::decode(body, kAppKey, &error);
        EXPECT_TRUE(upload.has_value()) << error;
        return upload.value_or(fakes::AnalyticsEnvelopeDecoder::Upload {});
    }
    // Dates the file by the test clock, since a newly written file carries the real time. It
    // returns void because ASSERT_EQ can only be used in such a function.
    static void setFileAge(const std::filesystem::path& path, double nowSeconds, long ageSeconds)
    {
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(nowSeconds) - ageSeconds;
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
};

}  // namespace

TEST_F(CVStatsEnvelopeTest, FirstEnvelopeFixesTheSignatureAndTheCollectorAcceptsIt)
{
    addEvent("a");
    auto body = job();
    ASSERT_TRUE(body);
    auto upload = decode(*body);
    ASSERT_TRUE(upload.envelope);
    const auto& envelope = *upload.envelope;
    EXPECT_EQ(envelope.serial_num(), 1);
    EXPECT_EQ(ns::UserDefaults::standard().integerForKey("cvSerialNum"), 1);
    EXPECT_EQ(envelope.ts_secs(), 1700000000);
    ASSERT_EQ(upload.entry->instant_msgs()->size(), 1u);

    // The signature is the first-pass guid: digests interleaved, bytes 0, 1,
    // 30 and 31 zero, then XOR with the time stamp.
    auto entityMD5 = CVANUtil::md5DataWithData(*envelope.entity());
    // The identity is the idfv directly followed by the shared UDID, with no separator. The
    // literal must match the values the fixture provides.
    auto identity = CVANUtil::md5BytesWithString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F0123456789abcdef0123456789abcdef01234567");
    // The null last argument stands for the signature, which does not exist yet on the first pass.
    auto signature = CVStatsEnvelope::buildGUID(entityMD5, identity, 1700000000, nullptr);
    EXPECT_EQ(*envelope.signature(), ns::hexEncode(signature));
    auto stored = ns::UserDefaults::standard().dataForKey("cvSignature");
    ASSERT_TRUE(stored);
    // The defaults hold the raw bytes, while the envelope carries them as hex text.
    EXPECT_EQ(std::string(stored->begin(), stored->end()), signature);
    // The final guid carries the signature's bytes 0, 1, 30, 31 XOR the stamp.
    auto guid = *ns::hexDecode(*envelope.guid());
    // 1700000000 is 0x6553F100, hence the bytes 00 F1 53 65 in this order.
    const std::uint8_t stamp[4] = { 0x00, 0xF1, 0x53, 0x65 };  // 1700000000, least significant first
    int index = 0;
    // The stamp repeats every four bytes, so bytes 30 and 31 meet stamp bytes 2 and 3. As
    // signature and guid share one time here, the XOR cancels out: byte 1 of the signature is 0 ^
    // F1, and F1 ^ F1 gives 0 in the guid.
    for (int i : { 0, 1, 30, 31 })
        EXPECT_EQ(static_cast<std::uint8_t>(guid[i]), static_cast<std::uint8_t>(signature[i]) ^ stamp[index++]) << i;
    EXPECT_EQ(static_cast<std::uint8_t>(guid[2]), static_cast<std::uint8_t>(entityMD5[1]) ^ stamp[2]);
    // The checksum covers the hex forms of signature and guid, not their raw bytes, joined with
    // the decimal numbers in this order and without separators.
    EXPECT_EQ(*envelope.checksum(), sec::Digest::md5Hex(*envelope.signature() + "1" + "1700000000"
                                                        + std::to_string(envelope.length()) + *envelope.guid()));

    // A later envelope carries the same signature.
    CVStatsInternal::shared().markJobDone();
    // With another time a rebuilt signature would differ, so an equal one shows that the stored
    // signature is reused.
    clock().advance(60);
    addEvent("b");
    auto second = decode(*job());
    EXPECT_EQ(*second.envelope->signature(), *envelope.signature());
    EXPECT_EQ(second.envelope->serial_num(), 2);
    EXPECT_EQ(second.envelope->ts_secs(), 1700000060);
}

TEST_F(CVStatsEnvelopeTest, PendingEnvelopeIsResentByteForByte)
{
    addEvent("a");
    auto first = job();
    ASSERT_TRUE(first);
    auto file = CVStatsEnvelope::shared().envelopeFile();
    EXPECT_EQ(file.filename(), ".org.brenmoor.test_corvane_envelope.log");
    EXPECT_EQ(ns::Files::read(file), first);

    // Time, records and serial number all change before the restart, so equal bytes can only come
    // from the pending file. The counter goes from 1 to 4, yet the resent envelope still says 1.
    clock().advance(600);
    addEvent("b");
    CVStatsInternal::shared().updateSerialNum(3);
    restartProcess();
    auto again = job();
    EXPECT_EQ(again, first);
    EXPECT_EQ(decode(*again).envelope->serial_num(), 1);
}

TEST_F(CVStatsEnvelopeTest, PendingFileSizeAndAgeLimits)
{
    struct Case {
        std::size_t size;
        long age;
        bool sent;
    };
    // The age limit is inclusive: 1209600 seconds, 14 days, is still sent. The size limit is
    // exclusive: 262144 bytes, 256 KiB, is refused.
    const Case cases[] = {
        { 100, 1209600, true },
        { 100, 1209601, false },
        { 262143, 10, true },
        { 262144, 10, false },
    };
    for (const auto& c : cases) {
        auto file = CVStatsEnvelope::shared().envelopeFile();
        // The content is no envelope at all: a job hands the file on by size and age without
        // decoding it.
        ASSERT_TRUE(ns::Files::writeAtomically(file, std::string(c.size, 'x')));
        setFileAge(file, clock().now(), c.age);
        // Read again for each case, because a refused file moves the counter on by one even though
        // no new body follows.
        auto serial = ns::UserDefaults::standard().integerForKey("cvSerialNum");
        auto body = job();
        EXPECT_EQ(body.has_value(), c.sent) << c.size << " bytes, " << c.age << " s";
        // A file over either limit is deleted, not merely passed over.
        EXPECT_EQ(std::filesystem::exists(file), c.sent);
        EXPECT_EQ(ns::UserDefaults::standard().integerForKey("cvSerialNum"), serial + (c.sent ? 0 : 1));
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
}

TEST_F(CVStatsEnvelopeTest, NothingToSendBuildsNothing)
{
    EXPECT_FALSE(CVStatsInternal::shared().beginPerformJob());
    EXPECT_FALSE(std::filesystem::exists(CVStatsEnvelope::shared().envelopeFile()));
    // endJob is not called here: a job that yields no body does not stay marked as running.
    EXPECT_FALSE(CVStatsInternal::shared().jobRunning());
}

TEST_F(CVStatsEnvelopeTest, CollectorRefusesTamperedEnvelopes)
{
    addEvent("a");
    auto body = job();
    ASSERT_TRUE(body);
    CVEnvelope original;
    // Shows that the untouched body parses, so the refusals below come from the changes.
    ASSERT_TRUE(original.fromBinary(*body));
    struct Case {
        const char* what;
        std::function<void(CVEnvelope&)> tamper;
    };
    // Each case changes one field and leaves the others as they were, so the checksum is not
    // brought into line with the change.
    const Case cases[] = {
        { "checksum", [](CVEnvelope& e) { e.setChecksum(std::string(32, '0')); } },
        { "time stamp", [](CVEnvelope& e) { e.setTs_secs(e.ts_secs() + 1); } },
        { "length", [](CVEnvelope& e) { e.setLength(e.length() + 1); } },
        { "entity", [](CVEnvelope& e) { e.setEntity(*e.entity() + "x"); } },
        { "key", [](CVEnvelope& e) { e.setAddress("another key"); } },
        { "missing guid", [](CVEnvelope& e) { e.unsetGuid(); } },
        { "version", [](CVEnvelope& e) { e.setVersion("V2.0"); } },
    };
    for (const auto& c : cases) {
        CVEnvelope tampered;
        // Parsed anew for each case, so that changes do not add up.
        ASSERT_TRUE(tampered.fromBinary(*body));
        c.tamper(tampered);
        std::string error;
        EXPECT_FALSE(fakes::AnalyticsEnvelopeDecoder::decode(*tampered.toBinary(), kAppKey, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // The fuzz corpus keeps a valid envelope, so mutations reach the entry.
    std::filesystem::path source;
    // The variable must be set: without it the test fails rather than being skipped.
    ASSERT_TRUE(testsupport::fromEnvironment("BRENMOOR_SOURCE_DIR", source));
    auto seed = ns::Files::read(source / "tests/fuzz/corpus/AnalyticsRecord/valid_envelope.bin");
    ASSERT_TRUE(seed);
    std::string error;
    // The seed is checked against its own key, "key", not the fixture's kAppKey.
    EXPECT_TRUE(fakes::AnalyticsEnvelopeDecoder::decode(*seed, "key", &error)) << error;
}
