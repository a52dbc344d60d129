#include "platform/web/WebPageParserArena.h"

#include "platform/web/WebPageMakingBudget.h"

#include <gumbo.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace ui {

namespace {

constinit thread_local WebPageParserArena* t_arena = nullptr;

}  // namespace

WebPageParserArena::WebPageParserArena(TreeMade treeMade)
    : m_treeMade(std::move(treeMade))
    , m_budget(WebPageMakingBudget::current())
    , m_outer(std::exchange(t_arena, this))
{
}

WebPageParserArena::~WebPageParserArena()
{
    freeAll();
    t_arena = m_outer;
}

WebPageParserArena* WebPageParserArena::current() { return t_arena; }

void* WebPageParserArena::allocate(std::size_t size)
{
    const std::size_t total = sizeof(Header) + size;
    // Charged before the block is made: a stop throws with nothing to undo.
    if (m_budget)
        m_budget->charge(std::int64_t(total));
    auto* header = static_cast<Header*>(std::malloc(total));
    if (!header) {
        if (m_budget)
            m_budget->release(std::int64_t(total));
        throw std::bad_alloc {};
    }
    header->size = total;
    header->previous = &m_blocks;
    header->next = m_blocks.next;
    m_blocks.next->previous = header;
    m_blocks.next = header;
    m_held += std::int64_t(total);
    return header + 1;
}

void WebPageParserArena::deallocate(void* block)
{
    if (!block)
        return;
    Header* header = static_cast<Header*>(block) - 1;
    header->previous->next = header->next;
    header->next->previous = header->previous;
    m_held -= std::int64_t(header->size);
    if (m_budget)
        m_budget->release(std::int64_t(header->size));
    std::free(header);
}

void WebPageParserArena::freeAll()
{
    for (Header* header = m_blocks.next; header != &m_blocks;) {
        Header* next = header->next;
        std::free(header);
        header = next;
    }
    m_blocks.previous = m_blocks.next = &m_blocks;
    if (m_budget)
        m_budget->release(m_held);
    m_held = 0;
}

}  // namespace ui

// ---- The parser's entry, as the layout engine calls it (wrapped at link
// time: platform/uikit/CMakeLists.txt).

extern "C" {

void __real_gumbo_destroy_output(const GumboOptions* options, GumboOutput* output);

namespace {

void* allocateInArena(void* arena, std::size_t size)
{
    return static_cast<ui::WebPageParserArena*>(arena)->allocate(size);
}

void freeInArena(void* arena, void* block) { static_cast<ui::WebPageParserArena*>(arena)->deallocate(block); }

}  // namespace

GumboOutput* __wrap_gumbo_parse(const char* buffer)
{
    // No list of errors: nothing reads it, and a page of bad bytes or of
    // stray end tags made it hundreds of megabytes.
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    if (ui::WebPageParserArena* arena = ui::WebPageParserArena::current()) {
        options.allocator = allocateInArena;
        options.deallocator = freeInArena;
        options.userdata = arena;
        GumboOutput* output = gumbo_parse_with_options(&options, buffer, std::strlen(buffer));
        arena->madeTree(*output);
        return output;
    }
    return gumbo_parse_with_options(&options, buffer, std::strlen(buffer));
}

void __wrap_gumbo_destroy_output(const GumboOptions* options, GumboOutput* output)
{
    // The engine names the default options: a tree made in an arena goes
    // with the arena's blocks, all at once.
    if (ui::WebPageParserArena* arena = ui::WebPageParserArena::current()) {
        arena->freeAll();
        return;
    }
    __real_gumbo_destroy_output(options, output);
}

}  // extern "C"
