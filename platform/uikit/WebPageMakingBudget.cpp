#include "platform/uikit/WebPageMakingBudget.h"

#include "platform/uikit/WebPage.h"

#include <cstdlib>
#include <exception>
#include <malloc.h>
#include <new>

namespace ui {

namespace {

constinit thread_local WebPageMakingBudget* t_budget = nullptr;
constinit thread_local int t_held = 0;

}  // namespace

WebPageMakingBudget::WebPageMakingBudget(
    std::int64_t& used, std::int64_t limit, const std::atomic<bool>* stop, std::int64_t* peak)
    : m_used(used)
    , m_limit(limit)
    , m_stop(stop)
    , m_peakOut(peak)
    , m_peak(peak && *peak > used ? *peak : used)
    , m_previous(t_budget)
{
    t_budget = this;
}

WebPageMakingBudget::~WebPageMakingBudget()
{
    t_budget = m_previous;
    if (m_peakOut)
        *m_peakOut = m_peak;
}

WebPageMakingBudget* WebPageMakingBudget::current() { return t_budget; }

WebPageMakingBudget::HeldStops::HeldStops() { ++t_held; }
WebPageMakingBudget::HeldStops::~HeldStops()
{
    if (t_held > 0)
        --t_held;
}

void WebPageMakingBudget::allowStops() { t_held = 0; }

void WebPageMakingBudget::charge(std::int64_t bytes)
{
    check(std::size_t(bytes));
    allocated(std::size_t(bytes));
}

void WebPageMakingBudget::check(std::size_t size)
{
    const bool past = m_used + std::int64_t(size) > m_limit;
    if (!past && !(m_stop && m_stop->load(std::memory_order_relaxed)))
        return;
    // Never while the parser's tree is alive, nor from a destructor that
    // allocates while the making already unwinds.
    if (t_held > 0 || std::uncaught_exceptions() > 0)
        return;
    m_gaveUp = true;
    throw WebPageStopped {};
}

}  // namespace ui

// ---- The program's operator new and delete: malloc's, counted against the
// thread's making budget while one is installed. Every form is replaced, so
// that a sanitizer's runtime supplies none of them, and its checks still see
// every block through malloc and free. Weak, so that a program that counts
// its own allocations (a bench) may replace them again (its pages then have
// no making budget); but strong under AddressSanitizer, whose static runtime
// (clang's) has weak ones of its own that would be taken instead.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRENMOOR_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(BRENMOOR_ADDRESS_SANITIZER)
#define REPLACEABLE
#else
#define REPLACEABLE __attribute__((weak))
#endif

namespace {

using ui::WebPageMakingBudget;

void* allocate(std::size_t size, std::size_t alignment, bool mayThrow)
{
    WebPageMakingBudget* budget = WebPageMakingBudget::current();
    if (budget && mayThrow) [[unlikely]]
        budget->check(size);
    if (size == 0)
        size = 1;
    while (true) {
        void* block = nullptr;
        if (alignment <= alignof(std::max_align_t))
            block = std::malloc(size);
        else if (posix_memalign(&block, alignment, size) != 0)
            block = nullptr;
        if (block) [[likely]] {
            if (budget) [[unlikely]]
                budget->allocated(malloc_usable_size(block));
            return block;
        }
        std::new_handler handler = std::get_new_handler();
        if (!handler) {
            if (mayThrow)
                throw std::bad_alloc();
            return nullptr;
        }
        handler();
    }
}

void deallocate(void* block) noexcept
{
    if (!block)
        return;
    if (WebPageMakingBudget* budget = WebPageMakingBudget::current()) [[unlikely]]
        budget->freed(malloc_usable_size(block));
    std::free(block);
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

REPLACEABLE void* operator new(std::size_t size) { return allocate(size, kPlain, true); }
REPLACEABLE void* operator new[](std::size_t size) { return allocate(size, kPlain, true); }
REPLACEABLE void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, kPlain, false); }
REPLACEABLE void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, kPlain, false); }
REPLACEABLE void* operator new(std::size_t size, std::align_val_t alignment) { return allocate(size, std::size_t(alignment), true); }
REPLACEABLE void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocate(size, std::size_t(alignment), true);
}
REPLACEABLE void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate(size, std::size_t(alignment), false);
}
REPLACEABLE void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate(size, std::size_t(alignment), false);
}

REPLACEABLE void operator delete(void* block) noexcept { deallocate(block); }
REPLACEABLE void operator delete[](void* block) noexcept { deallocate(block); }
REPLACEABLE void operator delete(void* block, const std::nothrow_t&) noexcept { deallocate(block); }
REPLACEABLE void operator delete[](void* block, const std::nothrow_t&) noexcept { deallocate(block); }
REPLACEABLE void operator delete(void* block, std::size_t) noexcept { deallocate(block); }
REPLACEABLE void operator delete[](void* block, std::size_t) noexcept { deallocate(block); }
REPLACEABLE void operator delete(void* block, std::align_val_t) noexcept { deallocate(block); }
REPLACEABLE void operator delete[](void* block, std::align_val_t) noexcept { deallocate(block); }
REPLACEABLE void operator delete(void* block, std::size_t, std::align_val_t) noexcept { deallocate(block); }
REPLACEABLE void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { deallocate(block); }
REPLACEABLE void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { deallocate(block); }
REPLACEABLE void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { deallocate(block); }
