#pragma once
// A view tree drawn away from the screen, laid out first: into a raster of
// its own at a scale (the main screen's when zero), as PNG bytes, or into a
// PNG file (the program's --snapshot, the layout render tool). Main thread.

#include "platform/foundation/Error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cg {
class RasterContext;
}

namespace ui {

class View;

std::unique_ptr<cg::RasterContext> renderView(View& view, double scale = 0, ns::ErrorOut error = nullptr);
std::optional<std::vector<std::uint8_t>> renderViewPNG(View& view, double scale = 0, ns::ErrorOut error = nullptr);
bool writeViewPNG(View& view, const std::string& path, double scale = 0, ns::ErrorOut error = nullptr);

}  // namespace ui
