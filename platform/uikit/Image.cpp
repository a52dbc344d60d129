/*
 * Finds, caches and draws images. A lookup by name tries files from the highest scale down and
 * keeps the outcome, found or not, in a process-wide cache under one mutex; images made from bytes
 * or a plain path bypass that cache. Copies share one decoded picture through a shared pointer,
 * and drawing depends on whether there is a picture, a placeholder or neither.
 */
#include "platform/uikit/Image.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/Screen.h"

#include <cmath>
#include <map>
#include <mutex>

namespace ui {

namespace {

std::mutex g_cacheMutex;
std::map<std::string, Image> g_cache;

// The files to try for a name, best first: "@3x"/"@2x" variants down from
// the scale, then the plain file. A name without an extension is a PNG.
std::vector<std::pair<std::string, double>> candidates(std::string_view name, double scale)
{
    std::string base(name);
    std::string extension = "png";
    // A dot in a folder's name ("Some.bundle/icon") starts no extension.
    const std::size_t slash = base.rfind('/');
    // A dot at the very end starts no extension either, so the name keeps it and still gets "png".
    if (std::size_t dot = base.rfind('.');
        dot != std::string::npos && dot + 1 < base.size() && (slash == std::string::npos || dot > slash)) {
        extension = base.substr(dot + 1);
        base.resize(dot);
    }
    std::vector<std::pair<std::string, double>> files;
    for (int s = static_cast<int>(std::lround(scale)); s >= 2; --s)
        files.emplace_back(base + "@" + std::to_string(s) + "x." + extension, s);
    files.emplace_back(base + "." + extension, 1);
    return files;
}

}  // namespace

Image::Image(const cg::Image& image)
    : m_image(image.isNull() ? nullptr : std::make_shared<const cg::Image>(image))
{
}

Image Image::named(std::string_view name)
{
    return named(name, ns::Bundle::main(), Screen::main().scale());
}

Image Image::named(std::string_view name, const ns::Bundle& bundle, double scale)
{
    std::string key = bundle.resourcePath().string() + "|" + std::string(name) + "|" + std::to_string(scale);
    // Held through the search and the decoding, so threads asking for the same new name wait for
    // one result instead of loading it twice.
    std::lock_guard lock(g_cacheMutex);
    if (auto cached = g_cache.find(key); cached != g_cache.end())
        return cached->second;

    Image image;
    image.m_name = name;
    for (auto& [file, fileScale] : candidates(name, scale)) {
        auto path = bundle.pathForResource(file, "", "images");
        if (!path)
            continue;
        ns::Error error;
        if (auto decoded = cg::Image::load(path->string(), fileScale, &error)) {
            image.m_image = std::make_shared<const cg::Image>(std::move(*decoded));
            break;
        }
        // A file that exists but cannot be decoded does not end the search: the next lower scale
        // is tried.
        ns::log("Image \"" + std::string(name) + "\": " + path->string() + " is not readable: "
            + error.localizedDescription());
    }
    if (!image.m_image) {
        // The placeholder is cached like a picture, so a file added later is not seen until
        // purgeCache().
        image.m_placeholder = true;
        ns::log("Image \"" + std::string(name) + "\" is missing; drawing a placeholder");
    }
    g_cache.emplace(std::move(key), image);
    return image;
}

Image Image::withData(const std::vector<std::uint8_t>& data, double scale)
{
    auto decoded = cg::Image::decode(data, scale);
    return decoded ? Image(*decoded) : Image();
}

Image Image::withContentsOfFile(const std::string& path)
{
    auto decoded = cg::Image::load(path);
    return decoded ? Image(*decoded) : Image();
}

void Image::purgeCache()
{
    std::lock_guard lock(g_cacheMutex);
    // Images already handed out keep their pixels, but a name loaded again gets a new pointer and
    // compares unequal to the old image.
    g_cache.clear();
}

Size Image::size() const
{
    return m_image ? m_image->size() : Size {};
}

double Image::scale() const
{
    return m_image ? m_image->scale() : 1;
}

void Image::drawInRect(cg::Context& context, const Rect& rect) const
{
    if (m_image) {
        context.drawImage(*m_image, rect);
        return;
    }
    if (!m_placeholder || rect.isEmpty())
        return;
    context.save();
    context.setFillColor(Color::fromRGB(0xD8D8D8));
    context.fillRect(rect);
    context.setStrokeColor(Color::fromRGB(0x909090));
    context.setLineWidth(1);
    // A one-point line straddles its path, so the half-point inset keeps the border inside the
    // rectangle.
    context.strokeRect(rect.insetBy(0.5, 0.5));
    context.beginPath();
    context.moveTo(rect.minX(), rect.minY());
    context.lineTo(rect.maxX(), rect.maxY());
    context.moveTo(rect.maxX(), rect.minY());
    context.lineTo(rect.minX(), rect.maxY());
    context.strokePath();
    context.restore();
}

}  // namespace ui
