#pragma once
// JPEG encoding with libjpeg-turbo: an image's pixels as a baseline RGB
// JPEG (transparency is dropped).

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"

#include <optional>

namespace cg {

class Image;

class JpegEncoder {
public:
    // `quality` from 0 (smallest) to 1 (best). None, with the library's
    // message, for a null image or when the encoder refused.
    static std::optional<ns::Data> encode(const Image& image, double quality, ns::ErrorOut error = nullptr);
};

}  // namespace cg
