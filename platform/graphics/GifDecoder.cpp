/*
 * Decodes GIF bytes held in memory into an Image, playing the frames onto one canvas and keeping a
 * copy of what it shows after each. giflib pulls its input through readBytes(), which advances the
 * Reader in decode(), while decode() loops over the file's records and passes them to Animation. A
 * control extension fills m_control for the frame that follows, and readFrame() uses and then
 * resets it, so records must be handled in file order. result() returns a lone frame as it is, or
 * an image carrying the frames and their total duration.
 */
#include "platform/graphics/GifDecoder.h"

#include "platform/graphics/Bitmap.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace cg {

namespace {

// Far more frames than any real animation, far fewer than would exhaust
// memory on bookkeeping alone.
constexpr int kMaxFrames = 5000;

// A view of the caller's bytes and the position reached, which never passes the end. decode() also
// reads the offset to tell a missing trailer from damage.
struct Reader {
    std::span<const std::uint8_t> data;
    std::size_t offset { 0 };
};

int readBytes(GifFileType* gif, GifByteType* out, int length)
{
    auto* reader = static_cast<Reader*>(gif->UserData);
    // With 10 bytes left, a request for 255 copies 10, and the short count tells giflib that the
    // input has run out.
    std::size_t n = std::min<std::size_t>(length, reader->data.size() - reader->offset);
    std::memcpy(out, reader->data.data() + reader->offset, n);
    reader->offset += n;
    return static_cast<int>(n);
}

// giflib has no text for some codes (and leaves 0 after some failures).
const char* describe(int code)
{
    const char* text = GifErrorString(code);
    return text ? text : "unreadable data";
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        // giflib wants a place for its close error, which a deleter has no way to report.
        int ignored;
        DGifCloseFile(gif, &ignored);
    }
};

// Decodes one frame after another onto a canvas, as a viewer shows them.
class Animation {
public:
    Animation(GifFileType* gif, Bitmap canvas, double scale, long long maxPixels)
        : m_gif(gif)
        , m_canvas(std::move(canvas))
        , m_scale(scale)
        , m_pixelsLeft(maxPixels)
    {
    }

    // False on bad data, with the error set.
    bool readExtension(ns::ErrorOut error);
    bool readFrame(ns::ErrorOut error);
    std::optional<Image> result(ns::ErrorOut error);

private:
    // The result is always false, so a caller can set the error and leave in one statement.
    bool fail(ns::ErrorOut error, const char* what);
    void paintFrame(const std::vector<GifPixelType>& line, int row, const ColorMapObject& map);

    // Not owned: decode() declares the handle before the animation, so it is closed after the
    // animation is gone.
    GifFileType* m_gif;
    Bitmap m_canvas;
    double m_scale;
    GraphicsControlBlock m_control { DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR };
    std::vector<Image> m_frames;
    double m_duration { 0 };
    bool m_hasAlpha { false };
    // One budget shared by the frames; it starts at decode()'s maxPixels.
    long long m_pixelsLeft;
};

bool Animation::fail(ns::ErrorOut error, const char* what)
{
    ns::setError(error, ns::Error::make(Image::kErrorDomain, Image::Corrupt, std::string("GIF data is corrupt: ") + what));
    return false;
}

bool Animation::readExtension(ns::ErrorOut error)
{
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(m_gif, &code, &block) == GIF_ERROR)
        return fail(error, describe(m_gif->Error));
    // block[0] is the number of data bytes after it; a control block needs four, so a shorter one
    // is not parsed.
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
        DGifExtensionToGCB(block[0], block + 1, &m_control);
    // The remaining sub-blocks are read even when unused, because the next record starts only
    // after them. A null block marks the end.
    while (block)
        if (DGifGetExtensionNext(m_gif, &block) == GIF_ERROR)
            return fail(error, describe(m_gif->Error));
    return true;
}

bool Animation::readFrame(ns::ErrorOut error)
{
    if (DGifGetImageDesc(m_gif) == GIF_ERROR)
        return fail(error, describe(m_gif->Error));
    const GifImageDesc& desc = m_gif->Image;
    // A frame's own colour map takes precedence over the file's shared one.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : m_gif->SColorMap;
    if (!map)
        return fail(error, "a frame has no colour map");
    // Decoding costs the frame's pixels and keeping it a canvas-sized copy.
    long long cost = (long long)desc.Width * desc.Height + (long long)m_canvas.width() * m_canvas.height();
    // A 100 by 100 frame on a 200 by 200 canvas costs 10000 + 40000 = 50000 pixels. The check
    // comes before any buffer is allocated for the frame.
    if (m_frames.size() >= kMaxFrames || cost > m_pixelsLeft) {
        ns::setError(error, ns::Error::make(Image::kErrorDomain, Image::TooLarge, "The GIF's frames are too many or too large."));
        return false;
    }
    m_pixelsLeft -= cost;
    // The canvas starts transparent: a first frame that leaves some of it
    // uncovered shows through, as does a transparent colour.
    bool coversCanvas = desc.Left == 0 && desc.Top == 0 && desc.Width >= m_canvas.width() && desc.Height >= m_canvas.height();
    // Once set, the flag stays set for the frames that follow.
    m_hasAlpha = m_hasAlpha || (m_frames.empty() && !coversCanvas) || m_control.TransparentColor != NO_TRANSPARENT_COLOR;

    std::vector<std::uint32_t> previous;
    // The whole canvas is copied before painting, since this disposal puts it back once the frame
    // has been kept.
    if (m_control.DisposalMode == DISPOSE_PREVIOUS)
        for (int y = 0; y < m_canvas.height(); ++y)
            previous.insert(previous.end(), m_canvas.row(y), m_canvas.row(y) + m_canvas.width());

    std::vector<GifPixelType> line(std::max(desc.Width, 1));
    // Interlaced rows come in four passes.
    static constexpr int kStart[] = { 0, 4, 2, 1 }, kStep[] = { 8, 8, 4, 2 };
    int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        // Rows arrive in pass order: ten interlaced rows come as 0, 8, then 4, then 2, 6, then 1,
        // 3, 5, 7, 9.
        for (int row = desc.Interlace ? kStart[pass] : 0; row < desc.Height; row += desc.Interlace ? kStep[pass] : 1) {
            if (DGifGetLine(m_gif, line.data(), desc.Width) == GIF_ERROR)
                return fail(error, describe(m_gif->Error));
            paintFrame(line, row, *map);
        }
    }
    // The rows were written directly in memory, so the surface is marked before copyOf() reads it.
    m_canvas.markDirty();

    // The frame needs its own pixels, as the canvas goes on changing under later frames.
    std::optional<Bitmap> shown = Bitmap::copyOf(m_canvas.surface(), error);
    if (!shown)
        return false;
    Image::Properties properties;
    properties.hasAlpha = m_hasAlpha;
    m_frames.emplace_back(std::move(*shown), m_scale, std::move(properties));
    // GIF delays count hundredths of a second, so 10 adds 0.1.
    m_duration += m_control.DelayTime / 100.0;

    // Disposal runs after the copy, so it affects only what the next frame is painted on. The area
    // is cut to the canvas: Left 90 and Width 20 on a canvas 100 wide clear columns 90 to 99.
    if (m_control.DisposalMode == DISPOSE_BACKGROUND) {
        for (int y = std::max(desc.Top, 0); y < std::min(desc.Top + desc.Height, m_canvas.height()); ++y)
            for (int x = std::max(desc.Left, 0); x < std::min(desc.Left + desc.Width, m_canvas.width()); ++x)
                m_canvas.row(y)[x] = 0;
    } else if (m_control.DisposalMode == DISPOSE_PREVIOUS) {
        for (int y = 0; y < m_canvas.height(); ++y)
            std::copy_n(previous.data() + (std::size_t)y * m_canvas.width(), m_canvas.width(), m_canvas.row(y));
    }
    // A control block serves one frame; without the reset, a following frame with none would
    // inherit its delay, disposal and transparent colour.
    m_control = { DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR };
    return true;
}

void Animation::paintFrame(const std::vector<GifPixelType>& line, int row, const ColorMapObject& map)
{
    const GifImageDesc& desc = m_gif->Image;
    int y = desc.Top + row;
    // A row off the canvas is dropped only here, after decoding, because giflib must still read
    // past it.
    if (y < 0 || y >= m_canvas.height())
        return;
    std::uint32_t* target = m_canvas.row(y);
    for (int x = 0; x < desc.Width; ++x) {
        int index = line[x];
        int cx = desc.Left + x;
        // Skipped pixels keep what earlier frames left there. NO_TRANSPARENT_COLOR is -1 and
        // matches no index, and the ColorCount test keeps the lookup inside the map.
        if (index == m_control.TransparentColor || index >= map.ColorCount || cx < 0 || cx >= m_canvas.width())
            continue;
        const GifColorType& c = map.Colors[index];
        target[cx] = Bitmap::pack(c.Red, c.Green, c.Blue, 255);
    }
}

std::optional<Image> Animation::result(ns::ErrorOut error)
{
    if (m_frames.empty()) {
        fail(error, "it holds no image");
        return std::nullopt;
    }
    if (m_frames.size() == 1)
        return m_frames.front();
    // The image's own pixels are a separate copy of the first frame, because the frames themselves
    // move into its properties.
    std::optional<Bitmap> first = Bitmap::copyOf(m_frames.front().surface(), error);
    if (!first)
        return std::nullopt;
    Image::Properties properties;
    properties.hasAlpha = m_hasAlpha;
    properties.frames = std::move(m_frames);
    properties.duration = m_duration;
    return Image(std::move(*first), m_scale, std::move(properties));
}

}  // namespace

std::optional<Image> GifDecoder::decode(
    std::span<const std::uint8_t> data, double scale, ns::ErrorOut error, long long maxPixels)
{
    // giflib keeps the reader's address, so it is declared before the handle and outlives it.
    Reader reader { data };
    int openError = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, readBytes, &openError));
    if (!gif) {
        ns::setError(error, ns::Error::make(Image::kErrorDomain, Image::Corrupt, std::string("GIF data is corrupt: ") + describe(openError)));
        return std::nullopt;
    }
    std::optional<Bitmap> canvas = Bitmap::create(gif->SWidth, gif->SHeight, error, maxPixels);
    if (!canvas)
        return std::nullopt;
    Animation animation(gif.get(), std::move(*canvas), scale, maxPixels);
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            // Many files end without their trailer byte; the frames read so
            // far are whole.
            if (reader.offset == data.size())
                break;
            ns::setError(error, ns::Error::make(Image::kErrorDomain, Image::Corrupt, std::string("GIF data is corrupt: ") + describe(gif->Error)));
            return std::nullopt;
        }
        if (type == TERMINATE_RECORD_TYPE)
            break;
        // The terminator has been dealt with, so what is not an extension is read as a frame.
        // Either reader sets the error before returning false.
        bool ok = type == EXTENSION_RECORD_TYPE ? animation.readExtension(error) : animation.readFrame(error);
        if (!ok)
            return std::nullopt;
    }
    // Reaching the end without a single frame is still an error, which result() reports.
    return animation.result(error);
}

}  // namespace cg
