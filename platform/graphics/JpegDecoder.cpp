#include "platform/graphics/JpegDecoder.h"

#include "platform/graphics/Bitmap.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <bit>
#include <csetjmp>
#include <vector>

namespace cg {

namespace {

// A progressive file can hold thousands of tiny scans that take long to
// decode; real ones have a dozen.
constexpr int kMaxScans = 1000;

// libjpeg reports fatal errors by a callback that must not return; it jumps
// back to the guarded step. The steps below keep only trivially destructible
// locals, so the jump skips no destructor.
struct Job {
    jpeg_decompress_struct info;
    jpeg_error_mgr errorManager;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool created;
};

Job& jobOf(j_common_ptr info) { return *static_cast<Job*>(info->client_data); }

[[noreturn]] void onError(j_common_ptr info)
{
    Job& job = jobOf(info);
    info->err->format_message(info, job.message);
    std::longjmp(job.jump, 1);
}

void onMessage(j_common_ptr info, int level)
{
    // Warnings pass quietly, except the one that says the data ended early:
    // the library would grey out the missing part and call it a success.
    if (level == -1 && info->err->msg_code == JWRN_JPEG_EOF)
        onError(info);
}

void onProgress(j_common_ptr info)
{
    Job& job = jobOf(info);
    if (job.info.input_scan_number > kMaxScans) {
        std::snprintf(job.message, sizeof job.message, "more than %d scans", kMaxScans);
        std::longjmp(job.jump, 1);
    }
}

bool readHeader(Job& job, std::span<const std::uint8_t> data)
{
    if (setjmp(job.jump))
        return false;
    jpeg_create_decompress(&job.info);  // keeps err and client_data
    job.created = true;
    job.info.progress = &job.progress;
    job.info.mem->max_memory_to_use = Image::kMaxPixels * 8;
    jpeg_mem_src(&job.info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&job.info, TRUE);
    return true;
}

// Adobe's CMYK files store inverted ink amounts (255 = no ink), which is
// what nearly every CMYK JPEG is.
void convertCMYK(const std::uint8_t* cmyk, std::uint32_t* out, int width, bool inverted)
{
    for (int x = 0; x < width; ++x, cmyk += 4) {
        int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted)
            c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        out[x] = Bitmap::pack((c * k + 127) / 255, (m * k + 127) / 255, (y * k + 127) / 255, 255);
    }
}

bool readPixels(Job& job, Bitmap& bitmap, std::uint8_t* cmykRow)
{
    if (setjmp(job.jump))
        return false;
    jpeg_start_decompress(&job.info);
    while (job.info.output_scanline < job.info.output_height) {
        std::uint32_t* target = bitmap.row(static_cast<int>(job.info.output_scanline));
        JSAMPROW row = cmykRow ? cmykRow : reinterpret_cast<JSAMPROW>(target);
        jpeg_read_scanlines(&job.info, &row, 1);
        if (cmykRow)
            convertCMYK(cmykRow, target, bitmap.width(), job.info.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&job.info);
    return true;
}

std::optional<Image> decodeWith(
    Job& job, std::span<const std::uint8_t> data, double scale, ns::ErrorOut error, long long maxPixels)
{
    auto corrupt = [&] {
        ns::setError(error, ns::Error::make(Image::kErrorDomain, Image::Corrupt, std::string("JPEG data is corrupt: ") + job.message));
        return std::nullopt;
    };
    if (!readHeader(job, data))
        return corrupt();

    Image::Properties properties;
    properties.bitsPerComponent = job.info.data_precision;
    properties.hasAlpha = false;
    bool cmyk = job.info.jpeg_color_space == JCS_CMYK || job.info.jpeg_color_space == JCS_YCCK;
    properties.colorSpace = cmyk ? Image::ColorSpace::CMYK
        : job.info.jpeg_color_space == JCS_GRAYSCALE ? Image::ColorSpace::Gray
                                                      : Image::ColorSpace::RGB;
    // Everything but CMYK decodes straight into the surface's byte order,
    // with alpha 255.
    job.info.out_color_space = cmyk ? JCS_CMYK : std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;

    std::optional<Bitmap> bitmap = Bitmap::create(static_cast<int>(std::min<JDIMENSION>(job.info.image_width, INT32_MAX)),
        static_cast<int>(std::min<JDIMENSION>(job.info.image_height, INT32_MAX)), error, maxPixels);
    if (!bitmap)
        return std::nullopt;
    std::vector<std::uint8_t> cmykRow(cmyk ? static_cast<std::size_t>(bitmap->width()) * 4 : 0);
    if (!readPixels(job, *bitmap, cmyk ? cmykRow.data() : nullptr))
        return corrupt();
    bitmap->markDirty();
    return Image(std::move(*bitmap), scale, std::move(properties));
}

}  // namespace

std::optional<Image> JpegDecoder::decode(
    std::span<const std::uint8_t> data, double scale, ns::ErrorOut error, long long maxPixels)
{
    auto job = std::make_unique<Job>();  // zeroed
    job->info.err = jpeg_std_error(&job->errorManager);
    job->info.client_data = job.get();
    job->errorManager.error_exit = onError;
    job->errorManager.emit_message = onMessage;
    job->progress.progress_monitor = onProgress;
    std::optional<Image> result = decodeWith(*job, data, scale, error, maxPixels);
    if (job->created)
        jpeg_destroy_decompress(&job->info);
    return result;
}

}  // namespace cg
