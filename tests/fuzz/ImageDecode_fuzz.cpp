/*
 * Decodes any bytes as an image and writes successes as PNG; only crashes fail.
 */
#include "platform/graphics/Image.h"
#include "tests/fuzz/FuzzTarget.h"

#include <span>

BRENMOOR_FUZZ_TARGET(ImageDecode)
{
    auto image = cg::Image::decode(std::span<const std::uint8_t>(data, size));
    if (image)
        (void)image->pngData();
    return 0;
}
