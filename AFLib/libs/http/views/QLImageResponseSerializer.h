#pragma once
// Decodes an image body (PNG, JPEG, GIF and the other image types the
// platform names) at the screen's scale, and by default redraws it once into
// an 8-bit RGB bitmap so that drawing it later costs nothing more. Images
// past 1024 x 1024 pixels, past 8 bits per component, or animated, come back
// as decoded.

#include "AFLib/libs/http/QLHTTPResponseSerializer.h"

class QLImageResponseSerializer : public QLHTTPResponseSerializer {
public:
    static constexpr long long kMaxInflatedPixels = 1024 * 1024;

    static std::shared_ptr<QLImageResponseSerializer> serializer();
    QLImageResponseSerializer();

    std::shared_ptr<QLHTTPResponseSerializer> copy() const override;

    // The main screen's scale.
    float imageScale() const { return m_imageScale; }
    void setImageScale(float scale) { m_imageScale = scale; }
    bool automaticallyInflatesResponseImage() const { return m_automaticallyInflatesResponseImage; }
    void setAutomaticallyInflatesResponseImage(bool on) { m_automaticallyInflatesResponseImage = on; }

    // The image; nothing for an empty body; -1016 for a body that is no
    // image it can decode.
    QLResponseObject responseObjectForResponse(const net::HTTPURLResponse* response, const ns::Data& data,
                                               QLErrorSlot error) const override;

    static constexpr std::string_view kCodingClassName = "QLImageResponseSerializer";
    static std::shared_ptr<QLImageResponseSerializer> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    // Lets archived compound serializers hold image serializers: the
    // compound lives in the library below, which cannot name this class.
    // The application calls it once at start.
    static void registerWithCompoundSerializer();

private:
    std::optional<cg::Image> inflated(const cg::Image& image) const;

    float m_imageScale { 1 };
    bool m_automaticallyInflatesResponseImage { true };
};
