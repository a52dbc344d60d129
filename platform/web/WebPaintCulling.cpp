#include "platform/web/WebPaintCulling.h"

#include "platform/web/WebPageBoxes.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace ui {

bool WebPaintCulling::holdsOthers(const litehtml::element& element) { return element.get_children_count() > 0; }

WebPaintCulling::Reach WebPaintCulling::ownReach(litehtml::element& element, int originY)
{
    Reach reach { INT_MAX, INT_MIN };
    if (element.get_display() == litehtml::display_inline && holdsOthers(element)) {
        litehtml::position::vector boxes;
        element.get_inline_boxes(boxes);
        for (const auto& box : boxes) {
            reach.top = std::min(reach.top, placeOnPage(originY, box.top()));
            reach.bottom = std::max(reach.bottom, placeOnPage(originY, (long long)box.y + box.height));
        }
        return reach;
    }
    const litehtml::position box = borderBoxOf(element);
    return { placeOnPage(originY, box.top()), placeOnPage(originY, (long long)box.y + box.height) };
}

WebPaintCulling::WebPaintCulling(litehtml::element& root)
    : m_root(&root)
{
    // After the elements they hold, without recursion: a hostile page nests
    // tens of thousands deep. Filed in the order a paint's walk meets them.
    struct Open {
        litehtml::element* element;
        int childOriginY;  // where the content it holds starts on the page
        std::size_t next;  // its next child
        std::size_t slot;  // its place in m_holders
    };
    auto widen = [](Reach& reach, const Reach& by) {
        reach.top = std::min(reach.top, by.top);
        reach.bottom = std::max(reach.bottom, by.bottom);
    };
    std::vector<Open> open;
    auto start = [&](litehtml::element& element, int originY) {
        originY = drawnFrom(element, originY);
        open.push_back({ &element, placeOnPage(originY, element.get_position().y), 0, m_holders.size() });
        m_holders.push_back({ ownReach(element, originY), 0 });
    };
    start(root, 0);
    while (!open.empty()) {
        Open& at = open.back();
        if (at.next < at.element->get_children_count()) {
            auto child = at.element->get_child(int(at.next++));
            // What is not shown is not painted, nor anything inside it.
            if (!child || !child->is_visible())
                continue;
            if (holdsOthers(*child))
                start(*child, at.childOriginY);
            else
                widen(m_holders[at.slot].reach, ownReach(*child, drawnFrom(*child, at.childOriginY)));
            continue;
        }
        const Open done = at;
        open.pop_back();
        Holder& holder = m_holders[done.slot];
        holder.inside = m_holders.size() - done.slot - 1;
        if (!open.empty())
            widen(m_holders[open.back().slot].reach, holder.reach);
    }
}

int WebPaintCulling::drawnFrom(const litehtml::element& element, int originY)
{
    // A word or a space stands where its line does (and asking the engine
    // for a text's position type costs it a walk up the tree).
    if (element.get_display() == litehtml::display_inline_text)
        return originY;
    // The engine paints a fixed element from the view's top left, which is
    // the page's as it lays it out: its ancestors reach there too, so that
    // the paint's walk comes to it.
    return element.get_element_position() == litehtml::element_position_fixed ? 0 : originY;
}

WebPaintCulling::Passed WebPaintCulling::passOutside(double top, double bottom) const
{
    Passed passed;
    const long long from = (long long)std::floor(top) - kMargin, to = (long long)std::ceil(bottom) + kMargin;
    auto outside = [&](const Reach& reach) { return reach.bottom < from || reach.top > to; };
    // From the root down through what reaches the area, in the order the
    // holders were filed; a table is painted whole or passed over whole
    // (its cells stand where its grid puts them).
    struct Open {
        litehtml::element* element;
        int childOriginY;
        std::size_t next;
    };
    std::vector<Open> open { { m_root, placeOnPage(0, m_root->get_position().y), 0 } };
    std::size_t slot = 1;  // the next holder met
    while (!open.empty()) {
        Open& at = open.back();
        if (at.next >= at.element->get_children_count()) {
            open.pop_back();
            continue;
        }
        auto child = at.element->get_child(int(at.next++));
        if (!child || !child->is_visible())
            continue;
        const bool holds = holdsOthers(*child);
        if (holds && slot >= m_holders.size())
            break;  // not as laid out: the rest is painted
        const Reach reach = holds ? m_holders[slot].reach : ownReach(*child, drawnFrom(*child, at.childOriginY));
        const std::size_t inside = holds ? m_holders[slot].inside : 0;
        slot += holds ? 1 : 0;
        if (outside(reach)) {
            child->skip(true);
            passed.m_skipped.push_back(child.get());
            slot += inside;
            continue;
        }
        const auto display = child->get_display();
        if (!holds)
            continue;
        if (display == litehtml::display_table || display == litehtml::display_inline_table)
            slot += inside;
        else
            open.push_back(
                { child.get(), placeOnPage(drawnFrom(*child, at.childOriginY), child->get_position().y), 0 });
    }
    return passed;
}

WebPaintCulling::Passed::Passed(Passed&& other) noexcept
    : m_skipped(std::move(other.m_skipped))
{
    other.m_skipped.clear();
}

WebPaintCulling::Passed::~Passed()
{
    for (auto* element : m_skipped)
        element->skip(false);
}

}  // namespace ui
