#pragma once
// A device-RGB colour with alpha, each component from 0 to 1.

#include <cstdint>
#include <iosfwd>
#include <string>

namespace cg {

class Color {
public:
    constexpr Color() = default;  // clear
    constexpr Color(double red, double green, double blue, double alpha = 1.0)
        : m_red(red), m_green(green), m_blue(blue), m_alpha(alpha) {}

    // 0xRRGGBB, as the system writes its colour constants.
    static Color fromRGB(std::uint32_t packed, double alpha = 1.0);
    // Components 0 to 255; alpha 0 to 1.
    static Color fromRGB255(double red, double green, double blue, double alpha = 1.0);

    // The platform's named colours.
    static constexpr Color black() { return { 0, 0, 0 }; }
    static constexpr Color white() { return { 1, 1, 1 }; }
    static constexpr Color red() { return { 1, 0, 0 }; }
    static constexpr Color green() { return { 0, 1, 0 }; }
    static constexpr Color blue() { return { 0, 0, 1 }; }
    static constexpr Color yellow() { return { 1, 1, 0 }; }
    static constexpr Color magenta() { return { 1, 0, 1 }; }
    static constexpr Color cyan() { return { 0, 1, 1 }; }
    static constexpr Color orange() { return { 1, 0.5, 0 }; }
    static constexpr Color purple() { return { 0.5, 0, 0.5 }; }
    static constexpr Color brown() { return { 0.6, 0.4, 0.2 }; }
    static constexpr Color gray() { return { 0.5, 0.5, 0.5 }; }
    static constexpr Color lightGray() { return { 2.0 / 3, 2.0 / 3, 2.0 / 3 }; }
    static constexpr Color darkGray() { return { 1.0 / 3, 1.0 / 3, 1.0 / 3 }; }
    static constexpr Color clear() { return { 0, 0, 0, 0 }; }

    // Components (red, green, blue, alpha).
    double r() const { return m_red; }
    double g() const { return m_green; }
    double b() const { return m_blue; }
    double a() const { return m_alpha; }
    Color withAlpha(double alpha) const { return { m_red, m_green, m_blue, alpha }; }

    // Equal when every component is within the tolerance.
    bool isNear(const Color& other, double tolerance) const;
    // Within one step of an 8-bit channel, so a colour read back from a
    // pixel equals the colour that was drawn.
    bool operator==(const Color& other) const { return isNear(other, 1.0 / 255 + 1e-9); }

    // "#rrggbb" or "#rrggbbaa" when not opaque.
    std::string description() const;

private:
    double m_red { 0 };
    double m_green { 0 };
    double m_blue { 0 };
    double m_alpha { 0 };
};

std::ostream& operator<<(std::ostream&, const Color&);

}  // namespace cg
