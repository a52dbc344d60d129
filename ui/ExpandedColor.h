#pragma once
// A colour that knows its colour-space model, with construction from
// hexadecimal text, CSS colour names and "{r, g, b, a}" text, component
// access and component arithmetic. Components are 0..1; RGB colours hold
// red, green, blue and alpha, monochrome ones white and alpha. Only those
// two models can give RGB components; the operations that need them answer
// nothing (std::nullopt, 0 or false) for any other model.

#include "platform/graphics/Color.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class ExpandedColor {
public:
    // The platform's numbering of colour-space models.
    enum class Model { Unknown = -1, Monochrome = 0, RGB = 1, CMYK = 2, Lab = 3, DeviceN = 4, Indexed = 5, Pattern = 6 };

    // ---- Construction ----------------------------------------------------
    static ExpandedColor withRed(double red, double green, double blue, double alpha = 1);
    static ExpandedColor withWhite(double white, double alpha = 1);
    // Any model with its raw components (colours that give no RGB).
    ExpandedColor(Model model, std::vector<double> components);
    // 0xRRGGBB, alpha 1.
    static ExpandedColor withRGBHex(std::uint32_t hex);
    // A hexadecimal number at the start of the text, "0x" or "0X" allowed,
    // up to the first other character ("0x383838" and "383838" are the same;
    // "fff" is 0x000fff, not expanded). None without a hexadecimal digit;
    // a number too long for 32 bits reads as 0xFFFFFFFF (white).
    static std::optional<ExpandedColor> withHexString(std::string_view text);
    // A lower-case CSS colour keyword ("red", "grey"); looked-up names,
    // found or not, are remembered. Thread-safe.
    static std::optional<ExpandedColor> withName(std::string_view name);
    // The table search behind withName, without the cache.
    static std::optional<ExpandedColor> searchForColorByName(std::string_view name);
    // The inverse of stringFromColor: "{r, g, b, a}" or "{white, alpha}".
    static std::optional<ExpandedColor> withString(std::string_view text);
    static ExpandedColor randomColor();

    // ---- Reading ---------------------------------------------------------
    Model colorSpaceModel() const { return m_model; }
    std::string colorSpaceString() const;
    static std::string colorSpaceString(int model);
    bool canProvideRGBComponents() const { return m_model == Model::RGB || m_model == Model::Monochrome; }
    // Fills only the places given; false (filling nothing) without RGB.
    bool getRed(double* red, double* green, double* blue, double* alpha) const;
    double red() const;
    double green() const;
    double blue() const;
    double white() const;
    double alpha() const;
    std::optional<std::vector<double>> arrayFromRGBAComponents() const;
    // Components clamped to 0..1 and rounded to 0..255; 0 without RGB.
    std::uint32_t rgbHex() const;
    std::string hexStringFromColor() const;  // six upper-case digits
    std::optional<std::string> stringFromColor() const;
    // Drawable form (a model without RGB draws clear).
    cg::Color color() const;

    // ---- Arithmetic (none without RGB, in the receiver or the argument) --
    std::optional<ExpandedColor> colorByLuminanceMapping() const;
    std::optional<ExpandedColor> colorByMultiplyingBy(double red, double green, double blue, double alpha) const;
    std::optional<ExpandedColor> colorByAdding(double red, double green, double blue, double alpha) const;
    std::optional<ExpandedColor> colorByLighteningTo(double red, double green, double blue, double alpha) const;
    std::optional<ExpandedColor> colorByDarkeningTo(double red, double green, double blue, double alpha) const;
    std::optional<ExpandedColor> colorByMultiplyingBy(double f) const;
    std::optional<ExpandedColor> colorByAdding(double f) const;
    std::optional<ExpandedColor> colorByLighteningTo(double f) const;
    std::optional<ExpandedColor> colorByDarkeningTo(double f) const;
    std::optional<ExpandedColor> colorByMultiplyingByColor(const ExpandedColor& color) const;
    std::optional<ExpandedColor> colorByAddingColor(const ExpandedColor& color) const;
    std::optional<ExpandedColor> colorByLighteningToColor(const ExpandedColor& color) const;
    std::optional<ExpandedColor> colorByDarkeningToColor(const ExpandedColor& color) const;

    bool operator==(const ExpandedColor&) const = default;

    // The CSS colour keywords as ",name#rrggbb" entries in one text.
    static const char* const kColorNameTable;

private:
    template <typename Combine>
    std::optional<ExpandedColor> combined(const double (&values)[4], Combine combine) const;

    Model m_model { Model::RGB };
    std::vector<double> m_components;
};

}  // namespace ui
