// Any markup parses, lays out at a phone's width, draws and answers a tap
// without a crash or a hang; its bounded form never nests deeper than the
// bound allows.
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/WebPage.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>

BRENMOOR_FUZZ_TARGET(WebPage)
{
    std::string_view html(reinterpret_cast<const char*>(data), size);
    ui::WebPage page(html, "http://127.0.0.1/page", [](const std::string& url) {
        if (url.empty())
            std::abort();
    });
    page.layout(320, 480);
    if (page.width() < 320 || page.height() < 0 || page.boxNesting() > ui::WebPage::kMaxBoxNesting)
        std::abort();
    static auto context = cg::RasterContext::make({ 320, 480 });
    page.draw(*context, { 0, 0, 320, 480 });
    (void)page.navigationAt({ 10, 10 });
    (void)page.text();
    return 0;
}
