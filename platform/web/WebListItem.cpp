/*
 * Numbers the items of a list and draws their numbered markers in place of the layout engine's own
 * text. The first item rendered walks its parent's children and numbers every WebListItem among
 * them, so its siblings skip the walk. Drawing reads those numbers, so render has to come first.
 * While the engine paints the rest of the item its marker style is switched off, and drawMarker
 * then writes what listMarkerText gives for the number and style.
 */
#include "platform/web/WebListItem.h"

#include "platform/web/WebPageMakingBudget.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <utility>
#include <vector>

namespace ui {

namespace {

// Takes the largest value that still fits, again and again; the subtractive pairs stand in the
// table, so they need no special case. 1994 takes 1000, 900, 90 and 4 and gives mcmxciv. Each
// subtraction adds letters, so the caller's limit of 3999 also bounds the length.
std::string roman(std::int64_t n, bool upper)
{
    static constexpr std::array<std::pair<int, const char*>, 13> kDigits { { { 1000, "m" }, { 900, "cm" },
        { 500, "d" }, { 400, "cd" }, { 100, "c" }, { 90, "xc" }, { 50, "l" }, { 40, "xl" }, { 10, "x" }, { 9, "ix" },
        { 5, "v" }, { 4, "iv" }, { 1, "i" } } };
    std::string out;
    for (auto [value, letters] : kDigits) {
        for (; n >= value; n -= value)
            out += letters;
    }
    if (upper)
        std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return out;
}

// a, b, ... z, aa, ab, ...: from 1 on.
std::string alphabetic(std::int64_t n, const std::vector<std::string>& letters)
{
    std::string out;
    const auto base = std::int64_t(letters.size());
    // These digits have no zero, hence the n - 1 in both places. With 26 letters, 28 gives 27 % 26
    // = 1, a b, then n becomes 27 / 26 = 1, which puts an a in front: ab.
    for (; n > 0; n = (n - 1) / base)
        out.insert(0, letters[std::size_t((n - 1) % base)]);
    return out;
}

}  // namespace

std::string listMarkerText(std::int64_t number, litehtml::list_style_type type)
{
    switch (type) {
    case litehtml::list_style_type_decimal_leading_zero:
        // Pads 0 to 9 alone: 7 reads 07, while 10 and -3 stay as they are.
        return number >= 0 && number < 10 ? "0" + std::to_string(number) : std::to_string(number);
    case litehtml::list_style_type_lower_roman:
    case litehtml::list_style_type_upper_roman:
        if (number >= 1 && number <= 3999)
            return roman(number, type == litehtml::list_style_type_upper_roman);
        // Numbers out of the style's range leave the switch for the decimal text at the end, so
        // 4000 reads 4000.
        break;
    case litehtml::list_style_type_lower_alpha:
    case litehtml::list_style_type_lower_latin:
    case litehtml::list_style_type_upper_alpha:
    case litehtml::list_style_type_upper_latin:
        if (number >= 1) {
            bool upper = type == litehtml::list_style_type_upper_alpha || type == litehtml::list_style_type_upper_latin;
            static const std::vector<std::string> lower = [] {
                std::vector<std::string> v;
                for (char c = 'a'; c <= 'z'; ++c)
                    v.emplace_back(1, c);
                return v;
            }();
            static const std::vector<std::string> capital = [] {
                std::vector<std::string> v;
                for (char c = 'A'; c <= 'Z'; ++c)
                    v.emplace_back(1, c);
                return v;
            }();
            return alphabetic(number, upper ? capital : lower);
        }
        break;
    case litehtml::list_style_type_lower_greek:
        if (number >= 1) {
            // With 24 letters the second round starts earlier than in latin: 24 reads ω and 25
            // reads αα.
            static const std::vector<std::string> greek { "α", "β", "γ", "δ", "ε", "ζ", "η", "θ", "ι", "κ", "λ", "μ",
                "ν", "ξ", "ο", "π", "ρ", "σ", "τ", "υ", "φ", "χ", "ψ", "ω" };
            return alphabetic(number, greek);
        }
        break;
    default: break;
    }
    return std::to_string(number);
}

WebListItem::WebListItem(const std::shared_ptr<litehtml::document>& doc)
    : litehtml::html_tag(doc)
{
}

int WebListItem::render(int x, int y, int max_width, bool second_pass)
{
    // An item may be rendered more than once; the flag keeps the walk to one for the list, where a
    // walk for each item would cost the square of its length.
    if (!m_numbered) {
        const WebPageMakingBudget::HeldStops held;
        // The list's items numbered in one walk: the engine's start, then
        // one more for each <li> (a hostile `start` is kept in range by
        // the markup's bound; 64 bits take the rest).
        if (auto list = parent()) {
            const char* start = list->get_attr("start");
            // A number too long for 64 bits saturates in strtoll before the clamp. A start of
            // 9999999999 becomes 2147483647, and the next item is 2147483648, which m_number still
            // holds.
            std::int64_t number = start ? std::clamp<std::int64_t>(std::strtoll(start, nullptr, 10), -kMaxListNumber,
                                              kMaxListNumber)
                                        : 1;
            for (std::size_t k = 0; k < list->get_children_count(); ++k) {
                // Words and spaces between the items are children too; the cast passes over them
                // without using up a number.
                if (auto* item = dynamic_cast<WebListItem*>(list->get_child(int(k)).get())) {
                    item->m_number = number++;
                    item->m_numbered = true;
                }
            }
        }
        m_numbered = true;
    }
    return html_tag::render(x, y, max_width, second_pass);
}

void WebListItem::draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip)
{
    // The engine's drawing inside too: the style taken away around it must
    // come back.
    const WebPageMakingBudget::HeldStops held;
    // The engine's enum puts the styles without a number (none, circle, disc, square) below
    // armenian; their markers stay the engine's to draw.
    if (m_display != litehtml::display_list_item || m_list_style_type < litehtml::list_style_type_armenian) {
        html_tag::draw(hdc, x, y, clip);
        return;
    }
    // The engine would write the number itself, whatever its size: it
    // draws the rest, we the marker.
    const litehtml::list_style_type type = m_list_style_type;
    m_list_style_type = litehtml::list_style_type_none;
    html_tag::draw(hdc, x, y, clip);
    // Has to come back before drawMarker, which reads the style again through markerText.
    m_list_style_type = type;
    litehtml::position pos = m_pos;
    pos.x += x;
    pos.y += y;
    // The marker stands in the item's lines, left of its box.
    if (clip && (pos.bottom() <= clip->top() || pos.top() >= clip->bottom()))
        return;
    auto* container = get_document()->container();
    const bool clips = m_overflow > litehtml::overflow_visible;
    // Taken once into a constant so that set_clip and del_clip stay paired; an unmatched clip
    // would outlast this item.
    if (clips)
        container->set_clip(pos, litehtml::border_radiuses(), true, true);
    drawMarker(hdc, pos);
    if (clips)
        container->del_clip();
}

void WebListItem::drawMarker(litehtml::uint_ptr hdc, const litehtml::position& pos)
{
    // Where the engine puts a numbered marker: two spaces left of the
    // item's box, the text ending one space in.
    auto* container = get_document()->container();
    litehtml::list_marker marker;
    marker.font = get_font();
    marker.color = get_color("color", true, litehtml::web_color(0, 0, 0));
    marker.marker_type = m_list_style_type;
    marker.index = int(std::clamp<std::int64_t>(m_number, -kMaxListNumber, kMaxListNumber));
    const int space = container->text_width(" ", marker.font);
    marker.pos.x = pos.x - space * 2;
    marker.pos.y = pos.y;
    marker.pos.width = space;
    marker.pos.height = line_height();
    std::string text = markerText();
    const int width = container->text_width(text.c_str(), marker.font);
    litehtml::position at = marker.pos;
    // Aligned by its right end, so the dots line up and longer numbers grow leftwards. With a
    // space of 4 and the box at 100, the marker's place runs from 92 to 96, and a text 18 wide
    // starts at 78.
    at.x = marker.pos.right() - width;
    at.width = width;
    container->draw_text(hdc, text.c_str(), marker.font, marker.color, at);
}

}  // namespace ui
