/*
 * Builds multipart/form-data uploads and compares the bytes read from the body stream with bodies
 * written out by hand. Parts are appended first; finalizing then attaches the stream to the
 * request and sets the type and length headers, after which the stream is opened and read. The
 * expected text uses the boundary taken from the form itself. Further cases cover throttling,
 * files as parts, a source that fails midway, and reading on a second thread.
 */
#include "AFLib/libs/http/QLStreamingMultipartFormData.h"

#include "AFLib/libs/http/QLURLRequestSerialization.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Files.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// The explicit length makes the signature exactly 8 bytes, 308 in all. It contains line breaks and
// a byte that is not text, so a body that treated part contents as text would not match.
const std::string kPNGBytes = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300, '\x07');

// Reads the whole stream `step` bytes at a time.
std::string readAll(net::InputStream& stream, std::size_t step)
{
    std::string out;
    std::vector<std::uint8_t> buffer(step);
    stream.open();
    // The bound keeps a stream that never ends from hanging the test. At one byte per read it also
    // limits the body to 100000 bytes, so long bodies need a larger step.
    for (int reads = 0; reads < 100000; ++reads) {
        long n = stream.read(buffer.data(), buffer.size());
        // The end (0) and an error (negative) both stop the loop, so a failure shows up only as a
        // body that is too short.
        if (n <= 0)
            break;
        out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
    }
    return out;
}

class QLStreamingMultipartFormDataTest : public ::testing::Test {
protected:
    QLStreamingMultipartFormDataTest()
    {
        net::URLRequest request(net::URL::fromString("http://127.0.0.1/upload"));
        request.setHTTPMethod("POST");
        formData = std::make_unique<QLStreamingMultipartFormData>(std::move(request), net::TextEncoding::UTF8);
    }

    std::filesystem::path writeFile(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories(ns::AppHome::temporaryDirectory());
        auto path = ns::AppHome::temporaryDirectory() / name;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns one.
        EXPECT_TRUE(ns::Files::writeAtomically(path, bytes));
        return path;
    }

    // Two form fields and a picture, as the upload screens send them, and
    // the body they must produce.
    std::string appendUploadForm()
    {
        formData->appendPartWithFormData({ 'm', 'a', 'r', 'k' }, "user");
        // The accented letter takes two bytes in UTF-8, so a length counted in characters would
        // come out one too small.
        std::string note = "héllo & bye";
        formData->appendPartWithFormData(ns::Data(note.begin(), note.end()), "note");
        // The given type does not match the .png name on purpose of the comparison: it must appear
        // in the body as passed, not be worked out from the name.
        formData->appendPartWithFileData(ns::Data(kPNGBytes.begin(), kPNGBytes.end()), "pic", "a.png", "image/jpg");
        const std::string b = "--" + formData->boundary();
        // The first boundary has no line break before it. Each later one follows the line break
        // that ends the previous part, and the closing one adds two dashes and a final line break.
        return b + "\r\n"
               "Content-Disposition: form-data; name=\"user\"\r\n"
               "\r\n"
               "mark\r\n"
               + b + "\r\n"
               "Content-Disposition: form-data; name=\"note\"\r\n"
               "\r\n"
               "héllo & bye\r\n"
               + b + "\r\n"
               "Content-Disposition: form-data; name=\"pic\"; filename=\"a.png\"\r\n"
               "Content-Type: image/jpg\r\n"
               "\r\n"
               + kPNGBytes + "\r\n" + b + "--\r\n";
    }

    std::unique_ptr<QLStreamingMultipartFormData> formData;
};

TEST_F(QLStreamingMultipartFormDataTest, TheBodyMatchesTheFixtureHoweverItIsRead)
{
    const std::string expected = appendUploadForm();
    net::URLRequest request = formData->requestByFinalizingMultipartFormData();
    EXPECT_EQ(request.valueForHTTPHeaderField("Content-Type"), "multipart/form-data; boundary=" + formData->boundary());
    EXPECT_EQ(request.valueForHTTPHeaderField("Content-Length"), std::to_string(expected.size()));
    // The request carries the form's own stream object, not a copy, so reading one uses up the
    // other.
    ASSERT_EQ(request.HTTPBodyStream(), formData->bodyStream());

    struct Mode {
        const char* what;
        std::size_t step;
        std::size_t packet;
        double delay;
    };
    // Small steps make reads end inside boundaries, headers and contents, so the stream must
    // resume at the right byte. In the last row the packet of 5 is smaller than the 7 bytes asked
    // for. A packet of 0 keeps the stream's own setting.
    const Mode modes[] = {
        { "large reads", 64 * 1024, 0, 0 },
        { "one byte at a time", 1, 0, 0 },
        { "seven bytes, throttled", 7, 5, 0.0001 },
    };
    for (const Mode& mode : modes) {
        // Reading uses a stream up, so every mode reads its own unread copy.
        auto stream = formData->bodyStream()->copy();
        if (mode.packet)
            stream->setNumberOfBytesInPacket(mode.packet);
        stream->setDelay(mode.delay);
        EXPECT_EQ(stream->contentLength(), expected.size()) << mode.what;
        EXPECT_EQ(readAll(*stream, mode.step), expected) << mode.what;
    }
}

TEST_F(QLStreamingMultipartFormDataTest, AThrottledReadStopsGatheringAtThePacketSize)
{
    appendUploadForm();
    formData->throttleBandwidthWithPacketSize(10, 0);
    // The reference stays valid after the temporary request is gone, because the form holds the
    // same stream.
    auto& stream = *formData->requestByFinalizingMultipartFormData().HTTPBodyStream();
    stream.open();
    std::vector<std::uint8_t> buffer(4096);
    // Each part fits the room, so one part's read passes the packet size and
    // the read stops there: one part per read.
    const std::string b = "--" + formData->boundary();
    const std::string user = b + "\r\nContent-Disposition: form-data; name=\"user\"\r\n\r\nmark";
    // The line break that ends the first part is sent at the head of the second, so it counts
    // towards this read and not the one before.
    const std::string note = "\r\n" + b + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhéllo & bye";
    // The first part is far longer than 10 bytes yet comes back whole: the packet size is tested
    // between parts and does not cut one that fits the buffer.
    EXPECT_EQ(stream.read(buffer.data(), buffer.size()), static_cast<long>(user.size()));
    EXPECT_EQ(stream.read(buffer.data(), buffer.size()), static_cast<long>(note.size()));
}

TEST_F(QLStreamingMultipartFormDataTest, ASinglePartOpensAndClosesTheBody)
{
    // The only part is both first and last, so it has to bring the opening boundary without a
    // leading line break as well as the closing one.
    formData->appendPartWithFormData({ '1' }, "only");
    net::URLRequest request = formData->requestByFinalizingMultipartFormData();
    const std::string b = "--" + formData->boundary();
    EXPECT_EQ(readAll(*request.HTTPBodyStream(), 1024),
              b + "\r\nContent-Disposition: form-data; name=\"only\"\r\n\r\n1\r\n" + b + "--\r\n");
}

TEST_F(QLStreamingMultipartFormDataTest, NoPartsLeaveTheRequestAsItWas)
{
    // Finalizing an empty form must not leave a stream or headers behind, or the request would
    // announce a body it does not have.
    net::URLRequest request = formData->requestByFinalizingMultipartFormData();
    EXPECT_FALSE(request.HTTPBodyStream());
    EXPECT_FALSE(request.valueForHTTPHeaderField("Content-Type"));
    EXPECT_FALSE(request.valueForHTTPHeaderField("Content-Length"));
}

TEST_F(QLStreamingMultipartFormDataTest, FilePartsTakeTheirNameTypeAndLengthFromTheFile)
{
    // The upper-case extension still gives image/png, while the file name keeps its case in the
    // header. The unknown extension of the next file falls back to application/octet-stream.
    auto png = writeFile("photo.PNG", kPNGBytes);
    auto odd = writeFile("notes.xyz123", "abc");
    ns::Error error;
    ASSERT_TRUE(formData->appendPartWithFileURL(*net::URL::fromString("file://" + png.string()), "a", &error));
    ASSERT_TRUE(formData->appendPartWithFileURL(*net::URL::fromString("file://" + odd.string()), "b", &error));
    net::URLRequest request = formData->requestByFinalizingMultipartFormData();
    const std::string b = "--" + formData->boundary();
    const std::string expected = b + "\r\nContent-Disposition: form-data; name=\"a\"; filename=\"photo.PNG\"\r\n"
                                     "Content-Type: image/png\r\n\r\n" + kPNGBytes
                                 + "\r\n" + b + "\r\nContent-Disposition: form-data; name=\"b\"; filename=\"notes.xyz123\"\r\n"
                                     "Content-Type: application/octet-stream\r\n\r\nabc\r\n" + b + "--\r\n";
    // With steps of 100 the 308 bytes of the picture are spread over several reads.
    EXPECT_EQ(readAll(*request.HTTPBodyStream(), 100), expected);
    EXPECT_EQ(request.valueForHTTPHeaderField("Content-Length"), std::to_string(expected.size()));
}

TEST_F(QLStreamingMultipartFormDataTest, FileURLsThatCannotBeReadAreRefused)
{
    struct Case {
        const char* url;
        const char* reason;
    };
    const Case cases[] = {
        { "http://127.0.0.1/a.png", "Expected URL to be a file URL" },
        { "file:///no/such/file.png", "File URL not reachable." },
    };
    for (const Case& c : cases) {
        ns::Error error;
        EXPECT_FALSE(formData->appendPartWithFileURL(*net::URL::fromString(c.url), "f", &error)) << c.url;
        EXPECT_EQ(error.domain(), QLURLRequestSerialization::kErrorDomain);
        EXPECT_EQ(error.code(), -1000);
        // Both refusals share one domain and code, so the reason text is what tells them apart.
        EXPECT_EQ(error.localizedFailureReason(), c.reason);
    }
    // A refused file must leave no half-added part, or the form would no longer count as empty.
    EXPECT_TRUE(formData->bodyStream()->isEmpty());
}

// A body stream that fails after some bytes.
class FailingStream final : public net::InputStream {
public:
    long read(std::uint8_t* buffer, std::size_t maxLength) override
    {
        if (m_sent)
            return -1;
        // One byte is delivered, and each later read fails, which puts the error in the middle of
        // the part.
        m_sent = true;
        buffer[0] = 'x';
        return maxLength > 0 ? 1 : 0;
    }
    // Keeps reporting data, so the reader comes back after the first byte and meets the error.
    bool hasBytesAvailable() const override { return true; }
    std::optional<ns::Error> streamError() const override { return ns::Error(ns::Error::kPOSIXDomain, EIO); }

private:
    bool m_sent { false };
};

TEST_F(QLStreamingMultipartFormDataTest, ABodyReadErrorFailsTheReadInsteadOfEndingTheBody)
{
    // Announces 100 bytes while the source gives one, so taking the failure for the end would send
    // a body shorter than its declared length.
    formData->appendPartWithInputStream(std::make_shared<FailingStream>(), "s", "s.bin", 100, "application/octet-stream");
    auto& stream = *formData->requestByFinalizingMultipartFormData().HTTPBodyStream();
    stream.open();
    std::vector<std::uint8_t> buffer(4096);
    EXPECT_GT(stream.read(buffer.data(), buffer.size()), 0);  // what came before the error
    // It must be -1 and not 0, since 0 would look like a complete body.
    EXPECT_EQ(stream.read(buffer.data(), buffer.size()), -1);
    // The source's own error is passed up through the body stream.
    EXPECT_EQ(stream.streamError()->code(), EIO);
}

TEST_F(QLStreamingMultipartFormDataTest, TheBodyIsReadWithoutTheMainThread)
{
    const std::string form = appendUploadForm();
    const std::string b = "--" + formData->boundary();
    auto path = writeFile("big.bin", std::string(200000, 'q'));
    ASSERT_TRUE(formData->appendPartWithFileURL(*net::URL::fromString("file://" + path.string()), "big"));
    // Cuts the closing boundary off the form: a line break (2), the boundary, then two dashes and
    // a line break (4), hence the size of b plus 6. The new part and a new closing boundary
    // follow.
    const std::string expected = form.substr(0, form.size() - b.size() - 6) + "\r\n" + b
                                 + "\r\nContent-Disposition: form-data; name=\"big\"; filename=\"big.bin\"\r\n"
                                   "Content-Type: application/octet-stream\r\n\r\n"
                                 + std::string(200000, 'q') + "\r\n" + b + "--\r\n";
    auto stream = formData->requestByFinalizingMultipartFormData().HTTPBodyStream();
    // The main thread waits for the reader and runs nothing meanwhile.
    std::string body;
    // At 4096 bytes a time the 200000 bytes of the file alone need at least 49 reads.
    std::thread reader([&] { body = readAll(*stream, 4096); });
    // While the main thread blocks here its run loop does not turn, so a stream that needed it
    // would hang. After the join the body can be read without a lock.
    reader.join();
    EXPECT_EQ(body, expected);
    // The length is still the full one after reading; it does not count down to what is left.
    EXPECT_EQ(body.size(), formData->bodyStream()->contentLength());
}

}  // namespace
