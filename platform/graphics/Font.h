#pragma once
// A font: family, size in points and weight. The platform's system font is
// "DejaVu Sans" here; text in it that the family cannot show (Chinese) falls
// back to "WenQuanYi Zen Hei", so no glyph renders as a box.
//
// Fonts are plain values, usable from any thread.

#include <string>
#include <string_view>

namespace cg {

class Font {
public:
    static Font systemFont(double size);
    static Font boldSystemFont(double size);
    // A font by the platform's font name ("Helvetica-Bold", "DejaVu Serif"):
    // the part before a '-' names the family and "Bold" in the name asks for
    // the bold weight. A family not installed here gives the system family.
    static Font named(std::string_view name, double size);

    Font() : Font(systemFont(12)) {}

    const std::string& family() const { return m_family; }
    double pointSize() const { return m_size; }
    bool isBold() const { return m_bold; }

    // Ascent plus descent: the height of one line of text.
    double lineHeight() const;

    // Whether fontconfig knows the family (case-insensitive).
    static bool isInstalled(std::string_view family);

    // "DejaVu Sans Bold 14".
    std::string description() const;

    bool operator==(const Font&) const = default;

    static constexpr const char* kSystemFamily = "DejaVu Sans";
    static constexpr const char* kFallbackFamily = "WenQuanYi Zen Hei";

private:
    Font(std::string family, double size, bool bold) : m_family(std::move(family)), m_size(size), m_bold(bold) {}

    std::string m_family;
    double m_size { 12 };
    bool m_bold { false };
};

}  // namespace cg
