#pragma once
// Whether a press on a page opens the link painted where it lands: the page
// painted from its top, each link in a colour of its own, is read pixel by
// pixel beside the page's press index.

#include "platform/graphics/RasterContext.h"
#include "platform/web/WebPage.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace testsupport {

struct PressedAsPainted {
    long compared { 0 };
    long differing { 0 };
    // The first point that differs, with what is painted and pressed there.
    std::string first;
};

// `linkPainted` says, of a colour (0xRRGGBB), the reference of the link
// painted in it, "" for what opens nothing, or nothing for a colour that
// does not tell (such points are not compared). A press on a text field or
// a submitting control is compared with no colour: a link's colour may
// show around it.
inline PressedAsPainted comparePressWithPaint(const ui::WebPage& page, const cg::RasterContext& painted,
    const std::function<std::optional<std::string>(std::uint32_t)>& linkPainted, int step = 1)
{
    PressedAsPainted result;
    const auto index = page.pressIndex();
    const cg::RasterContext::Pixels pixels = painted.pixels();
    if (!index || !pixels.data)
        return result;
    for (int y = 0; y < pixels.height; y += step) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(pixels.data) + y * pixels.stride);
        for (int x = 0; x < pixels.width; x += step) {
            const std::uint32_t argb = row[x];
            if ((argb >> 24) != 0xFF)
                continue;
            const std::optional<std::string> expected = linkPainted(argb & 0xFFFFFF);
            if (!expected)
                continue;
            const ui::WebPressIndex::Target* target = index->at({ x + 0.5, y + 0.5 });
            using Kind = ui::WebPressIndex::Target::Kind;
            if (target && (target->kind == Kind::TextField || target->kind == Kind::Submitter))
                continue;
            const std::string pressed = target && target->kind == Kind::Link ? target->url : std::string();
            ++result.compared;
            if (pressed == *expected)
                continue;
            if (result.differing++ == 0)
                result.first = std::to_string(x) + "," + std::to_string(y) + ": painted '" + *expected + "', pressed '"
                    + pressed + "'";
        }
    }
    return result;
}

}  // namespace testsupport
