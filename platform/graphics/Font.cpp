/*
 * Builds font values from a name or a size, and leaves installed families and line heights to the
 * Pango helpers.
 */
#include "platform/graphics/Font.h"

#include "platform/graphics/PangoSupport.h"

#include <sstream>

namespace cg {

Font Font::systemFont(double size) { return { kSystemFamily, size, false }; }

Font Font::boldSystemFont(double size) { return { kSystemFamily, size, true }; }

Font Font::named(std::string_view name, double size)
{
    bool bold = name.find("Bold") != std::string_view::npos || name.find("bold") != std::string_view::npos;
    // Without a '-', find() gives npos and the whole name is the family.
    std::string_view family = name.substr(0, name.find('-'));
    // Only the family is replaced: "-Bold" has an empty one, yet gives the system family in bold.
    if (family.empty() || !isFontFamilyInstalled(family))
        family = kSystemFamily;
    return { std::string(family), size, bold };
}

double Font::lineHeight() const { return cachedLineHeight(*this); }

bool Font::isInstalled(std::string_view family)
{
    return isFontFamilyInstalled(family);
}

std::string Font::description() const
{
    std::ostringstream out;
    out << m_family << (m_bold ? " Bold " : " ") << m_size;
    return out.str();
}

}  // namespace cg
