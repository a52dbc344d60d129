#include "platform/web/WebPaintWalk.h"

#include "platform/web/WebPageBoxes.h"

#include <algorithm>
#include <vector>

namespace ui {

namespace {

using Element = litehtml::element;
using Box = WebPaintWalk::Box;

// The passes of a stacking context over the elements it paints itself.
enum class Pass : std::uint8_t { Blocks, Floats, Inlines };

// What is left to paint, in a stack: the next is the last.
struct Task {
    enum class Kind : std::uint8_t {
        Draw,  // the element's own box
        Children,  // its children, in one pass of the context they lie in
        Context,  // its stacking context
    };
    Kind kind;
    Pass pass;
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

// A word or a space: it paints no box and holds nothing.
bool isWord(const Element& element)
{
    return element.get_display() == litehtml::display_inline_text && element.get_children_count() == 0;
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
        m_tasks.push_back({ Task::Kind::Context, Pass::Blocks, true, &root, {}, std::nullopt, mark });
        m_tasks.push_back({ Task::Kind::Draw, Pass::Blocks, false, &root, {}, std::nullopt, mark });
        while (!m_tasks.empty()) {
            const Task task = m_tasks.back();
            m_tasks.pop_back();
            switch (task.kind) {
            case Task::Kind::Draw: m_visitor.drawn({ task.element, task.origin, task.clip, task.mark }); break;
            case Task::Kind::Children: children(task); break;
            case Task::Kind::Context: context(task); break;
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

    void pushBatch()
    {
        m_tasks.insert(m_tasks.end(), m_batch.rbegin(), m_batch.rend());
        m_batch.clear();
    }

    void children(const Task& at)
    {
        Element& element = *at.element;
        const litehtml::position content = WebPaintWalk::contentOrigin(element, at.origin);
        m_batch.clear();
        if (isTable(element)) {
            tableParts(element, at.mark, [&](Element& part, std::uint32_t mark, bool holds) {
                if (at.pass == Pass::Blocks)
                    m_batch.push_back({ Task::Kind::Draw, at.pass, false, &part, content, at.clip, mark });
                if (holds && part.get_children_count() > 0)
                    m_batch.push_back({ Task::Kind::Children, at.pass, false, &part, content, at.clip, mark });
            });
            pushBatch();
            return;
        }
        const std::optional<Box> clip = clipForChildren(element, content, at.clip);
        for (std::size_t k = 0, count = element.get_children_count(); k < count; ++k) {
            auto child = element.get_child(int(k));
            if (!child || isWord(*child) || !child->is_visible() || child->is_positioned())
                continue;
            const bool floats = child->get_float() != litehtml::float_none;
            const bool inlineBox = child->is_inline_box();
            const bool inlineBlock = child->get_display() == litehtml::display_inline_block;
            const bool holds = child->get_children_count() > 0;
            const std::uint32_t mark = m_visitor.markOf(*child, at.mark);
            auto add = [&](Task::Kind kind) {
                m_batch.push_back({ kind, at.pass, false, child.get(), content, clip, mark });
            };
            switch (at.pass) {
            case Pass::Blocks:
                if (!inlineBox && !floats)
                    add(Task::Kind::Draw);
                if (!floats && !inlineBlock && holds)
                    add(Task::Kind::Children);
                break;
            case Pass::Floats:
                if (floats) {
                    add(Task::Kind::Draw);
                    add(Task::Kind::Context);
                } else if (!inlineBlock && holds) {
                    add(Task::Kind::Children);
                }
                break;
            case Pass::Inlines:
                if (floats)
                    break;
                if (inlineBox)
                    add(Task::Kind::Draw);
                if (inlineBlock)
                    add(Task::Kind::Context);
                else if (holds)
                    add(Task::Kind::Children);
                break;
            }
        }
        pushBatch();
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
                            { Task::Kind::Children, Pass::Blocks, false, &part, content, clip, partMark, true });
                });
            } else {
                const std::optional<Box> inner = clipForChildren(element, content, clip);
                for (std::size_t k = 0, count = element.get_children_count(); k < count; ++k) {
                    auto child = element.get_child(int(k));
                    if (child && !isWord(*child) && child->is_visible())
                        m_batch.push_back({ Task::Kind::Children, Pass::Blocks, false, child.get(), content, inner,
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
        if (at.withPositioned) {
            positionedIn(at);
            positioned.swap(m_positioned);
        }
        std::vector<Task> order;
        auto paintPositioned = [&](const Task& task) {
            order.push_back({ Task::Kind::Draw, Pass::Blocks, false, task.element, task.origin, task.clip, task.mark });
            order.push_back(
                { Task::Kind::Context, Pass::Blocks, true, task.element, task.origin, task.clip, task.mark });
        };
        auto firstPlaced = std::ranges::find_if(positioned, [](const auto& p) { return p.first >= 0; });
        for (auto p = positioned.begin(); p != firstPlaced; ++p)
            paintPositioned(p->second);
        if (at.element->get_children_count() > 0)
            for (Pass pass : { Pass::Blocks, Pass::Floats, Pass::Inlines })
                order.push_back({ Task::Kind::Children, pass, false, at.element, at.origin, at.clip, at.mark });
        for (auto p = firstPlaced; p != positioned.end(); ++p)
            paintPositioned(p->second);
        m_tasks.insert(m_tasks.end(), order.rbegin(), order.rend());
    }

    WebPaintWalk::Visitor& m_visitor;
    std::vector<Task> m_tasks;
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
