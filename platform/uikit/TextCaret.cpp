/*
 * Fills the caret's bar with one fixed colour, the same for every caller.
 */
#include "platform/uikit/TextCaret.h"

#include "platform/graphics/Context.h"

namespace ui {

Color TextCaret::color() { return Color::fromRGB(0x1A5FB4); }

void TextCaret::draw(cg::Context& context, const Rect& caret)
{
    context.setFillColor(color());
    context.fillRect(caret);
}

}  // namespace ui
