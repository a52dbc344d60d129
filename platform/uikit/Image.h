#pragma once
// An image as screens use it: a decoded picture, or a named one from the
// bundle's "images" folder. Named images take the "@2x" (or "@3x") file
// for the screen's scale when there is one, and are cached by name.
//
// A named image that is not there is a placeholder: it is logged once per
// name and draws as a grey box with a cross in whatever rectangle it is
// drawn, so a missing file is visible and never a crash.
//
// Images are cheap values that share their pixels.

#include "platform/uikit/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cg {
class Context;
class Image;
}
namespace ns {
class Bundle;
}

namespace ui {

class Image {
public:
    Image() = default;  // no image: draws nothing
    explicit Image(const cg::Image& image);

    // The main bundle at the main screen's scale.
    static Image named(std::string_view name);
    static Image named(std::string_view name, const ns::Bundle& bundle, double scale);
    // A null image when the bytes or the file are not an image.
    static Image withData(const std::vector<std::uint8_t>& data, double scale = 1);
    static Image withContentsOfFile(const std::string& path);
    // Drops the named-image cache (memory warnings, tests).
    static void purgeCache();

    bool isNull() const { return !m_image && !m_placeholder; }
    bool isPlaceholder() const { return m_placeholder; }
    const std::string& name() const { return m_name; }
    // In points; zero for a placeholder, which takes the size it is drawn at.
    Size size() const;
    double scale() const;
    const cg::Image* cgImage() const { return m_image.get(); }

    void drawInRect(cg::Context& context, const Rect& rect) const;

    bool operator==(const Image& other) const
    {
        return m_image == other.m_image && m_placeholder == other.m_placeholder && m_name == other.m_name;
    }

private:
    std::shared_ptr<const cg::Image> m_image;
    std::string m_name;
    bool m_placeholder { false };
};

}  // namespace ui
