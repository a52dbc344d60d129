#include "tests/fuzz/FuzzTarget.h"
#include "ui/ExpandedColor.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

// Colour text (hexadecimal, names and "{r, g, b, a}") never misreads; what
// reads as "{...}" writes back as text that reads again.
BRENMOOR_FUZZ_TARGET(ColorText)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto hex = ui::ExpandedColor::withHexString(text); hex && hex->rgbHex() > 0xFFFFFF)
        std::abort();
    ui::ExpandedColor::searchForColorByName(text);
    auto color = ui::ExpandedColor::withString(text);
    if (!color)
        return 0;
    auto written = color->stringFromColor();
    if (!written || !ui::ExpandedColor::withString(*written))
        std::abort();
    return 0;
}
