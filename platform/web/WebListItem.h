#pragma once
// List items numbered and their markers drawn by our own code: the layout
// engine writes a roman number of any size itself (a list that starts at
// two billion is two million "M") and counts the items in an int that a
// page's `start` overflows. Internal to WebPage.

#include <litehtml/litehtml.h>

#include <cstdint>
#include <memory>
#include <string>

namespace ui {

// The number of a list item drawn with a style: decimal, roman (1 to 3999),
// alphabetic (latin or greek, from 1); any other number, and any other
// style, in decimals, as browsers do. Without the trailing dot.
std::string listMarkerText(std::int64_t number, litehtml::list_style_type type);

// The `start` of a list, kept within an int as browsers keep it; the
// numbers after it count on in 64 bits.
constexpr std::int64_t kMaxListNumber = 2147483647;

// An <li>: numbered as the engine numbers it (the list's `start` and the
// <li>s before it) without overflow, and its numbered marker drawn by
// listMarkerText where the engine would draw its own text.
class WebListItem final : public litehtml::html_tag {
public:
    explicit WebListItem(const std::shared_ptr<litehtml::document>& doc);

    int render(int x, int y, int max_width, bool second_pass = false) override;
    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override;

    std::int64_t number() const { return m_number; }
    // Shown with a number (a list item with a numbered style), as laid out.
    bool isNumbered() const
    {
        return m_display == litehtml::display_list_item && m_list_style_type >= litehtml::list_style_type_armenian;
    }
    // The marker drawn for it.
    std::string markerText() const { return listMarkerText(m_number, m_list_style_type) + "."; }

private:
    void drawMarker(litehtml::uint_ptr hdc, const litehtml::position& pos);

    std::int64_t m_number { 0 };
    bool m_numbered { false };
};

}  // namespace ui
