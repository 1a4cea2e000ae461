#pragma once
// How the C library's allocator grows and gives back its heaps, chosen once for the whole process.
//
// Guarantees, once `adoptHeapGrowthPolicy()` succeeded:
// - Each heap is made writable `kHeapTopPad` bytes ahead of what is in use, so a heap of a
//   worker thread's arena (64 MiB at most) is made writable whole when it is made, instead of a
//   page at a time as it fills.
// - Freeing gives back only what lies beyond `kHeapTopPad` bytes of free space at the top of a
//   heap: up to that much freed memory per arena stays resident, ready to be used again without
//   faulting its pages in anew (glibc's own adaptive trimming keeps as much once a large block was
//   freed).
// - Calling it again sets the same values and is harmless.
// Does not: touch memory (a writable page that is never written costs no resident memory), limit
// the number of arenas (ArenaLimit.h does), or apply under a sanitizer's allocator, which refuses
// the setting.

#include <cstddef>

#include "platform/error/Result.h"

namespace quorin::allocator {

inline constexpr const char* kAllocatorErrorDomain = "Quorin.Allocator";
inline constexpr std::size_t kHeapTopPad = std::size_t{64} << 20;

// Call first thing in main, before any thread starts. Fails (domain kAllocatorErrorDomain, code
// the refused mallopt parameter) when the allocator refuses a setting.
Result<void> adoptHeapGrowthPolicy();

}  // namespace quorin::allocator
