/*
 * Turns an image into thumb bytes; an earlier thumb is replaced only after the encoding has
 * succeeded.
 */
#include "social/platforms/MGMediaMessage.h"

#include "platform/graphics/Image.h"
#include "platform/graphics/JpegEncoder.h"

void MGMediaMessage::setThumbImage(const cg::Image& image)
{
    if (image.isNull())
        return;
    if (std::optional<ns::Data> jpeg = cg::JpegEncoder::encode(image, 0.6))
        thumbData = std::move(*jpeg);
}
