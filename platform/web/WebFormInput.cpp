#include "platform/web/WebFormInput.h"

#include "platform/web/WebFieldText.h"
#include "platform/web/WebPageContainer.h"
#include "platform/web/WebPageMakingBudget.h"

#include <algorithm>
#include <cctype>

namespace ui {

namespace {

// Buttons without a value read as on the platform in Chinese.
constexpr const char* kSubmitLabel = "提交";
constexpr const char* kResetLabel = "重置";
// A field's width in characters when its page gives none (HTML's default
// `size`), and the most a page's own `size` is taken at.
constexpr int kDefaultSize = 20;
constexpr int kMaxSize = 1000;

std::string lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Characters, not bytes: a password shows a dot for each.
std::size_t characters(const std::string& text)
{
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

WebFormInput::WebFormInput(const std::shared_ptr<litehtml::document>& doc, int index, const WebPageContainer& container)
    : litehtml::html_tag(doc)
    , m_index(index)
    , m_container(container)
{
}

bool WebFormInput::takesTyping() const
{
    std::string t = type();
    return t == "text" || t == "password" || t == "search" || t == "tel" || t == "email" || t == "number"
        || t == "url";
}

std::string WebFormInput::value() const
{
    return m_container.typedText(m_index).value_or(get_attr("value", ""));
}

int WebFormInput::sizeInCharacters() const
{
    // HTML's rule: a valid integer above zero, else the default.
    const char* size = get_attr("size");
    if (!size)
        return kDefaultSize;
    std::string text = size;
    auto first = text.find_first_not_of(" \t\n\f\r");
    if (first == std::string::npos)
        return kDefaultSize;
    long value = 0;
    std::size_t i = first;
    if (text[i] == '+')
        ++i;
    std::size_t digits = i;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min<long>(value * 10 + (text[i] - '0'), kMaxSize);
    if (i == digits || value <= 0)
        return kDefaultSize;
    return int(value);
}

void WebFormInput::parse_styles(bool is_reparse)
{
    litehtml::html_tag::parse_styles(is_reparse);
    const WebPageMakingBudget::HeldStops held;
    if (!takesTyping())
        return;
    // Without a CSS width the field is `size` characters wide, not as wide
    // as its text.
    if (m_css_width.is_predefined()) {
        auto doc = get_document();
        int ch = doc && m_font ? doc->container()->text_width("0", m_font) : m_font_size / 2;
        int width = sizeInCharacters() * std::max(ch, 1);
        if (m_box_sizing == litehtml::box_sizing_border_box)
            width += m_css_padding.left.calc_percent(0) + m_css_padding.right.calc_percent(0)
                + m_css_borders.left.width.calc_percent(0) + m_css_borders.right.width.calc_percent(0);
        m_css_width.set_value(float(width), litehtml::css_units_px);
    }
    // Its text stays inside its box, and so out of the page's width.
    m_overflow = litehtml::overflow_hidden;
}

int WebFormInput::render(int x, int y, int max_width, bool second_pass)
{
    int width = litehtml::html_tag::render(x, y, max_width, second_pass);
    const WebPageMakingBudget::HeldStops held;
    if (takesTyping())
        scrollText();
    return width;
}

WebFieldText* WebFormInput::textChild() const
{
    return m_children.empty() ? nullptr : dynamic_cast<WebFieldText*>(m_children.front().get());
}

void WebFormInput::scrollText()
{
    auto* child = textChild();
    if (!child)
        return;
    // A value shows its end, where the caret stands, against the field's
    // right edge; a placeholder its start.
    litehtml::position& text = child->get_position();
    if (text.width > m_pos.width)
        text.x = value().empty() ? 0 : m_pos.width - text.width;
}

void WebFormInput::showValue()
{
    auto* child = textChild();
    if (!child || !takesTyping())
        return;
    bool placeholder = false;
    child->setText(shownText(&placeholder));
    child->setPlaceholder(placeholder);
    // Where the line would put it: the field's box, and so its line, does
    // not depend on its text.
    litehtml::position& text = child->get_position();
    text.width = child->width();
    std::string align = get_style_property("text-align", true, "left");
    if (align == "center")
        text.x = (m_pos.width - text.width) / 2;
    else if (align == "right")
        text.x = m_pos.width - text.width;
    else
        text.x = 0;
    scrollText();
}

int WebFormInput::caretOffset() const
{
    auto* child = textChild();
    if (value().empty() || !child)
        return 0;
    const litehtml::position& text = child->get_position();
    return text.x + text.width;
}

std::string WebFormInput::type() const
{
    const char* type = get_attr("type");
    return type && *type ? lowercase(type) : "text";
}

bool WebFormInput::submits() const
{
    std::string t = type();
    return t == "submit" || t == "image";
}

bool WebFormInput::isSubmitted() const
{
    const char* name = get_attr("name");
    if (!name || !*name)
        return false;
    std::string t = type();
    if (t == "submit" || t == "image" || t == "reset" || t == "button" || t == "file")
        return false;
    if (t == "checkbox" || t == "radio")
        return get_attr("checked") != nullptr;
    return true;
}

std::string WebFormInput::shownText(bool* placeholder) const
{
    std::string t = type();
    std::string value = this->value();
    std::string shown;
    if (t == "submit" || t == "reset" || t == "button")
        shown = !value.empty() ? value : t == "reset" ? kResetLabel : t == "submit" ? kSubmitLabel : "";
    else if (t == "checkbox")
        shown = get_attr("checked") ? "☑" : "☐";
    else if (t == "radio")
        shown = get_attr("checked") ? "◉" : "○";
    else if (t == "password" && !value.empty())
        for (std::size_t i = 0, n = std::min<std::size_t>(characters(value), 64); i < n; ++i)
            shown += "•";
    else if (!value.empty())
        shown = value;
    else {
        shown = get_attr("placeholder", "");
        if (placeholder)
            *placeholder = !shown.empty();
    }
    // A non-breaking space keeps an empty field one line high.
    if (shown.empty())
        shown = "\u00a0";
    return shown;
}

void WebFormInput::parse_attributes()
{
    litehtml::html_tag::parse_attributes();
    const WebPageMakingBudget::HeldStops held;
    if (m_labelled)
        return;
    m_labelled = true;
    std::string t = type();
    if (t == "hidden" || t == "image")
        return;
    auto doc = get_document();
    if (!doc)
        return;
    bool placeholder = false;
    auto text = std::make_shared<WebFieldText>(shownText(&placeholder), doc);
    text->setPlaceholder(placeholder);
    appendChild(text);
}

}  // namespace ui
