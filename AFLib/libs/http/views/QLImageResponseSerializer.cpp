/*
 * Turns a response body into a decoded image and, where its size allows, describes the pixels
 * again as an 8-bit RGB bitmap. A body passes the base class's check, then the decoder at the
 * configured scale, then the optional inflating step, which may decline and leave the decoded
 * image as the result. The scale and the inflate switch are the state added to the base, so
 * copying and archiving have to carry both beside the base's own part.
 */
#include "AFLib/libs/http/views/QLImageResponseSerializer.h"

#include "AFLib/libs/http/QLCompoundResponseSerializer.h"
#include "platform/uikit/Screen.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

std::shared_ptr<QLImageResponseSerializer> QLImageResponseSerializer::serializer()
{
    return std::make_shared<QLImageResponseSerializer>();
}

QLImageResponseSerializer::QLImageResponseSerializer()
    : m_imageScale(static_cast<float>(ui::Screen::main().scale()))
{
    setAcceptableContentTypes(std::set<std::string> { "image/tiff", "image/jpeg", "image/gif", "image/png", "image/ico",
                                                      "image/x-icon", "image/bmp", "image/x-bmp", "image/x-xbitmap",
                                                      "image/x-win-bitmap" });
}

void QLImageResponseSerializer::registerWithCompoundSerializer()
{
    QLCompoundResponseSerializer::setSerializerDecoder(&QLCompoundResponseSerializer::decodeSerializerWith<QLImageResponseSerializer>);
}

std::shared_ptr<QLHTTPResponseSerializer> QLImageResponseSerializer::copy() const
{
    // The copy constructor carries the scale, the switch and the base's settings; the string
    // encoding alone is then set to UTF-8, whatever the source used.
    auto copied = std::make_shared<QLImageResponseSerializer>(*this);
    copied->setStringEncoding(net::TextEncoding::UTF8);
    return copied;
}

QLResponseObject QLImageResponseSerializer::responseObjectForResponse(const net::HTTPURLResponse* response, const ns::Data& data,
                                                                      QLErrorSlot error) const
{
    // The check comes before the test for emptiness, so that it can still report an error for a
    // reply without a body.
    if (shouldStopBeforeParsing(response, data, error) || data.empty())
        return {};
    ns::Error decodeError;
    std::optional<cg::Image> image = cg::Image::decode(data, m_imageScale, &decodeError);
    if (!image) {
        // Bytes that are no image are a failure, not an empty success.
        ns::Error failure = ns::Error::make(kErrorDomain, kCannotDecodeContentData, "Data failed decoding as an image");
        failure.setUnderlyingError(decodeError);
        // The error already in the slot is handed on, so that one left by the check above is not
        // simply overwritten.
        if (error)
            *error = errorWithUnderlyingError(failure, *error);
        return {};
    }
    if (m_automaticallyInflatesResponseImage) {
        if (auto drawn = inflated(*image))
            return *drawn;
    }
    return *image;
}

// The decoder has already made 8-bit premultiplied pixels of every format
// (a CMYK JPEG included), which are what an inflated image holds: inflating
// describes those same pixels as an RGB bitmap, without copying them; what
// is not inflated keeps the source's own description.
std::optional<cg::Image> QLImageResponseSerializer::inflated(const cg::Image& image) const
{
    if (!image.frames().empty())
        return std::nullopt;
    // Widened before multiplying so that large dimensions cannot overflow an int. 1024 x 1024
    // gives 1048576 and still passes; 1024 x 1025 gives 1049600 and stays as decoded.
    if (static_cast<long long>(image.pixelWidth()) * image.pixelHeight() > kMaxInflatedPixels || image.bitsPerComponent() > 8)
        return std::nullopt;
    cg::Image::Properties properties;
    properties.bitsPerComponent = 8;
    properties.hasAlpha = image.hasAlpha();
    properties.colorSpace = cg::Image::ColorSpace::RGB;
    return image.described(std::move(properties));
}

void QLImageResponseSerializer::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    QLHTTPResponseSerializer::encodeWithCoder(coder);
    coder.encodeDouble(m_imageScale, "imageScale");
    coder.encodeBool(m_automaticallyInflatesResponseImage, "automaticallyInflatesResponseImage");
}

std::shared_ptr<QLImageResponseSerializer> QLImageResponseSerializer::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto serializer = std::make_shared<QLImageResponseSerializer>();
    // Archived as a double; a float widened to double and narrowed again keeps its value.
    serializer->m_imageScale = static_cast<float>(coder.decodeDouble("imageScale"));
    serializer->m_automaticallyInflatesResponseImage = coder.decodeBool("automaticallyInflatesResponseImage");
    // A failure in the base's part gives nullptr, not a serializer with half its settings.
    return serializer->decodeBase(coder) ? serializer : nullptr;
}
