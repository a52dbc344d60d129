#pragma once
// GIF decoding with giflib: every frame, composed as a viewer shows it. Internal to cg.

#include "platform/graphics/Image.h"

namespace cg {

class GifDecoder {
public:
    static std::optional<Image> decode(
        std::span<const std::uint8_t> data, double scale, ns::ErrorOut error, long long maxPixels);
};

}  // namespace cg
