/*
 * Turns an image's cairo surface into a JPEG held in memory. encode fetches the surface and words
 * the error, encodeSurface checks the surface and owns the buffers, and compress drives libjpeg
 * row by row with toRGB preparing the pixels. A fatal libjpeg error jumps from onError back into
 * compress, which returns false, so encodeSurface can pick up the message.
 */
#include "platform/graphics/JpegEncoder.h"

#include "platform/graphics/Image.h"

#include <cairo.h>

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace cg {

namespace {

// libjpeg reports fatal errors by a callback that must not return; it jumps
// back to the guarded step, which keeps only trivially destructible locals.
struct Job {
    jpeg_compress_struct info;
    jpeg_error_mgr errorManager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    // Null at first, so that jpeg_mem_dest allocates the buffer itself, with malloc.
    unsigned char* output;
    unsigned long size;
};

[[noreturn]] void onError(j_common_ptr info)
{
    Job& job = *static_cast<Job*>(info->client_data);
    info->err->format_message(info, job.message);
    std::longjmp(job.jump, 1);
}

// One row of premultiplied native-endian ARGB words as straight RGB bytes.
void toRGB(const std::uint32_t* pixels, int width, unsigned char* rgb)
{
    for (int x = 0; x < width; ++x) {
        std::uint32_t p = pixels[x];
        unsigned alpha = p >> 24;
        unsigned channel[3] = { (p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff };
        // Dividing by alpha undoes the premultiplication, rounded to nearest: channel 64 at alpha
        // 128 gives (64 * 255 + 64) / 128 = 128. Alpha 0 is handled apart, as it would divide by
        // zero, and comes out black. The cap covers a channel larger than its alpha.
        for (int c = 0; c < 3; ++c)
            rgb[3 * x + c] = static_cast<unsigned char>(alpha == 0 ? 0
                    : alpha == 255                                 ? channel[c]
                                   : std::min(255u, (channel[c] * 255 + alpha / 2) / alpha));
    }
}

// `row` needs width * 3 bytes and belongs to the caller: the jump would skip the destructor of a
// vector made here.
bool compress(Job& job, const unsigned char* data, int width, int height, int stride, int quality, unsigned char* row)
{
    if (setjmp(job.jump))
        return false;
    jpeg_create_compress(&job.info);
    jpeg_mem_dest(&job.info, &job.output, &job.size);
    job.info.image_width = static_cast<JDIMENSION>(width);
    job.info.image_height = static_cast<JDIMENSION>(height);
    job.info.input_components = 3;
    job.info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so it is set before; they also set a quality, so ours
    // comes after.
    jpeg_set_defaults(&job.info);
    jpeg_set_quality(&job.info, quality, TRUE);
    jpeg_start_compress(&job.info, TRUE);
    while (job.info.next_scanline < job.info.image_height) {
        // The stride is in bytes and can exceed width * 4; the wider type keeps the product from
        // overflowing int.
        toRGB(
            reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(job.info.next_scanline) * stride), width, row);
        JSAMPROW rows[1] = { row };
        jpeg_write_scanlines(&job.info, rows, 1);
    }
    jpeg_finish_compress(&job.info);
    return true;
}

std::optional<ns::Data> encodeSurface(cairo_surface_t* surface, double quality, std::string& failure)
{
    if (!surface || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        failure = "not an ARGB image";
        return std::nullopt;
    }
    // Pending drawing must reach memory before the pixels are read directly.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || width <= 0 || height <= 0) {
        failure = "an empty image";
        return std::nullopt;
    }
    std::vector<unsigned char> row(std::size_t(width) * 3);
    Job job {};
    job.info.err = jpeg_std_error(&job.errorManager);
    job.errorManager.error_exit = onError;
    job.info.client_data = &job;
    // Quality 0.856 becomes 86, and 0 is raised to 1.
    const int percent = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    bool done = compress(job, data, width, height, stride, std::max(1, percent), row.data());
    std::optional<ns::Data> out;
    // The result is a copy, made before the library's buffer is freed below.
    if (done)
        out = ns::Data(job.output, job.output + job.size);
    else
        failure = job.message;
    jpeg_destroy_compress(&job.info);
    std::free(job.output);
    return out;
}

}  // namespace

std::optional<ns::Data> JpegEncoder::encode(const Image& image, double quality, ns::ErrorOut error)
{
    std::string failure;
    std::optional<ns::Data> out = encodeSurface(image.surface(), quality, failure);
    if (!out)
        ns::setError(error, ns::Error::make(Image::kErrorDomain, Image::Corrupt, "JPEG encoding failed: " + failure));
    return out;
}

}  // namespace cg
