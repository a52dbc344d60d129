/*
 * Holds an input's shown text as an engine text whose string can be replaced and measured again in
 * place, and draws it unless the container leaves it out.
 */
#include "platform/web/WebFieldText.h"

#include "platform/web/WebPageContainer.h"
#include "platform/web/WebPageMakingBudget.h"

namespace ui {

namespace {

const litehtml::web_color kPlaceholderColor(0x99, 0x99, 0x99);

}  // namespace

WebFieldText::WebFieldText(const std::string& text, const std::shared_ptr<litehtml::document>& doc)
    : litehtml::el_text(text.c_str(), doc)
{
}

void WebFieldText::setText(const std::string& text)
{
    m_text = text;
    m_transformed_text.clear();
    // The placeholder path in drawText picks the transformed copy while this flag is set, so it
    // has to fall together with the cleared copy.
    m_use_transformed = false;
    // Transforms and measures the new text as a parse would.
    parse_styles(true);
}

void WebFieldText::draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip)
{
    const WebPageMakingBudget::HeldStops held;
    // The page's only container is ours.
    auto* container = static_cast<WebPageContainer*>(get_document()->container());
    if (container->leavesOut(*this, x, y))
        return;
    drawText(hdc, x, y, clip);
    container->drewText();
}

void WebFieldText::drawText(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip)
{
    auto field = parent();
    // A placeholder without a parent has no field font to draw with, so the engine draws it like
    // any other text.
    if (!m_placeholder || !field) {
        litehtml::el_text::draw(hdc, x, y, clip);
        return;
    }
    litehtml::position pos = m_pos;
    pos.x += x;
    pos.y += y;
    if (pos.does_intersect(clip))
        get_document()->container()->draw_text(
            hdc, (m_use_transformed ? m_transformed_text : m_text).c_str(), field->get_font(), kPlaceholderColor, pos);
}

}  // namespace ui
