#pragma once
// BRENMOOR_ADDRESS_SANITIZER: 1 when the program is built with
// AddressSanitizer (GCC says so with a macro, clang with a feature), else 0.
// Its allocator pads each block and keeps freed memory a while, so what a
// process's memory says is not the program's.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRENMOOR_ADDRESS_SANITIZER 1
#endif
#endif
#if !defined(BRENMOOR_ADDRESS_SANITIZER) && defined(__SANITIZE_ADDRESS__)
#define BRENMOOR_ADDRESS_SANITIZER 1
#endif
#ifndef BRENMOOR_ADDRESS_SANITIZER
#define BRENMOOR_ADDRESS_SANITIZER 0
#endif

// BRENMOOR_THREAD_SANITIZER: the same for ThreadSanitizer, whose allocator
// keeps freed memory too.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BRENMOOR_THREAD_SANITIZER 1
#endif
#endif
#if !defined(BRENMOOR_THREAD_SANITIZER) && defined(__SANITIZE_THREAD__)
#define BRENMOOR_THREAD_SANITIZER 1
#endif
#ifndef BRENMOOR_THREAD_SANITIZER
#define BRENMOOR_THREAD_SANITIZER 0
#endif
