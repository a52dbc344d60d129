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
    // tens of thousands deep.
    struct Open {
        litehtml::element* element;
        int childOriginY;  // where the content it holds starts on the page
        std::size_t next;  // its next child
        Reach reach;
    };
    auto widen = [](Reach& reach, const Reach& by) {
        reach.top = std::min(reach.top, by.top);
        reach.bottom = std::max(reach.bottom, by.bottom);
    };
    std::vector<Open> open;
    auto start = [&](litehtml::element& element, int originY) {
        if (element.get_element_position() == litehtml::element_position_fixed)
            m_passNothing = true;
        open.push_back({ &element, placeOnPage(originY, element.get_position().y), 0, ownReach(element, originY) });
    };
    start(root, 0);
    while (!open.empty() && !m_passNothing) {
        Open& at = open.back();
        if (at.next < at.element->get_children_count()) {
            auto child = at.element->get_child(int(at.next++));
            // What is not shown is not painted, nor anything inside it.
            if (!child || !child->is_visible())
                continue;
            if (holdsOthers(*child))
                start(*child, at.childOriginY);
            else
                widen(at.reach, ownReach(*child, at.childOriginY));
            continue;
        }
        const Open done = at;
        open.pop_back();
        m_reach.emplace(done.element, done.reach);
        if (!open.empty())
            widen(open.back().reach, done.reach);
    }
    if (m_passNothing)
        m_reach.clear();
}

WebPaintCulling::Passed WebPaintCulling::passOutside(double top, double bottom) const
{
    Passed passed;
    if (m_passNothing)
        return passed;
    const long long from = (long long)std::floor(top) - kMargin, to = (long long)std::ceil(bottom) + kMargin;
    auto outside = [&](const Reach& reach) { return reach.bottom < from || reach.top > to; };
    // From the root down through what reaches the area; a table is painted
    // whole or passed over whole (its cells stand where its grid puts them).
    std::vector<std::pair<litehtml::element*, int>> pending { { m_root, placeOnPage(0, m_root->get_position().y) } };
    while (!pending.empty()) {
        auto [element, originY] = pending.back();
        pending.pop_back();
        const std::size_t children = element->get_children_count();
        for (std::size_t k = 0; k < children; ++k) {
            auto child = element->get_child(int(k));
            if (!child || !child->is_visible())
                continue;
            const bool holds = holdsOthers(*child);
            Reach reach;
            if (holds) {
                auto found = m_reach.find(child.get());
                // Not laid out with the rest: painted, as the engine would.
                if (found == m_reach.end())
                    continue;
                reach = found->second;
            } else {
                reach = ownReach(*child, originY);
            }
            if (outside(reach)) {
                child->skip(true);
                passed.m_skipped.push_back(child.get());
                continue;
            }
            const auto display = child->get_display();
            if (holds && display != litehtml::display_table && display != litehtml::display_inline_table)
                pending.emplace_back(child.get(), placeOnPage(originY, child->get_position().y));
        }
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
