#include "platform/uikit/WebFieldText.h"

namespace ui {

WebFieldText::WebFieldText(const std::string& text, const std::shared_ptr<litehtml::document>& doc)
    : litehtml::el_text(text.c_str(), doc)
{
}

void WebFieldText::setText(const std::string& text)
{
    m_text = text;
    m_transformed_text.clear();
    m_use_transformed = false;
    // Transforms and measures the new text as a parse would.
    parse_styles(true);
}

}  // namespace ui
