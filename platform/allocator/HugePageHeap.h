#pragma once
// Backs the C library allocator's heaps with transparent huge pages where the system gives them
// only to memory that asks for them ("madvise" mode).
//
// The allocator asks for huge pages on each heap it grows only when the tunable
// glibc.malloc.hugetlb=1 was in the environment as the program started: the loader reads tunables
// before any code of the program runs, and no mallopt setting does the same. So a program started
// without it starts itself again, once, with it.
//
// Guarantees, for `restartWithHugePageHeap(argv)` called first thing in main:
// - It restarts only when that changes the heaps (see restartBringsHugePages()).
// - The restarted program is the same executable with the same arguments, byte for byte, and the
//   same environment plus the tunable; before the call returns there, the environment is put back
//   as it was at the first start, so the programs it starts inherit that, not the tunable.
// - It restarts at most once: the restart is marked in the environment, and a marked start never
//   restarts.
// - When the restart fails, the environment is put back and the program goes on as it is.
// Does not: apply under a sanitizer's allocator (the restart happens, the heaps are the
// sanitizer's), or give huge pages to memory mapped outside the allocator.

#include <filesystem>

#include "platform/error/Result.h"

namespace quorin::allocator {

inline constexpr const char* kTransparentHugePageSetting = "/sys/kernel/mm/transparent_hugepage/enabled";
// Set only while a restarted program starts, to the tunables it was first started with ("" for
// none): the mark that stops a second restart, and what puts the environment back.
inline constexpr const char* kRestartMark = "QUORIN_TUNABLES_BEFORE_RESTART";

// Does not return when it restarts. Fails (a POSIX error) when starting again failed; the program
// goes on without huge pages then. `modeSetting` holds the system's transparent huge page setting.
Result<void> restartWithHugePageHeap(char* const argv[],
                                     const std::filesystem::path& modeSetting = kTransparentHugePageSetting);

}  // namespace quorin::allocator
