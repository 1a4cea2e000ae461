#pragma once
// How many arenas the C library's allocator makes at most, chosen once for the whole process.
//
// Guarantees, once `adoptArenaLimit()` succeeded: threads allocating at the same time share at
// most `arenaLimit()` arenas, one for each processor, where the allocator's own limit is eight for
// each. Does not: limit arenas made before the call, or apply under a sanitizer's allocator, which
// refuses the setting.

#include <cstddef>

#include "platform/error/Result.h"

namespace quorin::allocator {

// The processors of the system, at least 1.
std::size_t arenaLimit();

// Call first thing in main, before any thread starts. Fails (domain kAllocatorErrorDomain, code
// M_ARENA_MAX) when the allocator refuses the setting.
Result<void> adoptArenaLimit();

}  // namespace quorin::allocator
