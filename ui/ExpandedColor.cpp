/*
 * Builds colours from numbers, hexadecimal text, names or brace text, and reads, prints and
 * combines them. Hexadecimal text and table entries both go through scanHex and withRGBHex, while
 * withName puts a locked, process-wide cache before the table search. Reading as RGB goes through
 * getRed, which spreads a monochrome white over three channels and refuses other models; the
 * arithmetic rests on it and passes that refusal on as an empty result. Colours are not changed in
 * place: each operation returns a new one. Construction does not clamp components, so values
 * outside 0..1 can reach the readers.
 */
#include "ui/ExpandedColor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace ui {

// The search relies on this exact form: a comma before each name, the first included, then "#" and
// six digits, with no spaces. An entry added without its leading comma would not be found.
const char* const ExpandedColor::kColorNameTable =
    ",aliceblue#f0f8ff,antiquewhite#faebd7,aqua#00ffff,aquamarine#7fffd4,azure#f0ffff"
    ",beige#f5f5dc,bisque#ffe4c4,black#000000,blanchedalmond#ffebcd,blue#0000ff"
    ",blueviolet#8a2be2,brown#a52a2a,burlywood#deb887,cadetblue#5f9ea0,chartreuse#7fff00"
    ",chocolate#d2691e,coral#ff7f50,cornflowerblue#6495ed,cornsilk#fff8dc,crimson#dc143c"
    ",cyan#00ffff,darkblue#00008b,darkcyan#008b8b,darkgoldenrod#b8860b,darkgray#a9a9a9"
    ",darkgreen#006400,darkgrey#a9a9a9,darkkhaki#bdb76b,darkmagenta#8b008b"
    ",darkolivegreen#556b2f,darkorange#ff8c00,darkorchid#9932cc,darkred#8b0000"
    ",darksalmon#e9967a,darkseagreen#8fbc8f,darkslateblue#483d8b,darkslategray#2f4f4f"
    ",darkslategrey#2f4f4f,darkturquoise#00ced1,darkviolet#9400d3,deeppink#ff1493"
    ",deepskyblue#00bfff,dimgray#696969,dimgrey#696969,dodgerblue#1e90ff,firebrick#b22222"
    ",floralwhite#fffaf0,forestgreen#228b22,fuchsia#ff00ff,gainsboro#dcdcdc,ghostwhite#f8f8ff"
    ",gold#ffd700,goldenrod#daa520,gray#808080,green#008000,greenyellow#adff2f,grey#808080"
    ",honeydew#f0fff0,hotpink#ff69b4,indianred#cd5c5c,indigo#4b0082,ivory#fffff0,khaki#f0e68c"
    ",lavender#e6e6fa,lavenderblush#fff0f5,lawngreen#7cfc00,lemonchiffon#fffacd"
    ",lightblue#add8e6,lightcoral#f08080,lightcyan#e0ffff,lightgoldenrodyellow#fafad2"
    ",lightgray#d3d3d3,lightgreen#90ee90,lightgrey#d3d3d3,lightpink#ffb6c1,lightsalmon#ffa07a"
    ",lightseagreen#20b2aa,lightskyblue#87cefa,lightslategray#778899,lightslategrey#778899"
    ",lightsteelblue#b0c4de,lightyellow#ffffe0,lime#00ff00,limegreen#32cd32,linen#faf0e6"
    ",magenta#ff00ff,maroon#800000,mediumaquamarine#66cdaa,mediumblue#0000cd"
    ",mediumorchid#ba55d3,mediumpurple#9370db,mediumseagreen#3cb371,mediumslateblue#7b68ee"
    ",mediumspringgreen#00fa9a,mediumturquoise#48d1cc,mediumvioletred#c71585"
    ",midnightblue#191970,mintcream#f5fffa,mistyrose#ffe4e1,moccasin#ffe4b5,navajowhite#ffdead"
    ",navy#000080,oldlace#fdf5e6,olive#808000,olivedrab#6b8e23,orange#ffa500,orangered#ff4500"
    ",orchid#da70d6,palegoldenrod#eee8aa,palegreen#98fb98,paleturquoise#afeeee"
    ",palevioletred#db7093,papayawhip#ffefd5,peachpuff#ffdab9,peru#cd853f,pink#ffc0cb"
    ",plum#dda0dd,powderblue#b0e0e6,purple#800080,red#ff0000,rosybrown#bc8f8f,royalblue#4169e1"
    ",saddlebrown#8b4513,salmon#fa8072,sandybrown#f4a460,seagreen#2e8b57,seashell#fff5ee"
    ",sienna#a0522d,silver#c0c0c0,skyblue#87ceeb,slateblue#6a5acd,slategray#708090"
    ",slategrey#708090,snow#fffafa,springgreen#00ff7f,steelblue#4682b4,tan#d2b48c,teal#008080"
    ",thistle#d8bfd8,tomato#ff6347,turquoise#40e0d0,violet#ee82ee,wheat#f5deb3,white#ffffff"
    ",whitesmoke#f5f5f5,yellow#ffff00,yellowgreen#9acd32";

namespace {

// The value 0..15 of a digit in either case, or -1, which the callers use as the end of the
// number.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a hexadecimal number at the start; none without a digit.
std::optional<std::uint32_t> scanHex(std::string_view text)
{
    std::size_t i = 0;
    // The prefix is skipped only when a digit follows it. Otherwise the scan starts at the "0", so
    // "0x" alone reads as 0 instead of failing.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && text.size() > 2
        && hexDigit(text[2]) >= 0)
        i = 2;
    std::uint32_t value = 0;
    bool any = false;
    // Each digit shifts the value by four bits. Above 0x0FFFFFFF the shift would lose the top
    // digit, so a ninth significant digit gives 0xFFFFFFFF, and further digits keep it there.
    for (; i < text.size() && hexDigit(text[i]) >= 0; ++i) {
        // Too many digits for 32 bits saturate, as the platform's scanner does.
        value = value > 0x0FFFFFFFu ? 0xFFFFFFFFu : (value << 4) | static_cast<std::uint32_t>(hexDigit(text[i]));
        any = true;
    }
    if (!any)
        return std::nullopt;
    return value;
}

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// The cache of withName: a miss is remembered as an empty entry.
struct NameCache {
    std::mutex lock;
    // The transparent comparison std::less<> lets find take a string_view without building a
    // string. Entries are not removed, so the map grows with each new name asked for.
    std::map<std::string, std::optional<ExpandedColor>, std::less<>> colors;
};

NameCache& nameCache()
{
    // The initialisation of a function-local static is thread-safe, so the first calls may come
    // from several threads at once.
    static NameCache* cache = new NameCache;  // never destroyed: used from any thread
    return *cache;
}

}  // namespace

ExpandedColor::ExpandedColor(Model model, std::vector<double> components)
    : m_model(model)
    , m_components(std::move(components))
{
    // Fills short lists with 1.0, so a monochrome { 0.5 } becomes { 0.5, 1 }, opaque. The
    // accessors index RGB and monochrome components without a size check and depend on this
    // minimum. Other models keep what they were given, even an empty list.
    std::size_t needed = model == Model::RGB ? 4 : model == Model::Monochrome ? 2 : 0;
    if (m_components.size() < needed)
        m_components.resize(needed, 1.0);
}

ExpandedColor ExpandedColor::withRed(double red, double green, double blue, double alpha)
{
    return ExpandedColor(Model::RGB, { red, green, blue, alpha });
}

ExpandedColor ExpandedColor::withWhite(double white, double alpha)
{
    return ExpandedColor(Model::Monochrome, { white, alpha });
}

ExpandedColor ExpandedColor::withRGBHex(std::uint32_t hex)
{
    // Bits above the lower 24 are ignored, so 0xFF112233 gives the same colour as 0x112233.
    return withRed(((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0, 1);
}

std::optional<ExpandedColor> ExpandedColor::withHexString(std::string_view text)
{
    auto hex = scanHex(text);
    if (!hex)
        return std::nullopt;
    return withRGBHex(*hex);
}

std::optional<ExpandedColor> ExpandedColor::searchForColorByName(std::string_view name)
{
    // The comma and "#" force a whole-name match: ",red#" does not hit the end of "indianred". The
    // comparison is case-sensitive.
    std::string needle = "," + std::string(name) + "#";
    std::string_view table = kColorNameTable;
    auto at = table.find(needle);
    if (name.empty() || at == std::string_view::npos)
        return std::nullopt;
    // Exactly the six digits after the "#" are read, so the scan cannot run on into the next
    // entry.
    auto hex = scanHex(table.substr(at + needle.size(), 6));
    if (!hex)
        return std::nullopt;
    return withRGBHex(*hex);
}

std::optional<ExpandedColor> ExpandedColor::withName(std::string_view name)
{
    NameCache& cache = nameCache();
    // Held through the lookup, the search and the insertion, so two threads asking for the same
    // new name do not both search the table.
    std::lock_guard guard(cache.lock);
    // The stored value may itself be empty; a name known to be missing returns here without
    // another search.
    if (auto it = cache.colors.find(name); it != cache.colors.end())
        return it->second;
    auto found = searchForColorByName(name);
    cache.colors.emplace(std::string(name), found);
    return found;
}

// Accepts two or four finite numbers in braces. White space may stand before numbers, commas and
// the closing brace, but not before the opening brace or after the closing one. Values are not
// clamped.
std::optional<ExpandedColor> ExpandedColor::withString(std::string_view text)
{
    std::size_t i = 0;
    auto skipSpaces = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
            ++i;
    };
    auto expect = [&](char c) {
        if (i < text.size() && text[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    auto readFloat = [&](double& out) {
        skipSpaces();
        // strtod needs a terminated string, which a string_view does not promise, so the remaining
        // text is copied.
        std::string rest(text.substr(i));
        char* end = nullptr;
        out = std::strtod(rest.c_str(), &end);
        // An unmoved end pointer means there was no number. Overflow to infinity and the words
        // "inf" and "nan", which strtod accepts, are refused too.
        if (end == rest.c_str() || !std::isfinite(out))
            return false;
        // The end pointer belongs to the copy, so its distance from the start is what moves the
        // position in the original text.
        i += static_cast<std::size_t>(end - rest.c_str());
        return true;
    };
    std::vector<double> values;
    if (!expect('{'))
        return std::nullopt;
    double v = 0;
    if (!readFloat(v))
        return std::nullopt;
    values.push_back(v);
    // Stops at four values; a fifth leaves its comma unread and then fails the check for the
    // closing brace. A comma without a number after it fails at once.
    while (values.size() < 4) {
        skipSpaces();
        if (!expect(','))
            break;
        if (!readFloat(v))
            return std::nullopt;
        values.push_back(v);
    }
    skipSpaces();
    if (!expect('}') || i != text.size())
        return std::nullopt;
    if (values.size() == 4)
        return withRed(values[0], values[1], values[2], values[3]);
    if (values.size() == 2)
        return withWhite(values[0], values[1]);
    // One or three values are well formed but fit neither model.
    return std::nullopt;
}

ExpandedColor ExpandedColor::randomColor()
{
    // random() gives 0 to 2^31 - 1, so dividing by 2^31 gives a value from 0 up to but not
    // including 1.
    auto component = [] { return static_cast<double>(::random()) / 2147483648.0; };
    double r = component();
    double g = component();
    double b = component();
    return withRed(r, g, b, 1);
}

std::string ExpandedColor::colorSpaceString() const
{
    return colorSpaceString(static_cast<int>(m_model));
}

std::string ExpandedColor::colorSpaceString(int model)
{
    // Takes a plain int, so numbers outside the Model enumeration can be asked about and get the
    // default text.
    switch (model) {
    case -1: return "kCGColorSpaceModelUnknown";
    case 0: return "kCGColorSpaceModelMonochrome";
    case 1: return "kCGColorSpaceModelRGB";
    case 2: return "kCGColorSpaceModelCMYK";
    case 3: return "kCGColorSpaceModelLab";
    case 4: return "kCGColorSpaceModelDeviceN";
    case 5: return "kCGColorSpaceModelIndexed";
    case 6: return "kCGColorSpaceModelPattern";
    default: return "Not a valid color space";
    }
}

// Monochrome colours hold { white, alpha }, so white serves as red, green and blue, and alpha sits
// at index 1 instead of 3. Null pointers are skipped, which lets callers leave out the alpha.
bool ExpandedColor::getRed(double* red, double* green, double* blue, double* alpha) const
{
    if (!canProvideRGBComponents())
        return false;
    bool rgb = m_model == Model::RGB;
    const auto& c = m_components;
    if (red)
        *red = c[0];
    if (green)
        *green = rgb ? c[1] : c[0];
    if (blue)
        *blue = rgb ? c[2] : c[0];
    if (alpha)
        *alpha = rgb ? c[3] : c[1];
    return true;
}

double ExpandedColor::red() const
{
    // The first raw component whatever the model, so for models without RGB this is not a red
    // share. It is 0 when there are no components.
    return m_components.empty() ? 0 : m_components[0];
}

double ExpandedColor::green() const
{
    if (m_model == Model::RGB)
        return m_components[1];
    return red();
}

double ExpandedColor::blue() const
{
    if (m_model == Model::RGB)
        return m_components[2];
    return red();
}

double ExpandedColor::white() const
{
    // For an RGB colour this is the red component, not a brightness; colorByLuminanceMapping
    // computes that.
    return red();
}

double ExpandedColor::alpha() const
{
    if (m_model == Model::RGB)
        return m_components[3];
    if (m_model == Model::Monochrome)
        return m_components[1];
    // Other models are taken to keep alpha last; without components the colour counts as opaque.
    return m_components.empty() ? 1 : m_components.back();
}

std::optional<std::vector<double>> ExpandedColor::arrayFromRGBAComponents() const
{
    double r, g, b, a;
    if (!getRed(&r, &g, &b, &a))
        return std::nullopt;
    return std::vector<double> { r, g, b, a };
}

std::uint32_t ExpandedColor::rgbHex() const
{
    double r, g, b;
    // The result 0 is also what black gives; canProvideRGBComponents tells the two apart.
    if (!getRed(&r, &g, &b, nullptr))
        return 0;
    // Clamping keeps each channel within 0..255, so that it cannot carry into its neighbour in the
    // sum below. 0.5 gives 127.5, which lround takes to 128, or 0x80.
    auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(clamp01(v) * 255)); };
    return byte(r) * 65536 + byte(g) * 256 + byte(b);
}

std::string ExpandedColor::hexStringFromColor() const
{
    char text[16];
    // Alpha is not part of the text, and a model without RGB prints "000000".
    std::snprintf(text, sizeof text, "%06X", rgbHex());
    return text;
}

std::optional<std::string> ExpandedColor::stringFromColor() const
{
    // Sized for any value: a huge component must not be cut off.
    auto print = [](const char* format, auto... values) {
        // The first snprintf call writes nothing and returns the length without the terminator.
        // The second may write size() + 1 characters because a std::string has room for its
        // closing null.
        std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, format, values...)), '\0');
        std::snprintf(text.data(), text.size() + 1, format, values...);
        return text;
    };
    if (m_model == Model::Monochrome)
        return print("{%0.3f, %0.3f}", white(), alpha());
    if (m_model == Model::RGB)
        return print("{%0.3f, %0.3f, %0.3f, %0.3f}", red(), green(), blue(), alpha());
    return std::nullopt;
}

cg::Color ExpandedColor::color() const
{
    double r, g, b, a;
    if (!getRed(&r, &g, &b, &a))
        return cg::Color::clear();
    return { r, g, b, a };
}

std::optional<ExpandedColor> ExpandedColor::colorByLuminanceMapping() const
{
    double r, g, b, a;
    if (!getRed(&r, &g, &b, &a))
        return std::nullopt;
    // The weights add up to 1, so white stays 1 while pure green becomes 0.7152. The result is
    // monochrome and keeps the alpha.
    return withWhite(0.2126 * r + 0.7152 * g + 0.0722 * b, a);
}

// Applies one function to each channel and its value, alpha included. The result is RGB even when
// the receiver is monochrome. A caller that wants alpha left alone has to pass the value that is
// neutral for its function.
template <typename Combine>
std::optional<ExpandedColor> ExpandedColor::combined(const double (&values)[4], Combine combine) const
{
    double c[4];
    if (!getRed(&c[0], &c[1], &c[2], &c[3]))
        return std::nullopt;
    for (int i = 0; i < 4; ++i)
        c[i] = combine(c[i], values[i]);
    return withRed(c[0], c[1], c[2], c[3]);
}

std::optional<ExpandedColor> ExpandedColor::colorByMultiplyingBy(double r, double g, double b, double a) const
{
    // Clamped because factors may be above 1 or negative: 0.8 * 1.5 = 1.2 becomes 1.
    return combined({ r, g, b, a }, [](double c, double v) { return clamp01(c * v); });
}

std::optional<ExpandedColor> ExpandedColor::colorByAdding(double r, double g, double b, double a) const
{
    // Negative amounts darken, and the clamp stops them at 0: 0.2 - 0.5 becomes 0.
    return combined({ r, g, b, a }, [](double c, double v) { return clamp01(c + v); });
}

std::optional<ExpandedColor> ExpandedColor::colorByLighteningTo(double r, double g, double b, double a) const
{
    // Per channel, the larger value wins: 0.3 raised to 0.5 gives 0.5, while 0.7 stays. There is
    // no clamp, so a component above 1 remains so.
    return combined({ r, g, b, a }, [](double c, double v) { return std::max(c, v); });
}

std::optional<ExpandedColor> ExpandedColor::colorByDarkeningTo(double r, double g, double b, double a) const
{
    // The counterpart with the smaller value: 0.7 lowered to 0.5 gives 0.5, while 0.3 stays.
    return combined({ r, g, b, a }, [](double c, double v) { return std::min(c, v); });
}

std::optional<ExpandedColor> ExpandedColor::colorByMultiplyingBy(double f) const
{
    // Alpha factor 1 keeps the opacity: 0.5 turns { 1, 0.4, 0.2, 0.8 } into { 0.5, 0.2, 0.1, 0.8
    // }.
    return colorByMultiplyingBy(f, f, f, 1);
}

std::optional<ExpandedColor> ExpandedColor::colorByAdding(double f) const
{
    // Alpha gets 0 added, so only the three colour channels move.
    return colorByAdding(f, f, f, 0);
}

std::optional<ExpandedColor> ExpandedColor::colorByLighteningTo(double f) const
{
    // Alpha 0 is neutral for a maximum; 1 would make the result opaque.
    return colorByLighteningTo(f, f, f, 0);
}

std::optional<ExpandedColor> ExpandedColor::colorByDarkeningTo(double f) const
{
    // Alpha 1 is neutral for a minimum; 0 would make the result fully transparent.
    return colorByDarkeningTo(f, f, f, 1);
}

std::optional<ExpandedColor> ExpandedColor::colorByMultiplyingByColor(const ExpandedColor& color) const
{
    double r, g, b;
    // The argument's alpha is not asked for: here and in the three methods below only its colour
    // channels count, and the receiver's opacity stays.
    if (!color.getRed(&r, &g, &b, nullptr))
        return std::nullopt;
    return colorByMultiplyingBy(r, g, b, 1);
}

std::optional<ExpandedColor> ExpandedColor::colorByAddingColor(const ExpandedColor& color) const
{
    double r, g, b;
    if (!color.getRed(&r, &g, &b, nullptr))
        return std::nullopt;
    return colorByAdding(r, g, b, 0);
}

std::optional<ExpandedColor> ExpandedColor::colorByLighteningToColor(const ExpandedColor& color) const
{
    double r, g, b;
    if (!color.getRed(&r, &g, &b, nullptr))
        return std::nullopt;
    return colorByLighteningTo(r, g, b, 0);
}

std::optional<ExpandedColor> ExpandedColor::colorByDarkeningToColor(const ExpandedColor& color) const
{
    double r, g, b;
    if (!color.getRed(&r, &g, &b, nullptr))
        return std::nullopt;
    return colorByDarkeningTo(r, g, b, 1);
}

}  // namespace ui
