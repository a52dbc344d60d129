// Any markup parses, lays out at a phone's width, draws and answers a tap
// without a crash or a hang (or is given up past its making budget); its
// bounded form never nests deeper than the bound allows.
#include "platform/graphics/RasterContext.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageTestAccess.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <optional>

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
    (void)page.navigationAt({ 10, 10 });
    if (const auto* target = page.pressIndex()->at({ 10, 10 }))
        (void)page.navigation(*target);
    (void)page.text();
    return 0;
}
