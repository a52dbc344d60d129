#pragma once
// What the HTML parser allocates for one parse, held by the parse and
// counted in the thread's making budget. Internal to WebPage.
//
// The layout engine calls the parser with its default options (malloc, and
// a list of every error the markup holds, which no bound prices). Both come
// from archives, so the parser's entry is wrapped at link time
// (`-Wl,--wrap=gumbo_parse,--wrap=gumbo_destroy_output` on every program
// that links platform_uikit, see its CMakeLists.txt): while an arena is
// installed on the thread, the engine's parse allocates from it and records
// no errors, and the engine's freeing of the tree frees the arena's blocks.
//
// Each block is charged to the making budget installed when the arena was
// made (WebPageMakingBudget::charge): past it, or once stopped, the
// allocation throws WebPageStopped instead. Where such a stop lands: in the
// parser's C code, at any of its allocations (gumbo_parser_allocate). The
// throw unwinds through the parser's frames only (C, each with unwind
// tables and none holding anything but its stack and this arena's blocks)
// into the engine's document making, which has made nothing yet, and on
// out of WebPage's parse; the arena then frees every block it still holds,
// the parser's half-made tree among them, so nothing leaks.
//
// Once the parser has made the whole tree, and before the engine builds its
// elements from it, the arena shows the tree to whoever installed it
// (`treeMade`): the page's text is counted there, where nothing allocates.
//
// One thread, one parse at a time; arenas nest as their scopes do.

#include <cstddef>
#include <cstdint>
#include <functional>

struct GumboInternalOutput;

namespace ui {

class WebPageMakingBudget;

class WebPageParserArena final {
public:
    // Installs the arena on this thread until it goes; charges the
    // thread's making budget, if one is installed now. `treeMade` (if any)
    // is shown each tree the parser makes, and must not throw.
    using TreeMade = std::function<void(const GumboInternalOutput&)>;
    explicit WebPageParserArena(TreeMade treeMade = {});
    // Frees whatever the parser still holds (a parse given up half way).
    ~WebPageParserArena();
    WebPageParserArena(const WebPageParserArena&) = delete;
    WebPageParserArena& operator=(const WebPageParserArena&) = delete;

    // This thread's arena, or null.
    static WebPageParserArena* current();

    // Throws WebPageStopped past the budget or once stopped, std::bad_alloc
    // when the system has no more; never returns null.
    void* allocate(std::size_t size);
    void deallocate(void* block);
    // Frees every block at once (the parser's whole tree).
    void freeAll();

    // The bytes the parser holds now (blocks with their headers).
    std::int64_t heldBytes() const { return m_held; }

    // The parser has made `output`, which the engine is given next.
    void madeTree(const GumboInternalOutput& output) const
    {
        if (m_treeMade)
            m_treeMade(output);
    }

private:
    // Blocks are linked through a header before each, so that the arena can
    // free those the parser left behind.
    struct alignas(16) Header {
        Header* previous;
        Header* next;
        std::size_t size;  // with the header
    };
    Header m_blocks { &m_blocks, &m_blocks, 0 };  // the list's sentinel
    TreeMade m_treeMade;
    WebPageMakingBudget* m_budget;
    WebPageParserArena* m_outer;
    std::int64_t m_held { 0 };
};

}  // namespace ui
