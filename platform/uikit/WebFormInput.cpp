/*
 * Turns a form's input element into ordinary text the layout engine can draw, and answers what the
 * field sends with its form. Text typed earlier comes in through the constructor and from then on
 * outranks the page's value attribute, both in the styled attributes and in value(). Once the
 * attributes are in, parse_attributes picks the shown text by type and appends it as a child.
 */
#include "platform/uikit/WebFormInput.h"

#include <litehtml/el_text.h>

#include <algorithm>
#include <cctype>

namespace ui {

namespace {

// Buttons without a value read as on the platform in Chinese.
constexpr const char* kSubmitLabel = "提交";
constexpr const char* kResetLabel = "重置";

// The unsigned char parameter matters: tolower is undefined for negative values, which UTF-8 bytes
// can be where char is signed.
std::string lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

}  // namespace

WebFormInput::WebFormInput(const std::shared_ptr<litehtml::document>& doc, int index, std::optional<std::string> typed)
    : litehtml::html_tag(doc)
    , m_index(index)
    , m_typed(std::move(typed))
{
    // Before the page's attributes come (which set_attr then keeps from the
    // value), so the style sheet sees the typed text as the field's value.
    if (m_typed && !m_typed->empty())
        litehtml::html_tag::set_attr("value", m_typed->c_str());
}

void WebFormInput::set_attr(const litehtml::tchar_t* name, const litehtml::tchar_t* value)
{
    // Holds for empty typed text too: a field the user emptied then has no value attribute at all,
    // so its placeholder shows instead of the page's value.
    if (m_typed && name && lowercase(name) == "value")
        return;
    litehtml::html_tag::set_attr(name, value);
}

bool WebFormInput::takesTyping() const
{
    std::string t = type();
    return t == "text" || t == "password" || t == "search" || t == "tel" || t == "email" || t == "number"
        || t == "url";
}

std::string WebFormInput::value() const { return m_typed.value_or(get_attr("value", "")); }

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
    // The attribute's presence counts, not its content, so checked="" is submitted as well.
    if (t == "checkbox" || t == "radio")
        return get_attr("checked") != nullptr;
    return true;
}

void WebFormInput::parse_attributes()
{
    litehtml::html_tag::parse_attributes();
    if (m_labelled)
        return;
    // Set before the early return below, so a second parse neither adds another text child nor
    // looks at the type again.
    m_labelled = true;
    std::string t = type();
    const char* value = get_attr("value");
    std::string shown;
    if (t == "hidden" || t == "image")
        return;
    // An empty value counts as none: a submit button with value="" reads kSubmitLabel, while a
    // plain button gets an empty string and ends up with the non-breaking space.
    if (t == "submit" || t == "reset" || t == "button")
        shown = value && *value ? value : t == "reset" ? kResetLabel : t == "submit" ? kSubmitLabel : "";
    else if (t == "checkbox")
        shown = get_attr("checked") ? "☑" : "☐";
    else if (t == "radio")
        shown = get_attr("checked") ? "◉" : "○";
    else if (t == "password")
        for (std::size_t i = 0, n = std::min<std::size_t>(value ? std::string(value).size() : 0, 64); i < n; ++i)
            shown += "•";
    else
        shown = value && *value ? value : get_attr("placeholder", "");
    // A non-breaking space keeps an empty field one line high.
    if (shown.empty())
        shown = "\u00a0";
    auto doc = get_document();
    if (doc)
        appendChild(std::make_shared<litehtml::el_text>(shown.c_str(), doc));
}

}  // namespace ui
