/*
 * Checks how an output stream hands over the bytes written to it. A memory stream shares its
 * buffer and must leave a share already given out untouched by later writes or a discard, while a
 * stream that has just the copying accessor falls back to sharing a copy, and a file stream yields
 * null. The tests write text, take a share, then change or destroy the stream and compare what
 * both sides hold.
 */
#include "platform/net/OutputStream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ns::Data bytes(const std::string& text)
{
    return ns::Data(text.begin(), text.end());
}

long write(net::OutputStream& stream, const std::string& text)
{
    return stream.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(OutputStreamTest, AMemoryStreamSharesItsBytesAndNeverChangesThemUnderTheirHolder)
{
    auto stream = net::OutputStream::toMemory();
    write(*stream, "head");
    std::shared_ptr<ns::Data> shared = stream->sharedDataWrittenToMemory();
    ASSERT_TRUE(shared);
    EXPECT_EQ(*shared, bytes("head"));
    // Handed out, not copied: a second ask shares the same bytes.
    EXPECT_EQ(stream->sharedDataWrittenToMemory(), shared);

    // The share taken above is still held, so the stream has to grow to "head-tail" elsewhere
    // while that buffer stays at "head".
    EXPECT_EQ(write(*stream, "-tail"), 5);
    EXPECT_EQ(*shared, bytes("head"));
    EXPECT_EQ(stream->dataWrittenToMemory(), bytes("head-tail"));

    std::shared_ptr<ns::Data> before = stream->sharedDataWrittenToMemory();
    EXPECT_TRUE(stream->discardContents());
    EXPECT_EQ(*before, bytes("head-tail"));
    EXPECT_EQ(stream->dataWrittenToMemory(), ns::Data());

    // Once the stream is gone its last share is the only one.
    write(*stream, "kept");
    std::shared_ptr<ns::Data> last = stream->sharedDataWrittenToMemory();
    stream.reset();
    // A count of one proves the destroyed stream left no other owner of the bytes.
    EXPECT_EQ(last.use_count(), 1);
    EXPECT_EQ(*last, bytes("kept"));
}

// A stream with only the copying accessor.
class CopyingStream final : public net::OutputStream {
public:
    long write(const std::uint8_t* data, std::size_t length) override
    {
        m_data.insert(m_data.end(), data, data + length);
        return static_cast<long>(length);
    }
    std::optional<ns::Data> dataWrittenToMemory() const override { return m_data; }

private:
    ns::Data m_data;
};

TEST(OutputStreamTest, OtherStreamsShareACopyOrNothing)
{
    CopyingStream copying;
    write(copying, "abc");
    std::shared_ptr<ns::Data> shared = copying.sharedDataWrittenToMemory();
    ASSERT_TRUE(shared);
    EXPECT_EQ(*shared, bytes("abc"));
    // The fallback keeps no reference to the copy it made, so the caller is its sole owner.
    EXPECT_EQ(shared.use_count(), 1);

    auto file = net::OutputStream::toFile(testing::TempDir() + "output-stream.bin", false);
    EXPECT_EQ(file->sharedDataWrittenToMemory(), nullptr);
}

}  // namespace
