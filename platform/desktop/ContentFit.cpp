#include "platform/desktop/ContentFit.h"

#include <algorithm>
#include <cmath>

namespace desktop {

namespace {

// Pixels a length of points covers at a scale, as the frame's raster
// counts them (a part of a pixel is a pixel), no more than a raster has.
int coveredPixels(double points, double scale)
{
    return static_cast<int>(std::clamp(std::ceil(points * scale - 1e-9), 0.0, 32767.0));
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
        if (coveredPixels(points.width, scale) <= usable.width && coveredPixels(points.height, scale) <= usable.height)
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
    const int width = std::min(windowWidth, coveredPixels(points.width, fit.m_scale));
    const int height = std::min(windowHeight, coveredPixels(points.height, fit.m_scale));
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
    fit.m_windowWidth = coveredPixels(points.width, scale);
    fit.m_windowHeight = coveredPixels(points.height, scale);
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
