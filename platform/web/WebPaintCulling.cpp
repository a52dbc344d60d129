#include "platform/web/WebPaintCulling.h"

#include "platform/web/WebPageBoxes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_map>

namespace ui {

namespace {

bool isTable(litehtml::style_display display)
{
    return display == litehtml::display_table || display == litehtml::display_inline_table;
}

// What lies between a table and its cells.
bool isTablePart(litehtml::style_display display)
{
    return display == litehtml::display_table_row_group || display == litehtml::display_table_header_group
        || display == litehtml::display_table_footer_group || display == litehtml::display_table_row;
}

}  // namespace

bool WebPaintCulling::holdsOthers(const litehtml::element& element) { return element.get_children_count() > 0; }

bool WebPaintCulling::isPositioned(const litehtml::element& element)
{
    // A word or a space is never positioned itself (and asking the engine
    // for a text's position type costs it a walk up the tree).
    return element.get_display() != litehtml::display_inline_text && element.is_positioned();
}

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
    return boxReach(element, originY);
}

WebPaintCulling::Reach WebPaintCulling::boxReach(litehtml::element& element, int originY)
{
    const litehtml::position box = borderBoxOf(element);
    return { placeOnPage(originY, box.top()), placeOnPage(originY, (long long)box.y + box.height) };
}

int WebPaintCulling::drawnFrom(const litehtml::element& element, int originY)
{
    if (element.get_display() == litehtml::display_inline_text)
        return originY;
    return boxOriginOnPage(element, litehtml::position(0, originY, 0, 0)).y;
}

WebPaintCulling::WebPaintCulling(litehtml::element& root)
    : m_root(&root)
{
    auto widen = [](Reach& reach, const Reach& by) {
        reach.top = std::min(reach.top, by.top);
        reach.bottom = std::max(reach.bottom, by.bottom);
    };
    // After the elements they hold, without recursion: a hostile page nests
    // tens of thousands deep.
    struct Open {
        std::size_t slot;  // its place in m_holders
        std::size_t next;  // its next child
    };
    std::vector<Open> open;
    // Only an element that holds others is started: the engine's elements
    // that do are all tags (a style element's own children are never
    // shown).
    auto start = [&](litehtml::element& element, int originY, Painted painted) {
        auto* tag = static_cast<litehtml::html_tag*>(&element);
        originY = drawnFrom(element, originY);
        // A table's row groups and rows are placed, as its cells are, from
        // the table's content.
        const bool part = painted == Painted::Grid && isTablePart(element.get_display());
        const int childOriginY = part ? originY : placeOnPage(originY, element.get_position().y);
        const std::size_t children = tag->children().size();
        std::uint32_t entries = kNone;
        if (children > kFoundByPosition) {
            entries = std::uint32_t(m_byPosition.size());
            m_byPosition.resize(m_byPosition.size() + children, Entry { -1, INT_MIN, INT_MAX });
        }
        open.push_back({ m_holders.size(), 0 });
        m_holders.push_back(
            { tag, ownReach(element, originY), Reach { INT_MAX, INT_MIN }, 0, childOriginY, painted, entries, kNone });
    };
    auto paintedAs = [](const litehtml::element& child, Painted parent) {
        const auto display = child.get_display();
        if (parent == Painted::Whole)
            return Painted::Whole;
        if (parent == Painted::Grid) {
            if (isTablePart(display))
                return Painted::Grid;
            // A cell and a caption are painted as blocks are; what else a
            // table holds, whole.
            const bool box = display == litehtml::display_table_cell || display == litehtml::display_table_caption;
            return box ? Painted::Box : Painted::Whole;
        }
        return isTable(display) ? Painted::Grid : Painted::Box;
    };
    start(root, 0, isTable(root.get_display()) ? Painted::Grid : Painted::Box);
    while (!open.empty()) {
        Open& at = open.back();
        auto& children = m_holders[at.slot].element->children();
        if (at.next < children.size()) {
            const std::size_t index = at.next++;
            litehtml::element* child = children[index].get();
            // What is not shown is not painted, nor anything inside it.
            if (!child || !child->is_visible())
                continue;
            const std::size_t parentSlot = at.slot;
            if (holdsOthers(*child)) {
                start(*child, m_holders[parentSlot].childOriginY, paintedAs(*child, m_holders[parentSlot].painted));
                continue;
            }
            Holder& parent = m_holders[parentSlot];
            // Most of a page's elements are words and spaces: each lies
            // where its box is, in its parent's flow.
            const bool word = child->get_display() == litehtml::display_inline_text;
            const Reach reach =
                word ? boxReach(*child, parent.childOriginY) : ownReach(*child, drawnFrom(*child, parent.childOriginY));
            widen(!word && isPositioned(*child) ? parent.placed : parent.flow, reach);
            if (parent.entries != kNone)
                m_byPosition[parent.entries + index] = { -1, reach.bottom, reach.top };
            continue;
        }
        const std::size_t slot = at.slot;
        open.pop_back();
        Holder& holder = m_holders[slot];
        holder.inside = std::uint32_t(m_holders.size() - slot - 1);
        if (holder.entries != kNone) {
            Entry* entry = m_byPosition.data() + holder.entries;
            const std::size_t count = holder.element->children().size();
            for (std::size_t i = 1; i < count; ++i)
                entry[i].bottomSoFar = std::max(entry[i].bottomSoFar, entry[i - 1].bottomSoFar);
            for (std::size_t i = count - 1; i-- > 0;)
                entry[i].topFromHere = std::min(entry[i].topFromHere, entry[i + 1].topFromHere);
        }
        if (holder.painted == Painted::Grid && isTable(holder.element->get_display()))
            fileRows(slot);
        if (open.empty())
            break;
        Reach all = holder.flow;
        widen(all, holder.placed);
        Holder& parent = m_holders[open.back().slot];
        // A positioned element is painted, with all it holds, in the
        // positioned elements' pass; the flow's passes pass over it.
        if (isPositioned(*holder.element)) {
            widen(parent.placed, all);
        } else {
            widen(parent.flow, holder.flow);
            widen(parent.placed, holder.placed);
        }
        if (parent.entries != kNone)
            m_byPosition[parent.entries + open.back().next - 1] = { std::int32_t(slot), all.bottom, all.top };
    }
}

bool WebPaintCulling::meets(const Reach& reach, long long from, long long to)
{
    return reach.top <= reach.bottom && reach.bottom >= from && reach.top <= to;
}

bool WebPaintCulling::holderMeets(std::size_t slot, long long from, long long to) const
{
    const Holder& holder = m_holders[slot];
    return meets(holder.flow, from, to) || meets(holder.placed, from, to);
}

WebPaintCulling::Reach WebPaintCulling::holderReach(std::size_t slot) const
{
    const Holder& holder = m_holders[slot];
    return { std::min(holder.flow.top, holder.placed.top), std::max(holder.flow.bottom, holder.placed.bottom) };
}

void WebPaintCulling::fileRows(std::size_t slot)
{
    auto* table = dynamic_cast<WebTableRows*>(m_holders[slot].element);
    litehtml::table_grid* grid = table ? table->grid() : nullptr;
    if (!grid || grid->rows_count() <= 0)
        return;
    // Its row groups, rows and cells, by element: the grid holds elements.
    std::unordered_map<const litehtml::element*, std::size_t> filed;
    const std::size_t end = slot + 1 + m_holders[slot].inside;
    for (std::size_t at = slot + 1; at < end;) {
        filed.emplace(m_holders[at].element, at);
        at += m_holders[at].painted == Painted::Grid ? 1 : 1 + m_holders[at].inside;
    }
    const int originY = m_holders[slot].childOriginY;
    const auto first = m_byRow.size();
    const int count = grid->rows_count();
    m_byRow.resize(first + std::size_t(count));
    Entry* entry = m_byRow.data() + first;
    for (int row = 0; row < count; ++row) {
        std::int32_t holder = -1;
        if (const auto found = filed.find(grid->row(row).el_row.get()); found != filed.end())
            holder = std::int32_t(found->second);
        // A row reaches where its cells do (the engine leaves a row's own
        // box unplaced and paints its background on its cells' boxes); a
        // cell is painted from the row it starts in, however far it spans.
        Reach reach { INT_MAX, INT_MIN };
        for (int col = 0; col < grid->cols_count(); ++col) {
            litehtml::table_cell* cell = grid->cell(col, row);
            if (!cell || !cell->el)
                continue;
            const auto found = filed.find(cell->el.get());
            const Reach cellReach = found == filed.end() ? boxReach(*cell->el, originY) : holderReach(found->second);
            reach.top = std::min(reach.top, cellReach.top);
            reach.bottom = std::max(reach.bottom, cellReach.bottom);
        }
        entry[row] = { holder, reach.bottom, reach.top };
    }
    for (int i = 1; i < count; ++i)
        entry[i].bottomSoFar = std::max(entry[i].bottomSoFar, entry[i - 1].bottomSoFar);
    for (int i = count - 1; i-- > 0;)
        entry[i].topFromHere = std::min(entry[i].topFromHere, entry[i + 1].topFromHere);
    m_holders[slot].rows = std::uint32_t(m_tables.size());
    m_tables.push_back({ table, std::uint32_t(first), std::uint32_t(count) });
}

std::pair<std::size_t, std::size_t> WebPaintCulling::reaching(
    const Entry* entries, std::size_t count, long long from, long long to)
{
    const std::size_t first =
        std::partition_point(entries, entries + count, [&](const Entry& e) { return e.bottomSoFar < from; }) - entries;
    const std::size_t end =
        std::partition_point(entries, entries + count, [&](const Entry& e) { return e.topFromHere <= to; }) - entries;
    return { first, end };
}

WebPaintCulling::Passed WebPaintCulling::passOutside(double top, double bottom) const
{
    Passed passed;
    if (m_holders.empty() || m_holders.front().element != m_root)
        return passed;
    const long long from = (long long)std::floor(top) - kMargin, to = (long long)std::ceil(bottom) + kMargin;
    // The holders whose children are looked at: the root's, then those of
    // each child kept that holds others.
    std::vector<std::size_t> open { 0 };
    litehtml::elements_vector kept;
    auto cutTo = [&](const Holder& holder, litehtml::elements_vector shown) {
        passed.m_cut.emplace_back(holder.element, std::move(holder.element->children()));
        holder.element->children() = std::move(shown);
    };
    // Whether the holder filed at `slot` is the child met (else the tree is
    // not as laid out: the rest is painted as it is).
    auto filed = [&](std::size_t slot, const litehtml::element* child) {
        return slot < m_holders.size() && m_holders[slot].element == child;
    };
    while (!open.empty()) {
        const std::size_t slot = open.back();
        open.pop_back();
        const Holder& holder = m_holders[slot];
        const auto& children = holder.element->children();
        if (holder.painted == Painted::Whole)
            continue;
        if (holder.rows != kNone) {
            // Only the rows found by position are painted, and of them the
            // cells that reach the area with what they hold.
            const Table& table = m_tables[holder.rows];
            const Entry* entries = m_byRow.data() + table.first;
            const auto [first, end] = reaching(entries, table.count, from, to);
            table.rows->paintRows(int(first), int(std::max(first, end)));
            passed.m_rowsHeld.push_back(table.rows);
            for (std::size_t row = first; row < end; ++row) {
                if (entries[row].holder >= 0)
                    open.push_back(std::size_t(entries[row].holder));
            }
        }
        if (holder.painted == Painted::Grid) {
            // Every cell and caption is painted from the grid: one far from
            // the area is painted empty. (Of a table of ours, only its
            // captions are left to look at.)
            const bool rowsFound = holder.rows != kNone;
            std::size_t next = slot + 1;
            for (const auto& child : children) {
                if (!child || !child->is_visible() || !holdsOthers(*child))
                    continue;
                if (!filed(next, child.get()))
                    break;
                const Holder& inner = m_holders[next];
                const bool lookedAt = !rowsFound || child->get_display() == litehtml::display_table_caption;
                if (lookedAt && (inner.painted == Painted::Grid || holderMeets(next, from, to)))
                    open.push_back(next);
                else if (lookedAt && inner.painted == Painted::Box)
                    cutTo(inner, {});
                next += 1 + inner.inside;
            }
            continue;
        }
        bool cut = false;
        kept.clear();
        auto leafMeets = [&](litehtml::element& child) {
            return meets(ownReach(child, drawnFrom(child, holder.childOriginY)), from, to);
        };
        if (holder.entries != kNone) {
            const Entry* entries = m_byPosition.data() + holder.entries;
            const std::size_t count = children.size();
            const auto [first, end] = reaching(entries, count, from, to);
            for (std::size_t i = first; i < end; ++i) {
                const auto& child = children[i];
                const Entry& entry = entries[i];
                if (!child || !child->is_visible()) {
                    kept.push_back(child);
                } else if (entry.holder >= 0 && filed(std::size_t(entry.holder), child.get())) {
                    if (holderMeets(std::size_t(entry.holder), from, to)) {
                        kept.push_back(child);
                        open.push_back(std::size_t(entry.holder));
                    }
                } else if (entry.holder >= 0 || holdsOthers(*child) || leafMeets(*child)) {
                    kept.push_back(child);
                }
            }
            cut = kept.size() != count;
        } else {
            std::size_t next = slot + 1;
            bool lost = false;
            for (const auto& child : children) {
                if (lost || !child || !child->is_visible()) {
                    kept.push_back(child);
                    continue;
                }
                if (!holdsOthers(*child)) {
                    if (leafMeets(*child))
                        kept.push_back(child);
                    else
                        cut = true;
                    continue;
                }
                if (!filed(next, child.get())) {
                    lost = true;
                    kept.push_back(child);
                    continue;
                }
                if (holderMeets(next, from, to)) {
                    kept.push_back(child);
                    open.push_back(next);
                } else {
                    cut = true;
                }
                next += 1 + m_holders[next].inside;
            }
        }
        if (cut)
            cutTo(holder, std::exchange(kept, {}));
    }
    return passed;
}

WebPaintCulling::Passed::Passed(Passed&& other) noexcept
    : m_cut(std::move(other.m_cut))
    , m_rowsHeld(std::move(other.m_rowsHeld))
{
    other.m_cut.clear();
    other.m_rowsHeld.clear();
}

WebPaintCulling::Passed::~Passed()
{
    for (auto& [element, children] : m_cut)
        element->children() = std::move(children);
    for (WebTableRows* table : m_rowsHeld)
        table->paintAllRows();
}

}  // namespace ui
