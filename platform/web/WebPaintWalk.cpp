#include "platform/web/WebPaintWalk.h"

#include "platform/web/WebPageBoxes.h"

#include <algorithm>
#include <vector>

namespace ui {

namespace {

using Element = litehtml::element;
using Box = WebPaintWalk::Box;

// What is left to paint, in a stack: the next is the last.
struct Task {
    enum class Kind : std::uint8_t {
        Draw,  // the element's own box
        DrawnContext,  // its own box, then its stacking context
        // One pass of what its context paints itself: each is filed as it
        // comes to be painted, so that the stack never holds a whole
        // page's elements more than once.
        Blocks,
        Floats,
        Inlines,
    };
    Kind kind;
    bool withPositioned;
    Element* element;
    litehtml::position origin;  // where the element is drawn from
    std::optional<Box> clip;
    std::uint32_t mark;
    // A caption or cell, which a table's paint walks into whatever it is.
    bool gridPart { false };
};

bool isTable(const Element& element)
{
    const auto display = element.get_display();
    return display == litehtml::display_table || display == litehtml::display_inline_table;
}

// An element's children, read in place: the engine hands each out as a
// copy of its shared pointer, whose count every visit of a long article's
// elements would change twice.
struct ChildrenOf : litehtml::element {
    static const litehtml::elements_vector& of(const Element& element) { return element.*(&ChildrenOf::m_children); }
};

// Whether a stacking context holds positioned elements, as the engine
// noted them at its layout: most hold none, and are not looked into for
// them.
struct PositionedOf : litehtml::html_tag {
    static bool any(Element& element)
    {
        auto* tag = dynamic_cast<litehtml::html_tag*>(&element);
        return !tag || !(tag->*(&PositionedOf::m_positioned)).empty();
    }
};

// A word or a space: it paints no box and holds nothing.
bool isWord(const Element& element)
{
    return element.get_display() == litehtml::display_inline_text && ChildrenOf::of(element).empty();
}

// The grid the engine laid a table out in, which its paint walks instead of
// the table's children.
struct GridOf : litehtml::html_tag {
    static litehtml::table_grid* of(Element& element)
    {
        auto* tag = dynamic_cast<litehtml::html_tag*>(&element);
        return tag ? (tag->*(&GridOf::m_grid)).get() : nullptr;
    }
};

class Walk {
public:
    explicit Walk(WebPaintWalk::Visitor& visitor)
        : m_visitor(visitor)
    {
    }

    void run(Element& root)
    {
        const std::uint32_t mark = m_visitor.markOf(root, WebPaintWalk::kUnmarked);
        m_tasks.push_back({ Task::Kind::DrawnContext, true, &root, {}, std::nullopt, mark });
        while (!m_tasks.empty()) {
            const Task task = m_tasks.back();
            m_tasks.pop_back();
            switch (task.kind) {
            case Task::Kind::Draw: m_visitor.drawn({ task.element, task.origin, task.clip, task.mark }); break;
            case Task::Kind::DrawnContext:
                m_visitor.drawn({ task.element, task.origin, task.clip, task.mark });
                context(task);
                break;
            case Task::Kind::Blocks:
            case Task::Kind::Floats:
            case Task::Kind::Inlines: ownPass(task); break;
            }
        }
    }

private:
    // The mark of an element of a table's grid, from the table's down.
    std::uint32_t markInTable(Element& element, Element& table, std::uint32_t tableMark)
    {
        m_chain.clear();
        for (Element* at = &element; at && at != &table; at = at->parent().get())
            m_chain.push_back(at);
        std::uint32_t mark = tableMark;
        for (auto at = m_chain.rbegin(); at != m_chain.rend(); ++at)
            mark = m_visitor.markOf(**at, mark);
        return mark;
    }

    // The parts of a table its paint visits, in order: its captions, then
    // each row of its grid (whose own box only its blocks' pass draws) with
    // the cells that start in it.
    template <typename Each>
    void tableParts(Element& table, std::uint32_t mark, Each&& each)
    {
        litehtml::table_grid* grid = GridOf::of(table);
        if (!grid)
            return;
        for (const auto& caption : grid->captions())
            if (caption)
                each(*caption, markInTable(*caption, table, mark), true);
        for (int row = 0; row < grid->rows_count(); ++row) {
            Element* rowElement = grid->row(row).el_row.get();
            const std::uint32_t rowMark = rowElement ? markInTable(*rowElement, table, mark) : mark;
            if (rowElement)
                each(*rowElement, rowMark, false);
            for (int col = 0; col < grid->cols_count(); ++col) {
                litehtml::table_cell* cell = grid->cell(col, row);
                if (cell && cell->el)
                    each(*cell->el, m_visitor.markOf(*cell->el, rowMark), true);
            }
        }
    }

    // The clip a box element sets around its content for its children.
    static std::optional<Box> clipForChildren(
        Element& element, const litehtml::position& content, const std::optional<Box>& clip)
    {
        if (element.get_overflow() == litehtml::overflow_visible)
            return clip;
        const litehtml::position& pos = element.get_position();
        const Box box { content.x, content.y, placeOnPage(content.x, pos.width), placeOnPage(content.y, pos.height) };
        return clip ? WebPaintWalk::clipped(box, *clip) : box;
    }

    // One of the three passes of what a context paints itself: the blocks
    // of its flow, its floats (each with its own content), its inline
    // content (an inline block with its own), found by a walk down the
    // elements each pass goes through (all but floats, inline blocks and
    // positioned elements; a table's grid parts), and put on the stack in
    // the order met. Each pass walks down again rather than keep what the
    // others will paint (a form's body holds every field of the page); the
    // blocks' walk, the first, counts what the other two will find, and
    // those that find nothing are not walked.
    void ownPass(const Task& at)
    {
        const std::size_t first = m_tasks.size();
        std::size_t floats = 0, inlines = 0;
        m_visits.clear();
        descend(*at.element, at.origin, at.clip, at.mark);
        while (!m_visits.empty()) {
            const Visit visit = m_visits.back();
            m_visits.pop_back();
            Element& element = *visit.element;
            Task draw { Task::Kind::Draw, false, &element, visit.origin, visit.clip, visit.mark };
            if (visit.part != Visit::Part::Box) {
                if (at.kind == Task::Kind::Blocks)
                    m_tasks.push_back(draw);
                if (visit.part == Visit::Part::Holder && !ChildrenOf::of(element).empty())
                    descend(element, visit.origin, visit.clip, visit.mark);
                continue;
            }
            if (element.get_float() != litehtml::float_none) {
                ++floats;
                if (at.kind == Task::Kind::Floats) {
                    draw.kind = Task::Kind::DrawnContext;
                    m_tasks.push_back(draw);
                }
                continue;
            }
            const bool inlineBlock = element.get_display() == litehtml::display_inline_block;
            const bool isInline = element.is_inline_box();
            inlines += isInline ? 1 : 0;
            if (isInline ? at.kind == Task::Kind::Inlines : at.kind == Task::Kind::Blocks) {
                if (inlineBlock)
                    draw.kind = Task::Kind::DrawnContext;
                m_tasks.push_back(draw);
            }
            if (!inlineBlock && !ChildrenOf::of(element).empty())
                descend(element, visit.origin, visit.clip, visit.mark);
        }
        std::reverse(m_tasks.begin() + std::ptrdiff_t(first), m_tasks.end());
        if (at.kind != Task::Kind::Blocks)
            return;
        // Just under the blocks: the context's floats' pass, and under it
        // its inline content's.
        auto drop = [&](std::size_t below, std::size_t found) {
            if (found == 0)
                m_tasks.erase(m_tasks.begin() + std::ptrdiff_t(first - below));
        };
        drop(1, floats);
        drop(2, inlines);
    }

    // Files the children of an element drawn from `origin`, for ownPass.
    void descend(Element& element, const litehtml::position& origin, const std::optional<Box>& clip, std::uint32_t mark)
    {
        const litehtml::position content = WebPaintWalk::contentOrigin(element, origin);
        const std::size_t first = m_visits.size();
        if (isTable(element)) {
            tableParts(element, mark, [&](Element& part, std::uint32_t partMark, bool holds) {
                m_visits.push_back(
                    { &part, content, clip, partMark, holds ? Visit::Part::Holder : Visit::Part::Row });
            });
        } else {
            const std::optional<Box> inner = clipForChildren(element, content, clip);
            for (const auto& child : ChildrenOf::of(element))
                if (child && !isWord(*child) && child->is_visible() && !child->is_positioned())
                    m_visits.push_back(
                        { child.get(), content, inner, m_visitor.markOf(*child, mark), Visit::Part::Box });
        }
        std::reverse(m_visits.begin() + std::ptrdiff_t(first), m_visits.end());
    }

    // The positioned elements the context of `at` paints: those inside it
    // with no positioned element between, found through everything else
    // (floats, inline blocks and tables included), in the order met.
    void positionedIn(const Task& at)
    {
        m_positioned.clear();
        m_found.clear();
        auto holdersOf = [&](Element& element, const litehtml::position& origin, const std::optional<Box>& clip,
                             std::uint32_t mark) {
            const litehtml::position content = WebPaintWalk::contentOrigin(element, origin);
            m_batch.clear();
            if (isTable(element)) {
                tableParts(element, mark, [&](Element& part, std::uint32_t partMark, bool holds) {
                    if (holds)
                        m_batch.push_back(
                            { Task::Kind::Draw, false, &part, content, clip, partMark, true });
                });
            } else {
                const std::optional<Box> inner = clipForChildren(element, content, clip);
                for (const auto& child : ChildrenOf::of(element)) {
                    if (child && !isWord(*child) && child->is_visible())
                        m_batch.push_back({ Task::Kind::Draw, false, child.get(), content, inner,
                            m_visitor.markOf(*child, mark) });
                }
            }
            m_found.insert(m_found.end(), m_batch.rbegin(), m_batch.rend());
            m_batch.clear();
        };
        holdersOf(*at.element, at.origin, at.clip, at.mark);
        while (!m_found.empty()) {
            Task found = m_found.back();
            m_found.pop_back();
            Element& element = *found.element;
            if (found.gridPart || !element.is_positioned()) {
                holdersOf(element, found.origin, found.clip, found.mark);
                continue;
            }
            // A fixed element is drawn from the view's top left, the page's.
            if (element.get_element_position() == litehtml::element_position_fixed)
                found.origin = litehtml::position();
            m_positioned.push_back({ element.get_zindex(), found });
        }
        std::ranges::stable_sort(m_positioned, {}, &std::pair<int, Task>::first);
    }

    void context(const Task& at)
    {
        std::vector<std::pair<int, Task>> positioned;
        if (at.withPositioned && PositionedOf::any(*at.element)) {
            positionedIn(at);
            positioned.swap(m_positioned);
        }
        // Its paint goes onto the stack the last first: the positioned
        // elements of z-index 0 and above, its inline content, floats and
        // blocks, those of a negative z-index.
        auto firstPlaced = std::ranges::find_if(positioned, [](const auto& p) { return p.first >= 0; });
        auto paintPositioned = [&](Task task) {
            task.kind = Task::Kind::DrawnContext;
            task.withPositioned = true;
            task.gridPart = false;
            m_tasks.push_back(task);
        };
        for (auto p = positioned.rbegin(); p != std::make_reverse_iterator(firstPlaced); ++p)
            paintPositioned(p->second);
        if (!ChildrenOf::of(*at.element).empty()) {
            for (const Task::Kind pass : { Task::Kind::Inlines, Task::Kind::Floats, Task::Kind::Blocks }) {
                Task task = at;
                task.kind = pass;
                m_tasks.push_back(task);
            }
        }
        for (auto p = std::make_reverse_iterator(firstPlaced); p != positioned.rend(); ++p)
            paintPositioned(p->second);
    }

    // An element met by ownPass, with where it is drawn from.
    struct Visit {
        Element* element;
        litehtml::position origin;
        std::optional<Box> clip;
        std::uint32_t mark;
        enum class Part : std::uint8_t {
            Box,  // as its parent's children are painted
            Row,  // a table's row: its box only
            Holder,  // a table's caption or cell: its box and what it holds
        } part;
    };

    WebPaintWalk::Visitor& m_visitor;
    std::vector<Task> m_tasks;
    std::vector<Visit> m_visits;
    std::vector<Task> m_batch;
    std::vector<Task> m_found;
    std::vector<std::pair<int, Task>> m_positioned;
    std::vector<Element*> m_chain;
};

}  // namespace

void WebPaintWalk::walk(litehtml::element& root, Visitor& visitor) { Walk(visitor).run(root); }

litehtml::position WebPaintWalk::contentOrigin(litehtml::element& element, const litehtml::position& origin)
{
    return contentOriginOnPage(element, origin);
}

WebPaintWalk::Box WebPaintWalk::clipped(const Box& box, const Box& clip)
{
    return { std::max(box.left, clip.left), std::max(box.top, clip.top), std::min(box.right, clip.right),
        std::min(box.bottom, clip.bottom) };
}

}  // namespace ui
