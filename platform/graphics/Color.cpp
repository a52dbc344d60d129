/*
 * Converts packed and 0 to 255 colour values to unit components, and compares and prints colours.
 */
#include "platform/graphics/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace cg {

Color Color::fromRGB(std::uint32_t packed, double alpha)
{
    // 0xFF8000 splits into 255, 128 and 0, which become 1, about 0.502 and 0.
    return fromRGB255((packed >> 16) & 0xFF, (packed >> 8) & 0xFF, packed & 0xFF, alpha);
}

Color Color::fromRGB255(double red, double green, double blue, double alpha)
{
    return { red / 255, green / 255, blue / 255, alpha };
}

bool Color::isNear(const Color& o, double tolerance) const
{
    return std::abs(m_red - o.m_red) <= tolerance && std::abs(m_green - o.m_green) <= tolerance
        && std::abs(m_blue - o.m_blue) <= tolerance && std::abs(m_alpha - o.m_alpha) <= tolerance;
}

std::string Color::description() const
{
    // Clamping first keeps each value within two hex digits; 0.5 gives 127.5, which rounds to 128
    // and prints as 80.
    auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    char text[16];
    // Alpha is tested after rounding, so 0.999 (254.7, hence 255) counts as opaque.
    if (byte(m_alpha) == 255)
        std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(m_red), byte(m_green), byte(m_blue));
    else
        std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", byte(m_red), byte(m_green), byte(m_blue), byte(m_alpha));
    return text;
}

std::ostream& operator<<(std::ostream& out, const Color& c) { return out << c.description(); }

}  // namespace cg
