// Any markup parses, lays out at a phone's width, draws and answers a tap
// without a crash or a hang (or is given up past its making budget); its
// bounded form never nests deeper than the bound allows. Where nothing is
// drawn over anything else (no positioned, floated or clipping box) and no
// table is laid out, a press finds in the index what the engine's own
// lookup finds, field and navigation alike.
#include "platform/graphics/RasterContext.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageTestAccess.h"
#include "tests/fuzz/FuzzTarget.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Whether the markup may put a box over another (the engine's lookup then
// finds the innermost element, not what is drawn on top), or lay a table
// out, whose cells the engine's lookup does not always reach.
bool maySetBoxesOverOthers(std::string_view html)
{
    std::string lower(html);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* word : { "position", "float", "overflow", "z-index", "align", "margin", "table", "display" })
        if (lower.find(word) != std::string::npos)
            return true;
    return false;
}

}  // namespace

BRENMOOR_FUZZ_TARGET(WebPage)
{
    std::string_view html(reinterpret_cast<const char*>(data), size);
    // A page past its making budget is given up, as the web view gives it up.
    std::optional<ui::WebPage> made;
    try {
        made.emplace(html, "http://127.0.0.1/page", [](const std::string& url) {
            if (url.empty())
                std::abort();
        });
        made->layout(320, 480);
    } catch (const ui::WebPageStopped&) {
        return 0;
    }
    ui::WebPage& page = *made;
    if (page.width() < 320 || page.height() < 0 || ui::WebPageTestAccess::boxNesting(page) > ui::WebPage::kMaxBoxNesting)
        std::abort();
    static auto context = cg::RasterContext::make({ 320, 480 });
    page.draw(*context, { 0, 0, 320, 480 });
    const bool compared = !maySetBoxesOverOthers(html);
    for (double y = 0.5; y < 480; y += compared ? 48 : 480) {
        for (double x = 0.5; x < 320; x += compared ? 32 : 320) {
            const auto* target = page.pressIndex()->at({ x, y });
            std::optional<int> field;
            if (target && target->kind == ui::WebPressIndex::Target::Kind::TextField)
                field = target->index;
            auto navigation = target && !field ? page.navigation(*target) : std::nullopt;
            auto engines = page.navigationAt({ x, y });
            if (compared
                && (field != page.textFieldAt({ x, y })
                    || (navigation ? navigation->url : "") != (engines && !field ? engines->url : "")))
                std::abort();
        }
    }
    (void)page.text();
    return 0;
}
