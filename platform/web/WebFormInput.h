#pragma once
// A form's <input> in a page: the layout engine knows no form controls, so
// the field carries its shown text as a child (a button's label, a field's
// value or placeholder, a password as dots, a box for a check box) and
// the page's style sheet draws it as a box. What the user typed into a
// field is kept by the page (its container), by the field's index, and
// stands for the page's value in what the field shows and what its form
// sends; typing changes the shown text in place (showValue), as the
// field's box does not depend on it. Internal to WebPage.
//
// A field one types into is as wide as HTML makes it whatever it holds:
// its CSS width when the page gives one, else `size` characters (20 when
// the page names none or no valid number), a character being the width of
// "0" in the field's font (the CSS `ch`). Its text is clipped to its box
// and scrolls inside it: a value (the page's or what the user typed) too
// long for it shows its end, where the caret stands and typing goes; a
// placeholder shows its start.

#include <litehtml/litehtml.h>

#include <optional>
#include <string>

namespace ui {

class WebFieldText;
class WebPageContainer;

class WebFormInput final : public litehtml::html_tag {
public:
    // `index` counts the page's inputs in document order; the container
    // keeps what the user typed into them.
    WebFormInput(const std::shared_ptr<litehtml::document>& doc, int index, const WebPageContainer& container);

    void parse_attributes() override;
    void parse_styles(bool is_reparse = false) override;
    int render(int x, int y, int max_width, bool second_pass = false) override;

    int index() const { return m_index; }
    // "text" when the page names no type; lower case.
    std::string type() const;
    // A field one types a line into (text, password, search and the like).
    bool takesTyping() const;
    // What the field holds: the typed text, else the page's value.
    std::string value() const;
    // A submit button, or an image button, sends its form.
    bool submits() const;
    // Whether the field goes with its form: named, not a button, and a
    // check box or radio button only when it is checked.
    bool isSubmitted() const;

    // The field's width in characters: its `size`, else 20.
    int sizeInCharacters() const;
    // Where the caret stands, from the left of the field's content box, as
    // laid out: after the value once there is one, before the placeholder
    // otherwise.
    int caretOffset() const;

    // Shows the field's value as it is now (typed since it was laid out),
    // in place: measured, and placed as a layout would place it.
    void showValue();
    // The text it shows, as a child element (a hidden input has none).
    WebFieldText* textChild() const;

private:
    // What the field shows: its value, a password's dots, the placeholder
    // while it holds nothing, a password's too (`placeholder` then set), a
    // button's label.
    std::string shownText(bool* placeholder = nullptr) const;
    // Scrolls the text within the field: a value too long for it shows its
    // end, where the caret stands; a placeholder its start.
    void scrollText();

    int m_index;
    const WebPageContainer& m_container;
    bool m_labelled { false };
};

}  // namespace ui
