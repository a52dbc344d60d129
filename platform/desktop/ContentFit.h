#pragma once
// Where the view kit's screen (points) sits in the desktop window (pixels):
// at one scale on both axes, as large as the window allows, centred, with
// bars where the window's shape is not the screen's. Positions in the
// window go back to points through the same placement, so a tap lands on
// what is drawn under it at any size. Arithmetic only: no display.

#include "platform/uikit/Geometry.h"

namespace desktop {

class ContentFit {
public:
    // The scales a window starts at, largest first: whole and half pixels
    // per point.
    static constexpr double kStartScales[] = { 2, 1.5, 1 };

    // The scale a window starts at on a display whose usable area is
    // `usable` pixels: the largest of kStartScales, none above the device's
    // own, at which the whole screen fits; where none does, the scale at
    // which it just fits. The device's scale when the area is unknown
    // (empty).
    static double startScale(ui::Size points, double deviceScale, ui::Size usable);

    // The screen in a window of this many pixels.
    static ContentFit inWindow(ui::Size points, int windowWidth, int windowHeight);
    // The screen at this scale in a window of just its size.
    static ContentFit atScale(ui::Size points, double scale);

    ContentFit() = default;

    ui::Size points() const { return m_points; }
    // Pixels per point; 0 when the window has no room for the screen.
    double scale() const { return m_scale; }
    int windowWidth() const { return m_windowWidth; }
    int windowHeight() const { return m_windowHeight; }
    // The screen's pixels in the window, whole pixels, inside the window.
    ui::Rect content() const { return m_content; }

    // A window position in pixels as a position on the screen in points
    // (outside the screen's bounds in a bar).
    ui::Point toPoints(ui::Point pixel) const;

private:
    ui::Size m_points;
    double m_scale { 0 };
    int m_windowWidth { 0 };
    int m_windowHeight { 0 };
    ui::Rect m_content;
};

}  // namespace desktop
