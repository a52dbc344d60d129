/*
 * Checks the gzip and Base64 helpers with round trips, damaged input, an output limit and fixed
 * vectors. The two decoders treat bad input differently: inflating answers nullopt unless the
 * whole stream is sound, while Base64 decoding drops what it cannot use and returns the rest.
 * Compressed input is made on the spot, by gzipDeflate or by zlib itself.
 */
#include "AFLib/libs/xml/LiteXML_Compression.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

namespace {

using namespace LiteXML_Compression;

ns::Data bytes(std::string_view text) { return ns::Data(text.begin(), text.end()); }
std::string text(const ns::Data& data) { return std::string(data.begin(), data.end()); }

ns::Data sample()
{
    // Compressible but not uniform, larger than the compressor's first buffer.
    std::string s;
    // 7919 and 10007 share no factor, so the ids do not repeat until i reaches 10007: they run 0,
    // 7919, 5831 and so on. The largest product, about 158 million, fits an int.
    for (int i = 0; i < 20000; ++i)
        s += "<item id=\"" + std::to_string(i * 7919 % 10007) + "\"/>";
    return bytes(s);
}

TEST(LiteXMLCompression, GzipRoundTrip)
{
    const ns::Data input = sample();
    auto zipped = gzipDeflate(input);
    ASSERT_TRUE(zipped);
    ASSERT_GT(zipped->size(), 2u);
    // Every gzip stream opens with the bytes 1f 8b.
    EXPECT_EQ((*zipped)[0], 0x1f);
    EXPECT_EQ((*zipped)[1], 0x8b);
    EXPECT_LT(zipped->size(), input.size());
    EXPECT_EQ(gzipInflate(*zipped), input);

    // Empty data is answered as it is, both ways.
    EXPECT_EQ(gzipDeflate({}), ns::Data());
    EXPECT_EQ(gzipInflate({}), ns::Data());

    // A zlib stream is recognised by its header too.
    ns::Data zlibStream(compressBound(input.size()));
    // compress() reads the buffer's capacity from length and writes back the bytes used, hence the
    // resize afterwards.
    uLongf length = zlibStream.size();
    ASSERT_EQ(compress(zlibStream.data(), &length, input.data(), input.size()), Z_OK);
    zlibStream.resize(length);
    EXPECT_EQ(gzipInflate(zlibStream), input);
}

TEST(LiteXMLCompression, CorruptOrTruncatedStreamsGiveNothing)
{
    const ns::Data zipped = *gzipDeflate(sample());
    // The smallest gzip header has 10 bytes and the trailer 8, a checksum and then the length. The
    // last two cuts therefore lose only trailer bytes, and the result must still be nothing.
    for (std::size_t cut : { std::size_t(1), std::size_t(10), zipped.size() / 2, zipped.size() - 4, zipped.size() - 1 }) {
        ns::Data truncated(zipped.begin(), zipped.begin() + cut);
        EXPECT_EQ(gzipInflate(truncated), std::nullopt) << "cut at " << cut;
    }
    ns::Data corrupt = zipped;
    // XOR with a nonzero value is sure to change the byte.
    corrupt[zipped.size() / 2] ^= 0x5a;
    EXPECT_EQ(gzipInflate(corrupt), std::nullopt);
    EXPECT_EQ(gzipInflate(bytes("not compressed at all")), std::nullopt);
}

TEST(LiteXMLCompression, InflateStopsAtItsLimit)
{
    const ns::Data zeros(8 << 20, 0);
    const ns::Data bomb = *gzipDeflate(zeros);
    ASSERT_LT(bomb.size(), 64u << 10);
    // The limit is inclusive: 8388608 zeros pass with a limit of 8388608 and fail with 8388607.
    // Going over it gives nothing, not a shortened result.
    EXPECT_EQ(gzipInflate(bomb, 1 << 20), std::nullopt);
    EXPECT_EQ(gzipInflate(bomb, zeros.size() - 1), std::nullopt);
    EXPECT_EQ(gzipInflate(bomb, zeros.size()), zeros);
}

TEST(LiteXMLCompression, Base64EncodesKnownVectorsWithLineLengths)
{
    struct Case {
        const char* plain;
        // 0 means no line breaks. With 8, "foobarx" encodes to 12 characters: the full first line
        // gets a break, the remaining 4 do not.
        unsigned lineLength;
        const char* encoded;
    };
    const Case cases[] = {
        { "", 0, "" },
        { "f", 0, "Zg==" },
        { "fo", 0, "Zm8=" },
        { "foo", 0, "Zm9v" },
        { "foob", 0, "Zm9vYg==" },
        { "fooba", 0, "Zm9vYmE=" },
        { "foobar", 0, "Zm9vYmFy" },
        { "abc", 0, "YWJj" },
        { "a", 0, "YQ==" },
        // Lines end after every full line, the last one too; lengths round up
        // to whole groups of 4.
        { "foobar", 4, "Zm9v\nYmFy\n" },
        { "foobar", 5, "Zm9vYmFy\n" },
        { "foobarx", 4, "Zm9v\nYmFy\neA==\n" },
        { "foobarx", 8, "Zm9vYmFy\neA==" },
        { "foobar", 1, "Zm9v\nYmFy\n" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(base64EncodingWithLineLength(bytes(c.plain), c.lineLength), c.encoded) << c.plain << "/" << c.lineLength;
    EXPECT_EQ(base64Encoding(bytes("foobar")), "Zm9vYmFy");
}

TEST(LiteXMLCompression, Base64DecodingSkipsForeignBytesAndStopsAtPadding)
{
    struct Case {
        const char* encoded;
        const char* plain;
    };
    const Case cases[] = {
        { "Zm9vYmFy", "foobar" },
        { "Zm9v\r\nYmFy\n", "foobar" },
        { "Z m9v*YmE=", "fooba" },
        { "YQ==", "a" },
        { "YQ==Zm9v", "a" },     // decoding ends at the first "="
        { "Zm9vYg", "foob" },    // an unpadded tail is kept
        { "Zm9vY", "foo" },      // a lone leftover character makes no byte
        { "Zm9vY===", "foo" },
        { "=", "" },
        { "", "" },
        { "\xff\x80!!", "" },
    };
    // Each character carries 6 bits. The tail "Yg" has 12, enough for the byte "b"; a single "Y"
    // has 6, too few for one.
    for (const Case& c : cases)
        EXPECT_EQ(text(newDataWithBase64EncodedString(c.encoded)), c.plain) << c.encoded;
}

}  // namespace
