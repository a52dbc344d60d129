#pragma once
// The main screen: its size in points and its scale, from the settings
// "device.screenWidth" (320), "device.screenHeight" (480; 568 for the taller
// phone) and "device.scale" (2; 0 for an old screen that cannot report a
// scale, which draws at 1). Read on every call, so a test can switch phones
// by changing the setting.

#include "platform/graphics/Geometry.h"

namespace ui {

class Screen {
public:
    static Screen main();

    cg::Rect bounds() const { return m_bounds; }
    double scale() const { return m_scale; }
    // False for a screen that cannot report its scale.
    bool reportsScale() const { return m_reportsScale; }
    // The bounds less the 20-point status bar at the top.
    cg::Rect applicationFrame() const;

    static constexpr double kStatusBarHeight = 20;

private:
    Screen(cg::Rect bounds, double scale, bool reportsScale)
        : m_bounds(bounds)
        , m_scale(scale)
        , m_reportsScale(reportsScale)
    {
    }

    cg::Rect m_bounds;
    double m_scale { 2 };
    bool m_reportsScale { true };
};

}  // namespace ui
