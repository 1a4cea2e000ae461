#pragma once

// Which sanitizer this unit is compiled under, whatever the compiler: GCC names them with its own
// macros, Clang only answers `__has_feature`. Code that must step aside for a sanitizer's runtime
// (its allocator replaces the C library's, its threads watch every access) tests these.
#if defined(__SANITIZE_ADDRESS__)
#define QUORIN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORIN_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define QUORIN_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUORIN_THREAD_SANITIZER 1
#endif
#endif
