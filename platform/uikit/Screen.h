#pragma once
// The main screen: its size in points and its scale, from the settings
// "device.screenWidth" (320), "device.screenHeight" (480; 568 for the taller
// phone) and "device.scale" (2). Read on every call, so a test can switch
// phones by changing the setting.

#include "platform/graphics/Geometry.h"

namespace ui {

class Screen {
public:
    static Screen main();

    cg::Rect bounds() const { return m_bounds; }
    double scale() const { return m_scale; }
    // The bounds less the 20-point status bar at the top.
    cg::Rect applicationFrame() const;

    static constexpr double kStatusBarHeight = 20;

private:
    Screen(cg::Rect bounds, double scale) : m_bounds(bounds), m_scale(scale) {}

    cg::Rect m_bounds;
    double m_scale { 2 };
};

}  // namespace ui
