#pragma once
// A form's <input> in a page: the layout engine knows no form controls, so
// the field carries its shown text as a child (a button's label, a field's
// value or placeholder, a password as dots, a box for a check box) and
// the page's style sheet draws it as a box. Typing is not supported: a
// field submits the value the page gave it. Internal to WebPage.

#include <litehtml/litehtml.h>

#include <string>

namespace ui {

class WebFormInput final : public litehtml::html_tag {
public:
    explicit WebFormInput(const std::shared_ptr<litehtml::document>& doc);

    void parse_attributes() override;

    // "text" when the page names no type; lower case.
    std::string type() const;
    // A submit button, or an image button, sends its form.
    bool submits() const;
    // Whether the field goes with its form: named, not a button, and a
    // check box or radio button only when it is checked.
    bool isSubmitted() const;

private:
    bool m_labelled { false };
};

}  // namespace ui
