#include "platform/foundation/AllocationObserver.h"

#include "platform/foundation/AddressSanitizer.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

namespace ns {

namespace {

constinit thread_local AllocationObserver* t_observer = nullptr;

}  // namespace

AllocationObserver* AllocationObserver::install(AllocationObserver* observer)
{
    AllocationObserver* previous = t_observer;
    t_observer = observer;
    return previous;
}

AllocationObserver* AllocationObserver::current() { return t_observer; }

}  // namespace ns

// ---- The program's operator new and delete. Every form is replaced, so
// that a sanitizer's runtime supplies none of them, and its checks still see
// every block through malloc and free. Weak, so that a program that counts
// its own allocations (a bench) may replace them again (its threads then
// have no observer); but strong under AddressSanitizer, whose static
// runtime (clang's) has weak ones of its own that would be taken instead.
#if BRENMOOR_ADDRESS_SANITIZER
#define REPLACEABLE
#else
#define REPLACEABLE __attribute__((weak))
#endif

namespace {

using ns::AllocationObserver;

constexpr std::size_t kPlain = alignof(std::max_align_t);

// Whatever the common cases leave: an alignment of its own, malloc out of
// blocks (the new handler's turn), a size of 0. `checked`: the observer
// already saw the allocation coming.
void* allocateSlowly(std::size_t size, std::size_t alignment, bool mayThrow, bool checked = false)
{
    AllocationObserver* observer = ns::AllocationObserver::current();
    if (observer && mayThrow && !checked)
        observer->willAllocate(size);
    if (size == 0)
        size = 1;
    while (true) {
        void* block = nullptr;
        if (alignment <= kPlain)
            block = std::malloc(size);
        else if (posix_memalign(&block, alignment, size) != 0)
            block = nullptr;
        if (block) [[likely]] {
            if (observer)
                observer->didAllocate(malloc_usable_size(block));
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

[[gnu::noinline]] void* allocateObserved(AllocationObserver* observer, std::size_t size, bool mayThrow)
{
    if (mayThrow)
        observer->willAllocate(size);
    void* block = std::malloc(size);
    if (!block) [[unlikely]]
        return allocateSlowly(size, kPlain, mayThrow, true);
    observer->didAllocate(malloc_usable_size(block));
    return block;
}

[[gnu::noinline]] void freeObserved(AllocationObserver* observer, void* block) noexcept
{
    if (block)
        observer->didFree(malloc_usable_size(block));
    std::free(block);
}

// The common cases in a few instructions each.
inline void* allocate(std::size_t size, bool mayThrow)
{
    if (AllocationObserver* observer = ns::AllocationObserver::current()) [[unlikely]]
        return allocateObserved(observer, size, mayThrow);
    if (void* block = std::malloc(size)) [[likely]]
        return block;
    return allocateSlowly(size, kPlain, mayThrow);
}

inline void deallocate(void* block) noexcept
{
    if (AllocationObserver* observer = ns::AllocationObserver::current()) [[unlikely]]
        return freeObserved(observer, block);
    std::free(block);
}

}  // namespace

REPLACEABLE void* operator new(std::size_t size) { return allocate(size, true); }
REPLACEABLE void* operator new[](std::size_t size) { return allocate(size, true); }
REPLACEABLE void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, false); }
REPLACEABLE void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, false); }
REPLACEABLE void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateSlowly(size, std::size_t(alignment), true);
}
REPLACEABLE void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateSlowly(size, std::size_t(alignment), true);
}
REPLACEABLE void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateSlowly(size, std::size_t(alignment), false);
}
REPLACEABLE void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateSlowly(size, std::size_t(alignment), false);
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
