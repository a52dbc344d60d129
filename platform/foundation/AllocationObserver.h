#pragma once
// What a thread allocates through the program's operator new and delete,
// told as it happens: they are replaced (AllocationObserver.cpp) by malloc
// and free, which tell the calling thread's observer, if one is installed,
// of every block. A making of a web page counts what it allocates so, and
// stops when it asks too much (ui::WebPageMakingBudget).
//
// Without an observer, a new and a delete cost a test of a thread-local
// pointer each beside malloc and free (bench/allocation_bench.cpp).
//
// Under AddressSanitizer every block is then the sanitizer's malloc and
// free: it cannot tell a new from a malloc, so a block freed the wrong way
// (delete[] of a new, free of a new) goes unreported at run time. GCC's
// -Wmismatched-new-delete (in -Wall, an error in CI) reports those it
// sees at compile time.

#include <cstddef>

namespace ns {

class AllocationObserver {
public:
    // Makes `observer` (or none) the calling thread's; returns the one it
    // replaces, which the caller puts back when done.
    static AllocationObserver* install(AllocationObserver* observer);
    // The calling thread's, or null.
    static AllocationObserver* current();

    // Before an allocation of `size` bytes that may throw (not a nothrow
    // new): may throw instead, and then nothing is allocated.
    virtual void willAllocate(std::size_t size) = 0;
    // Each block allocated and each freed on the thread while installed,
    // by its usable size (so that what is freed matches what was made).
    virtual void didAllocate(std::size_t bytes) noexcept = 0;
    virtual void didFree(std::size_t bytes) noexcept = 0;

protected:
    ~AllocationObserver() = default;
};

}  // namespace ns
