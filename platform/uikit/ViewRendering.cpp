/*
 * Renders a view tree off screen. Both PNG functions go through renderView, so layout, the choice
 * of scale and a failed raster are dealt with there, and a null context ends them before any
 * encoding.
 */
#include "platform/uikit/ViewRendering.h"

#include "platform/graphics/RasterContext.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/View.h"

namespace ui {

std::unique_ptr<cg::RasterContext> renderView(View& view, double scale, ns::ErrorOut error)
{
    view.layoutIfNeeded();
    // Zero, a negative number or NaN all fail the test and take the main screen's scale.
    auto context = cg::RasterContext::make(view.bounds().size, scale > 0 ? scale : Screen::main().scale(), error);
    if (context)
        view.drawHierarchy(*context);
    return context;
}

std::optional<std::vector<std::uint8_t>> renderViewPNG(View& view, double scale, ns::ErrorOut error)
{
    auto context = renderView(view, scale, error);
    if (!context)
        return std::nullopt;
    return context->pngData(error);
}

bool writeViewPNG(View& view, const std::string& path, double scale, ns::ErrorOut error)
{
    auto context = renderView(view, scale, error);
    return context && context->writePNG(path, error);
}

}  // namespace ui
