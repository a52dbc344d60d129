/*
 * Builds a new value from the settings on each call; a size that is not above 0 and below 10000,
 * NaN included, falls back to 320 by 480.
 */
#include "platform/uikit/Screen.h"

#include "platform/foundation/Configuration.h"

namespace ui {

Screen Screen::main()
{
    auto& config = ns::Configuration::shared();
    double width = config.real("device.screenWidth", 320);
    double height = config.real("device.screenHeight", 480);
    double scale = config.real("device.scale", 2);
    // A broken setting must not give an empty screen.
    if (!(width > 0 && width < 10000))
        width = 320;
    if (!(height > 0 && height < 10000))
        height = 480;
    // Exactly 0 has its own meaning, so it is taken out before the range test below, which would
    // turn it into 2.
    if (scale == 0)
        return Screen({ 0, 0, width, height }, 1, false);
    if (!(scale >= 1 && scale <= 4))
        scale = 2;
    return Screen({ 0, 0, width, height }, scale, true);
}

cg::Rect Screen::applicationFrame() const
{
    return { 0, kStatusBarHeight, m_bounds.width(), m_bounds.height() - kStatusBarHeight };
}

}  // namespace ui
