#pragma once
// How many arenas the C library's allocator makes at most, chosen once for the whole process.
//
// Guarantees, once `adoptArenaLimit()` succeeded: threads allocating at the same time share at
// most `arenaLimit()` arenas, one for each processor up to kMostArenas, where the allocator's own
// limit is eight for each processor. Does not: limit arenas made before the call, or apply under a
// sanitizer's allocator, which refuses the setting.

#include <cstddef>

#include "platform/error/Result.h"

namespace quorin::allocator {

// Each arena keeps the blocks its threads free for its own next ones, and with huge pages its top
// is resident 2 MiB at a time: on 8 processors, scanning 100,000 files peaked 3-5 MB lower with 6
// arenas than with 8 and a million files took as long. Four saved a few MB more but the million
// took 7 % longer; a results store wrote and fetched 400,000 copies as fast with either.
inline constexpr std::size_t kMostArenas = 6;

// The processors of the system, at least 1 and at most kMostArenas.
std::size_t arenaLimit();

// Call first thing in main, before any thread starts. Fails (domain kAllocatorErrorDomain, code
// M_ARENA_MAX) when the allocator refuses the setting.
Result<void> adoptArenaLimit();

}  // namespace quorin::allocator
