#pragma once
// JPEG decoding with libjpeg-turbo, CMYK included. Internal to cg.

#include "platform/graphics/Image.h"

namespace cg {

class JpegDecoder {
public:
    static std::optional<Image> decode(
        std::span<const std::uint8_t> data, double scale, ns::ErrorOut error, long long maxPixels);
};

}  // namespace cg
