#include "platform/desktop/ContentFit.h"

#include <algorithm>
#include <cmath>

namespace desktop {

namespace {

// The whole pixels a length of points fills at a scale, no more than a
// raster has. A last pixel the screen covers only in part is left out: shown,
// it would be a dim line along the screen's edge.
int wholePixels(double points, double scale)
{
    return static_cast<int>(std::clamp(std::floor(points * scale + 1e-6), 0.0, 32767.0));
}

// The scale at which the screen just fits the area.
double scaleFilling(ui::Size points, double width, double height)
{
    return std::min(width / points.width, height / points.height);
}

}  // namespace

double ContentFit::startScale(ui::Size points, double deviceScale, ui::Size usable)
{
    if (!(points.width > 0 && points.height > 0) || !(usable.width > 0 && usable.height > 0))
        return deviceScale;
    for (double scale : kStartScales) {
        if (scale > deviceScale)
            continue;
        if (points.width * scale <= usable.width + 1e-6 && points.height * scale <= usable.height + 1e-6)
            return scale;
    }
    return std::min(deviceScale, scaleFilling(points, usable.width, usable.height));
}

ContentFit ContentFit::inWindow(ui::Size points, int windowWidth, int windowHeight)
{
    ContentFit fit;
    fit.m_points = points;
    fit.m_windowWidth = std::max(windowWidth, 0);
    fit.m_windowHeight = std::max(windowHeight, 0);
    if (!(points.width > 0 && points.height > 0) || windowWidth <= 0 || windowHeight <= 0)
        return fit;
    fit.m_scale = scaleFilling(points, windowWidth, windowHeight);
    const int width = std::min(windowWidth, wholePixels(points.width, fit.m_scale));
    const int height = std::min(windowHeight, wholePixels(points.height, fit.m_scale));
    fit.m_content = { double((windowWidth - width) / 2), double((windowHeight - height) / 2), double(width),
        double(height) };
    return fit;
}

ContentFit ContentFit::atScale(ui::Size points, double scale)
{
    ContentFit fit;
    fit.m_points = points;
    if (!(points.width > 0 && points.height > 0) || !(scale > 0))
        return fit;
    fit.m_scale = scale;
    fit.m_windowWidth = wholePixels(points.width, scale);
    fit.m_windowHeight = wholePixels(points.height, scale);
    fit.m_content = { 0, 0, double(fit.m_windowWidth), double(fit.m_windowHeight) };
    return fit;
}

ui::Point ContentFit::toPoints(ui::Point pixel) const
{
    if (m_scale <= 0)
        return { -1, -1 };
    return { (pixel.x - m_content.minX()) / m_scale, (pixel.y - m_content.minY()) / m_scale };
}

}  // namespace desktop
