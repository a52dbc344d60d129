#include "platform/graphics/Image.h"

#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto image = cg::Image::decode(std::span<const std::uint8_t>(data, size));
    if (image)
        (void)image->pngData();
    return 0;
}
