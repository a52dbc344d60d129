// Image decoding: PNG, JPEG (CMYK included) and GIF frames, and the refusal
// of truncated, foreign and oversized data. Fixtures are encoded here with
// the same libraries, so each test shows exactly what its file holds.
#include "platform/graphics/Image.h"
#include "platform/graphics/JpegEncoder.h"
#include "platform/graphics/RasterContext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <thread>

using namespace cg;

namespace {

// Encodes small PNG, JPEG and GIF files in memory, hands them to Image::decode whole, cut short or
// with their size fields patched, and checks the pixels that come back or the error code. The
// encoders return plain bytes, which the fixture functions wrap with fixed contents, so that tests
// can rely on exact colours, offsets and pixel counts. Each test builds its own copies and may
// alter them freely. The sizes and colours in the fixtures are repeated as numbers in several
// tests, so a change to a fixture has to be carried through to those.
ns::Data encodeJpeg(int width, int height, J_COLOR_SPACE space, std::vector<std::uint8_t> pixel)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error, so no return codes are
    // checked below.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // A null buffer makes jpeg_mem_dest allocate and grow its own. The final address and length
    // are stored here only by jpeg_finish_compress, so neither is read before that.
    unsigned char* out = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &out, &length);
    info.image_width = width;
    info.image_height = height;
    // The pixel's byte count has to agree with the colour space: 1 for gray, 3 for RGB, 4 for
    // CMYK.
    info.input_components = static_cast<int>(pixel.size());
    info.in_color_space = space;
    // Chooses the file's colour space from in_color_space, so that must be set first. For CMYK it
    // also has the Adobe marker written.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    // One row serves for the whole picture, since every pixel is the same: 16 RGB pixels make 48
    // bytes.
    std::vector<std::uint8_t> row;
    for (int x = 0; x < width; ++x)
        row.insert(row.end(), pixel.begin(), pixel.end());
    // jpeg_write_scanlines advances next_scanline itself, which is what ends the loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[] = { row.data() };
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Destroying the compressor leaves the buffer to the caller, so the bytes are copied out first
    // and the buffer is then freed.
    ns::Data data(out, out + length);
    free(out);
    return data;
}

// Callers fill this by position, so the order of the fields matters. The rows must number at least
// height and each hold at least width indices, because encodeGif reads that many.
struct GifFrame {
    int left, top, width, height;
    std::vector<std::vector<GifPixelType>> rows;  // top to bottom
    // With the default, the frame's control block marks no index as transparent.
    int transparent = NO_TRANSPARENT_COLOR;
    int delay = 0;  // hundredths of a second
    bool interlaced = false;
};

// Colour indices: 0 black, 1 red, 2 blue, 3 green.
ns::Data encodeGif(int width, int height, const std::vector<GifFrame>& frames)
{
    ns::Data data;
    int error = 0;
    // giflib has no memory target of its own, so each write is appended to data through UserData.
    // The callback must return the full length, as anything less counts as a failed write.
    GifFileType* gif = EGifOpen(&data, [](GifFileType* g, const GifByteType* bytes, int length) {
        auto* out = static_cast<ns::Data*>(g->UserData);
        out->insert(out->end(), bytes, bytes + length);
        return length;
    }, &error);
    // The control extension written for each frame belongs to the 89a version, and the version
    // goes out with the screen descriptor, so it is chosen before that.
    EGifSetGifVersion(gif, true);
    GifColorType colors[] = { { 0, 0, 0 }, { 255, 0, 0 }, { 0, 0, 255 }, { 0, 255, 0 } };
    // The map's size must be a power of two. giflib copies the map into the file object, so this
    // one can be freed right after the call.
    ColorMapObject* map = GifMakeMapObject(4, colors);
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    GifFreeMapObject(map);
    for (const GifFrame& frame : frames) {
        // A control block applies to the image that follows it, so it is written before the
        // descriptor. DISPOSE_DO_NOT leaves the frame on the canvas for the next one to be drawn
        // over.
        GraphicsControlBlock control { DISPOSE_DO_NOT, false, frame.delay, frame.transparent };
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, nullptr);
        std::vector<int> order;
        if (frame.interlaced) {
            // Interlaced rows are stored in four passes, and giflib writes lines in the order it
            // is given them. Eight rows go out as 0, 4, 2, 6, 1, 3, 5, 7.
            for (auto [start, step] : { std::pair { 0, 8 }, { 4, 8 }, { 2, 4 }, { 1, 2 } })
                for (int y = start; y < frame.height; y += step)
                    order.push_back(y);
        } else {
            for (int y = 0; y < frame.height; ++y)
                order.push_back(y);
        }
        for (int y : order) {
            // EGifPutLine wants a pointer to mutable pixels, while the frame is const, hence the
            // copy.
            std::vector<GifPixelType> row = frame.rows[y];
            EGifPutLine(gif, row.data(), frame.width);
        }
    }
    // Closing writes the trailer byte and frees gif, so data is complete only after this.
    EGifCloseFile(gif, &error);
    return data;
}

ns::Data encodeSixteenBitGrayPng()
{
    // A checkerboard of the two extremes, which stay black and white under any gamma, so the
    // expected colours don't hang on the conversion from linear light.
    std::vector<std::uint16_t> pixels { 0, 65535, 65535, 0 };
    png_image image;
    // libpng requires the rest of the structure, its opaque pointer included, to be zero before
    // version is set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 2;
    image.format = PNG_FORMAT_LINEAR_Y;
    png_alloc_size_t length = 0;
    // With no buffer this call only works out the length; the second one writes. The zero after
    // length keeps 16 bits instead of reducing to 8, and a row stride of 0 means tightly packed
    // rows.
    png_image_write_to_memory(&image, nullptr, &length, 0, pixels.data(), 0, nullptr);
    ns::Data data(length);
    png_image_write_to_memory(&image, data.data(), &length, 0, pixels.data(), 0, nullptr);
    return data;
}

// Four pixels: red, green / blue, half-transparent white.
Image quadrants()
{
    // y grows downwards, so blue at (0, 1) is the lower left pixel. The last pixel keeps its alpha
    // of 0.5 because it is painted on a clear background.
    auto context = RasterContext::make({ 2, 2 });
    context->setFillColor(Color::red());
    context->fillRect({ 0, 0, 1, 1 });
    context->setFillColor(Color::green());
    context->fillRect({ 1, 0, 1, 1 });
    context->setFillColor(Color::blue());
    context->fillRect({ 0, 1, 1, 1 });
    context->setFillColor(Color::white().withAlpha(0.5));
    context->fillRect({ 1, 1, 1, 1 });
    return context->image();
}

ns::Data pngFixture() { return *quadrants().pngData(); }

// A single flat colour keeps the codec's loss small.
ns::Data jpegFixture() { return encodeJpeg(16, 8, JCS_RGB, { 255, 128, 0 }); }

ns::Data gifFixture()
{
    // Covers the whole canvas, so that every pixel the second frame leaves alone has a known
    // colour.
    GifFrame red { 0, 0, 4, 2, { { 1, 1, 1, 1 }, { 1, 1, 1, 1 } } };
    red.delay = 10;
    // A blue column and a transparent one over the right half.
    GifFrame blue { 2, 0, 2, 2, { { 2, 0 }, { 2, 0 } }, 0, 20 };
    return encodeGif(4, 2, { red, blue });
}

// At scale 1 an image's size in points equals its size in pixels.
std::optional<Image> decode(const ns::Data& data, ns::Error* error = nullptr) { return Image::decode(data, 1, error); }

}  // namespace

TEST(Image, PngRoundTripKeepsPixelsAndAlpha)
{
    ns::Data png = pngFixture();
    // Scale 2 turns the 2 by 2 pixels into 1 by 1 point, while pixelAt still counts in pixels.
    std::optional<Image> image = Image::decode(png, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 2);
    EXPECT_EQ(image->size(), (Size { 1, 1 }));
    EXPECT_EQ(image->bitsPerComponent(), 8);
    EXPECT_TRUE(image->hasAlpha());
    EXPECT_EQ(image->colorSpace(), Image::ColorSpace::RGB);
    EXPECT_EQ(image->pixelAt(0, 0), Color::red());
    EXPECT_EQ(image->pixelAt(1, 0), Color::green());
    EXPECT_EQ(image->pixelAt(0, 1), Color::blue());
    EXPECT_EQ(image->pixelAt(1, 1), Color::white().withAlpha(0.5));
    // Column 2 is just past the right edge: reading outside gives clear instead of failing.
    EXPECT_EQ(image->pixelAt(2, 0), Color::clear());
    EXPECT_TRUE(image->frames().empty());

    // Encoding what was decoded gives the same bytes again.
    EXPECT_EQ(image->pngData(), png);
}

// A painted image survives the JPEG round trip within the codec's loss.
TEST(Image, JpegEncodingDecodesToTheSameColours)
{
    auto context = RasterContext::make({ 16, 8 }, 1);
    ASSERT_TRUE(context);
    context->setFillColor(Color::red());
    context->fillRect({ 0, 0, 8, 8 });
    context->setFillColor(Color::blue());
    context->fillRect({ 8, 0, 8, 8 });
    std::optional<ns::Data> jpeg = JpegEncoder::encode(context->image(), 0.9);
    ASSERT_TRUE(jpeg);
    ASSERT_GE(jpeg->size(), 2u);
    // FF D8 is the marker that starts every JPEG stream.
    EXPECT_EQ((*jpeg)[0], 0xFF);
    EXPECT_EQ((*jpeg)[1], 0xD8);
    std::optional<Image> back = decode(*jpeg);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 16);
    // Both samples keep away from the border at x = 8, where JPEG's coarser colour samples can mix
    // red and blue.
    Color left = back->pixelAt(2, 4), right = back->pixelAt(13, 4);
    EXPECT_GT(left.r(), 0.9);
    EXPECT_LT(left.b(), 0.1);
    EXPECT_GT(right.b(), 0.9);
    EXPECT_LT(right.r(), 0.1);
    // An empty image has nothing to encode and yields no data.
    EXPECT_FALSE(JpegEncoder::encode(Image(), 0.6));
}

TEST(Image, SixteenBitGrayPngReportsItsDepth)
{
    std::optional<Image> image = decode(encodeSixteenBitGrayPng());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bitsPerComponent(), 16);
    EXPECT_EQ(image->colorSpace(), Image::ColorSpace::Gray);
    EXPECT_FALSE(image->hasAlpha());
    EXPECT_EQ(image->pixelAt(1, 0), Color::white());
    EXPECT_EQ(image->pixelAt(0, 0), Color::black());
}

TEST(Image, JpegColourSpacesDecodeToRgb)
{
    struct Case {
        const char* name;
        J_COLOR_SPACE space;
        std::vector<std::uint8_t> pixel;
        // The colour space of the file, which is reported even though pixelAt gives RGB colours
        // for all three.
        Image::ColorSpace reported;
        Color expected;
    } cases[] = {
        { "rgb", JCS_RGB, { 255, 128, 0 }, Image::ColorSpace::RGB, Color::fromRGB(0xFF8000) },
        { "gray", JCS_GRAYSCALE, { 128 }, Image::ColorSpace::Gray, Color::fromRGB(0x808080) },
        // Adobe's inverted CMYK: no cyan, full magenta and yellow, no black.
        { "cmyk", JCS_CMYK, { 255, 0, 0, 255 }, Image::ColorSpace::CMYK, Color::red() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Image> image = decode(encodeJpeg(16, 8, c.space, c.pixel));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), 16);
        EXPECT_EQ(image->pixelHeight(), 8);
        EXPECT_EQ(image->bitsPerComponent(), 8);
        EXPECT_FALSE(image->hasAlpha());
        EXPECT_EQ(image->colorSpace(), c.reported);
        // On a scale of 0 to 1, 0.03 is about 7.6 of 255 levels, which leaves room for the codec's
        // rounding.
        EXPECT_TRUE(image->pixelAt(8, 4).isNear(c.expected, 0.03)) << image->pixelAt(8, 4);
    }
}

TEST(Image, GifKeepsEveryFrameComposedOnThePreviousOne)
{
    std::optional<Image> image = decode(gifFixture());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size { 4, 2 }));
    ASSERT_EQ(image->frames().size(), 2u);
    // The delays of 10 and 20 hundredths add up to 0.3 seconds.
    EXPECT_DOUBLE_EQ(image->duration(), 0.3);
    EXPECT_TRUE(image->hasAlpha());

    const Image& first = image->frames()[0];
    const Image& second = image->frames()[1];
    EXPECT_EQ(first.pixelAt(2, 0), Color::red());
    EXPECT_EQ(second.pixelAt(0, 1), Color::red());   // left untouched
    EXPECT_EQ(second.pixelAt(2, 1), Color::blue());  // painted
    EXPECT_EQ(second.pixelAt(3, 0), Color::red());   // transparent index shows the first frame
    EXPECT_EQ(image->pixelAt(2, 0), Color::red());   // the image itself is the first frame
}

TEST(Image, InterlacedGifRowsLandInPlace)
{
    // The rows are filled in below, in display order; encodeGif does the reordering.
    GifFrame frame { 0, 0, 1, 8, {} };
    frame.interlaced = true;
    for (int y = 0; y < 8; ++y)
        frame.rows.push_back({ static_cast<GifPixelType>(y % 4) });
    std::optional<Image> image = decode(encodeGif(1, 8, { frame }));
    ASSERT_TRUE(image);
    // A GIF of one frame counts as a still image and lists no frames.
    EXPECT_TRUE(image->frames().empty());
    const Color colors[] = { Color::black(), Color::red(), Color::blue(), Color::green() };
    // The stored order carries the indices 0, 0, 2, 2, 1, 3, 1, 3. A decoder that kept that order
    // would show black in row 1, where red is expected.
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(image->pixelAt(0, y), colors[y % 4]) << "row " << y;
}

TEST(Image, TruncatedDataIsAnError)
{
    struct Fixture {
        const char* name;
        ns::Data data;
        std::size_t signature;  // shorter than this is not recognised at all
    } fixtures[] = { { "png", pngFixture(), 8 }, { "jpeg", jpegFixture(), 3 }, { "gif", gifFixture(), 6 } };
    for (const Fixture& f : fixtures) {
        // Tries every proper prefix, from no bytes at all to all but the last.
        for (std::size_t length = 0; length < f.data.size(); ++length) {
            SCOPED_TRACE(std::string(f.name) + " cut at " + std::to_string(length));
            ns::Data cut(f.data.begin(), f.data.begin() + length);
            ns::Error error;
            std::optional<Image> image = decode(cut, &error);
            if (image) {
                // Cut only in the closing marker, every pixel is there (and
                // many files in the wild lack it): a PNG without its
                // 12-byte end chunk, or a GIF ending between whole frames.
                bool pngEnd = f.name == std::string("png") && length >= f.data.size() - 12;
                // Cut after the first frame, a GIF decodes as a still with an empty frame list,
                // hence the test for fewer than 2. With both frames present, only the one-byte
                // trailer may be missing.
                bool gifFrames = f.name == std::string("gif") && (image->frames().size() < 2 || length == f.data.size() - 1);
                EXPECT_TRUE(pngEnd || gifFrames);
                continue;
            }
            EXPECT_EQ(error.domain(), Image::kErrorDomain);
            // Seven bytes of a PNG are still unknown; from the eighth on the format is recognised
            // and the same cut counts as corrupt.
            EXPECT_EQ(error.code(), length < f.signature ? Image::UnknownFormat : Image::Corrupt);
        }
    }
}

TEST(Image, ForeignDataIsNotAnImage)
{
    ns::Error error;
    EXPECT_FALSE(decode(ns::Data { 'B', 'M', 0, 0, 0, 0 }, &error));
    EXPECT_EQ(error.code(), Image::UnknownFormat);
    // A file that can't be read has its own code, distinct from one whose contents aren't
    // recognised.
    EXPECT_FALSE(Image::load("/nonexistent/picture.png", 1, &error));
    EXPECT_EQ(error.code(), Image::Unreadable);
}

// The caller makes sure that at + 1 lies inside data. 60000 is 0xEA60 and is stored as EA, 60.
static void putBigEndian16(ns::Data& data, std::size_t at, std::uint16_t value)
{
    data[at] = value >> 8;
    data[at + 1] = value & 0xFF;
}

TEST(Image, HugeDeclaredSizesAreRefusedBeforeDecoding)
{
    ns::Data png = pngFixture();
    // IHDR: width and height at 16 and 20, its checksum at 29.
    for (std::size_t at : { 16u, 20u }) {
        // PNG stores sizes as four bytes, highest first: 0x000186A0 is 65536 + 34304 + 160.
        png[at] = 0;
        png[at + 1] = 1;
        png[at + 2] = 0x86;
        png[at + 3] = 0xA0;  // 100000
    }
    // The checksum covers the 4 bytes of the chunk's type and its 13 bytes of data, 17 from offset
    // 12. Left stale, it could have the file refused as damaged before its size mattered.
    std::uint32_t crc = crc32(0, png.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        png[29 + i] = (crc >> (24 - 8 * i)) & 0xFF;

    ns::Data jpeg = jpegFixture();
    const std::uint8_t startOfFrame[] = { 0xFF, 0xC0 };
    // After the two marker bytes come a two-byte length and one byte of precision, so the height
    // is at 5 and the width at 7. 60000 is below libjpeg's own limit of 65500 a side, and the
    // product of 3.6 billion no longer fits a signed 32-bit integer.
    auto sof = std::search(jpeg.begin(), jpeg.end(), std::begin(startOfFrame), std::end(startOfFrame));
    ASSERT_NE(sof, jpeg.end());
    putBigEndian16(jpeg, sof - jpeg.begin() + 5, 60000);
    putBigEndian16(jpeg, sof - jpeg.begin() + 7, 60000);

    ns::Data gifScreen = gifFixture();
    // The screen's width and height follow the six-byte signature, two bytes each, so both become
    // 65535.
    gifScreen[6] = gifScreen[7] = gifScreen[8] = gifScreen[9] = 0xFF;

    // A small screen with a huge first frame.
    ns::Data gifFrame = gifFixture();
    // The image separator followed by a left and top of zero. Only the first frame starts there,
    // as the second has a left of 2.
    const std::uint8_t descriptor[] = { 0x2C, 0, 0, 0, 0 };
    auto frame = std::search(gifFrame.begin(), gifFrame.end(), std::begin(descriptor), std::end(descriptor));
    ASSERT_NE(frame, gifFrame.end());
    // Bytes 5 to 8 after the separator are the frame's width and height; the end of the range is
    // exclusive.
    std::fill(frame + 5, frame + 9, 0xFF);

    const std::pair<const char*, ns::Data> cases[] = { { "png", png }, { "jpeg", jpeg }, { "gif screen", gifScreen }, { "gif frame", gifFrame } };
    for (const auto& [name, data] : cases) {
        ns::Error error;
        EXPECT_FALSE(decode(data, &error)) << name;
        // The code has to be TooLarge and not Corrupt: the pixel data is far too short for these
        // sizes, so it shows that the size was judged first.
        EXPECT_EQ(error.code(), Image::TooLarge) << name << ": " << error.localizedDescription();
    }
}

// The caller's pixel budget (a page's images share one) holds for every
// format: one pixel short of what the image needs is refused as too large,
// and exactly enough decodes. A GIF's need is each frame's pixels and a
// canvas-sized copy of each.
TEST(Image, ThePixelBudgetGivenIsKeptByEveryDecoder)
{
    const struct {
        const char* name;
        ns::Data data;
        // Counted in pixels. The GIF's first frame takes 8 + 8 and its second 4 + 8, 28 in all.
        long long needs;
    } cases[] = {
        { "png", pngFixture(), 2 * 2 },
        { "jpeg", jpegFixture(), 16 * 8 },
        { "gif", gifFixture(), (4 * 2 + 4 * 2) + (2 * 2 + 4 * 2) },
        { "gif, its screen", gifFixture(), 4 * 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ns::Error error;
        EXPECT_FALSE(Image::decode(c.data, 1, &error, c.needs - 1));
        EXPECT_EQ(error.code(), Image::TooLarge) << error.localizedDescription();
    }
    // The last case is left out, because 8 pixels cover the GIF's screen but not the 28 it needs
    // in full.
    for (const auto& c : { cases[0], cases[1], cases[2] })
        EXPECT_TRUE(Image::decode(c.data, 1, nullptr, c.needs)) << c.name;
}

TEST(Image, ScaledImageIsDrawnIntoTheNewSize)
{
    // Each source pixel grows to 10 by 10. The samples at 2 and 17 stay away from the seams at 10,
    // where neighbours may blend.
    std::optional<Image> big = quadrants().scaled({ 20, 20 });
    ASSERT_TRUE(big);
    EXPECT_EQ(big->pixelWidth(), 20);
    EXPECT_EQ(big->pixelAt(2, 2), Color::red());
    EXPECT_EQ(big->pixelAt(17, 2), Color::green());
    EXPECT_EQ(big->pixelAt(2, 17), Color::blue());
    EXPECT_EQ(big->pixelAt(17, 17), Color::white().withAlpha(0.5));
    EXPECT_FALSE(quadrants().scaled({ 0, 20 }));
}

TEST(Image, ADescribedImageSharesThePixelsUnderItsOwnDescription)
{
    std::optional<Image> gray = decode(encodeSixteenBitGrayPng());
    ASSERT_TRUE(gray);
    // Only the alpha flag is set; the checks below show that the defaults are 8 bits and RGB.
    Image::Properties properties;
    properties.hasAlpha = false;
    Image described = gray->described(properties);
    // The same surface pointer means that no pixels were copied.
    EXPECT_EQ(described.surface(), gray->surface());
    EXPECT_EQ(described.bitsPerComponent(), 8);
    EXPECT_EQ(described.colorSpace(), Image::ColorSpace::RGB);
    EXPECT_EQ(described.size(), gray->size());
    // Describing returns a new image and leaves the source's own description alone.
    EXPECT_EQ(gray->bitsPerComponent(), 16);
    EXPECT_EQ(gray->colorSpace(), Image::ColorSpace::Gray);
    EXPECT_TRUE(Image().described(properties).isNull());
}

TEST(Image, DecodesOnSeveralThreadsAtOnce)
{
    const ns::Data fixtures[] = { pngFixture(), jpegFixture(), gifFixture() };
    std::vector<std::thread> threads;
    // Sized before any thread starts and not resized afterwards. Each thread appends only to its
    // own slot, so no lock is needed.
    std::vector<std::vector<Color>> seen(6);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round)
                for (const ns::Data& data : fixtures)
                    if (std::optional<Image> image = Image::decode(data))
                        seen[i].push_back(image->pixelAt(1, 1));
        });
    }
    // The results may be read only once every thread has been joined.
    for (std::thread& t : threads)
        t.join();
    for (const std::vector<Color>& colors : seen)
        EXPECT_EQ(colors, seen[0]);
    // 20 rounds of 3 fixtures. A failed decode adds nothing to the list, so a lower count would
    // reveal it.
    EXPECT_EQ(seen[0].size(), 60u);
}
