#pragma once
// PNG decoding with libpng's simplified reader. Internal to cg.

#include "platform/graphics/Image.h"

namespace cg {

class PngDecoder {
public:
    static std::optional<Image> decode(
        std::span<const std::uint8_t> data, double scale, ns::ErrorOut error, long long maxPixels);
};

}  // namespace cg
