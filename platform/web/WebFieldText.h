#pragma once
// The text a form's <input> shows (a field's value or placeholder, a
// password as dots, a button's label): a text of the layout engine's that
// takes a new text in place, so that what is typed shows at the next frame
// without the page being parsed or laid out again, whatever that costs. A
// placeholder is drawn in grey, whatever the field's colour, as browsers
// draw one. Internal to WebPage.

#include <litehtml/litehtml.h>
#include <litehtml/el_text.h>

#include <memory>
#include <string>

namespace ui {

class WebFieldText final : public litehtml::el_text {
public:
    WebFieldText(const std::string& text, const std::shared_ptr<litehtml::document>& doc);

    // Takes the text and measures it in its field's font (on the calling
    // thread's fonts); its place is its field's to set.
    void setText(const std::string& text);
    void setPlaceholder(bool placeholder) { m_placeholder = placeholder; }
    // Its width as last measured.
    int width() const { return m_size.width; }

    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override;

private:
    void drawText(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip);

    bool m_placeholder { false };
};

}  // namespace ui
